"""Reports from files and from numpy: the same trace as qelprint's, every output type."""

import os
import warnings

import pytest

import qelprt
from conftest import PRINT_TIME, data, host_footer_free, qelprint

# 10 s records: qelprint's span (the printed 10 s and a second either side) is the whole file.
TRACED = [
    ("HR06002", []),
    ("A0001", ["--formats", "15", "--gain", "auto", "--notch", "50"]),
    ("JS00001", ["--format", "2", "--filter", "muscle", "--rhythm", "V1"]),
]

# qelprint's flags by the keyword arguments that mirror them.
KEYWORDS = {
    "--formats": "formats",
    "--format": "format",
    "--gain": "gain",
    "--notch": "notch",
    "--filter": "filter",
    "--rhythm": "rhythm",
}


def _options(flags):
    options = {}
    for flag, value in zip(flags[::2], flags[1::2]):
        options[KEYWORDS[flag]] = int(value) if flag in ("--format", "--notch") else value
    return options


def _quietly(call, *args, **kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return call(*args, **kwargs)


@pytest.mark.parametrize("name,flags", TRACED, ids=[t[0] for t in TRACED])
def test_a_report_from_numpy_is_the_trace_qelprint_prints(tmp_path, name, flags):
    path = data("ecg", name + ".hea")
    expected = tmp_path / "qelprint.jsonl"
    qelprint(path, "--set", PRINT_TIME, *flags, "-o", str(expected))
    options = dict(_options(flags), set=[PRINT_TIME])

    read = _quietly(qelprt.read, path)
    from_file = _quietly(qelprt.report, read, type="jsonl", **options)
    # The samples as an analysis has them: float mV, leads in columns.
    samples = read.samples.T.astype("float64") / 1000
    rebuilt = _quietly(
        qelprt.recording,
        samples,
        read.rate,
        read.leads,
        leads_as="columns",
        units="mV",
        name=read.name,
        patient=read.patient,
        age=read.age,
    )
    from_numpy = _quietly(qelprt.report, rebuilt, type="jsonl", **options)

    want = host_footer_free(expected.read_bytes())
    assert want != expected.read_bytes()  # the footer named qelprint's build
    assert bytes(from_file) == want
    assert bytes(from_numpy) == want


def test_every_output_type_is_written_whole(tmp_path, hr06002):
    pdf = _quietly(qelprt.report, hr06002, formats="05", out=tmp_path / "r.pdf")
    assert pdf == [str(tmp_path / "r.pdf")]
    body = open(pdf[0], "rb").read()
    assert body.startswith(b"%PDF-") and body.rstrip().endswith(b"%%EOF")

    png = _quietly(qelprt.report, hr06002, formats="05", out=str(tmp_path / "p.png"))
    assert png == [str(tmp_path / "p-001.png"), str(tmp_path / "p-002.png")]
    svg = _quietly(qelprt.report, hr06002, format=1, out=str(tmp_path / "s-{page}-x.svg"))
    assert svg == [str(tmp_path / "s-001-x.svg")]
    assert open(svg[0], "rb").read().rstrip().endswith(b"</svg>")
    dcm = _quietly(qelprt.report, hr06002, format=5, out=str(tmp_path / "sub" / "r.dcm"))
    assert open(dcm[0], "rb").read()[128:132] == b"DICM"
    # Nothing but the reports: no temporary folder is left.
    assert sorted(os.listdir(tmp_path)) == ["p-001.png", "p-002.png", "r.pdf", "s-001-x.svg", "sub"]
    assert os.listdir(tmp_path / "sub") == ["r.dcm"]


def test_without_out_the_document_is_returned(hr06002):
    pdf = _quietly(qelprt.report, hr06002, format=1)
    assert isinstance(pdf, bytes) and pdf.startswith(b"%PDF-")
    pages = _quietly(qelprt.report, hr06002, formats="01", type="png")
    assert len(pages) == 2
    assert all(p.startswith(b"\x89PNG\r\n\x1a\n") for p in pages)
    for shown in (pdf, pages, hr06002):
        assert shown._repr_png_().startswith(b"\x89PNG\r\n\x1a\n")
    # The picture is the document's first page: the average beats here.
    beats = _quietly(qelprt.report, hr06002, format=5, type="png")[0]
    assert _quietly(_quietly(qelprt.report, hr06002, format=5)._repr_png_) == beats


def test_warnings_reach_pythons_warnings(hr06002):
    with pytest.warns(qelprt.QelprtWarning, match="reach past their neighbours' baselines"):
        qelprt.report(hr06002, format=1, type="jsonl")
    # Notes are shown only when asked for.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", qelprt.QelprtNote)
        _ = qelprt.report(hr06002, format=5, gain="auto", type="jsonl")
    notes = [str(w.message) for w in caught if w.category is qelprt.QelprtNote]
    assert any(n.startswith("--gain auto: ") for n in notes), notes


def test_the_trace_is_python_data_by_page(hr06002):
    pages = _quietly(qelprt.trace, hr06002, formats="015")
    assert len(pages) == 3
    for number, ops in enumerate(pages, 1):
        assert {op["page"] for op in ops} <= {0, number}
        assert any(op["op"] == "DrawGrid" for op in ops)
    assert pages[0][0]["op"] == "SetLandscape"
    with pytest.raises(qelprt.UsageError):
        qelprt.trace(hr06002, out="x.pdf")

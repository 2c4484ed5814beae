"""Bad arrays and options: clear exceptions, nothing written."""

import os

import numpy as np
import pytest

import qelprt

LEADS = ["I", "II", "V1", "V2", "V3", "V4", "V5", "V6"]
GOOD = np.zeros((8, 5000), dtype=np.int16)


def _with_nan():
    s = GOOD.astype(float)
    s[3, 17] = np.nan
    return s


def _with_inf():
    s = GOOD.astype(float)
    s[0, 0] = np.inf
    return s


BAD_RECORDINGS = [
    # id, samples, rate, leads, extra, exception, message
    ("one-d", np.zeros(5000), 500, LEADS, {}, qelprt.InputError, "2-D array"),
    ("three-d", np.zeros((8, 50, 100)), 500, LEADS, {}, qelprt.InputError, "not 3-D"),
    ("leads-in-columns", GOOD.T, 500, LEADS, {}, qelprt.InputError, 'leads_as="columns"'),
    ("too-few-names", GOOD, 500, LEADS[:7], {}, qelprt.InputError, "8 leads in the rows but 7"),
    ("empty", np.zeros((8, 0)), 500, LEADS, {}, qelprt.InputError, "empty"),
    ("no-leads", np.zeros((0, 100)), 500, [], {}, qelprt.InputError, "empty"),
    ("nan", _with_nan(), 500, LEADS, {}, qelprt.InputError, "lead V2 .* at sample 17"),
    ("infinite", _with_inf(), 500, LEADS, {}, qelprt.InputError, "lead I .*not a number"),
    ("rate-0", GOOD, 0, LEADS, {}, qelprt.InputError, "rate: 0 is no sample rate"),
    ("rate-negative", GOOD, -500, LEADS, {}, qelprt.InputError, "no sample rate"),
    ("rate-fraction", GOOD, 250.5, LEADS, {}, qelprt.InputError, "whole number"),
    ("rate-nan", GOOD, float("nan"), LEADS, {}, qelprt.InputError, "no sample rate"),
    ("unknown-lead", GOOD, 500, LEADS[:7] + ["V7x"], {}, qelprt.InputError, '"V7x" is not a lead'),
    ("lead-twice", GOOD, 500, LEADS[:7] + ["v1"], {}, qelprt.InputError, "v1 is given twice"),
    ("bool-dtype", GOOD.astype(bool), 500, LEADS, {}, qelprt.InputError, "dtype bool"),
    ("complex", GOOD.astype(complex), 500, LEADS, {}, qelprt.InputError, "dtype complex128"),
    ("leads-as", GOOD, 500, LEADS, {"leads_as": "diagonal"}, qelprt.UsageError, "leads_as"),
    ("units", GOOD, 500, LEADS, {"units": "V"}, qelprt.UsageError, "units"),
    ("patient-key", GOOD, 500, LEADS, {"patient": {"NAME": "x"}}, qelprt.InputError, "NAME"),
    ("age", GOOD, 500, LEADS, {"age": -3}, qelprt.InputError, "no age"),
]


@pytest.mark.parametrize(
    "samples,rate,leads,extra,kind,message",
    [c[1:] for c in BAD_RECORDINGS],
    ids=[c[0] for c in BAD_RECORDINGS],
)
def test_bad_arrays_raise_clear_exceptions(samples, rate, leads, extra, kind, message):
    with pytest.raises(kind, match=message) as e:
        qelprt.recording(samples, rate, leads, **extra)
    assert isinstance(e.value, qelprt.Error)
    assert e.value.exit_code in (2, 3)


BAD_OPTIONS = [
    ({"gain": 7}, qelprt.UsageError, "--gain 7"),
    ({"formats": "019"}, qelprt.UsageError, "digits 0 to 5"),
    ({"formats": ""}, qelprt.UsageError, "no format digits"),
    ({"filter": "strong"}, qelprt.UsageError, "--filter strong"),
    ({"lowpass": 33}, qelprt.UsageError, "--lowpass 33"),
    ({"notch": 55}, qelprt.UsageError, "--notch 55"),
    ({"filter": "none", "notch": 50}, qelprt.UsageError, "not with --filter none"),
    ({"rhythm": "V10"}, qelprt.UsageError, "--rhythm V10"),
    ({"rhythm": "none", "formats": "13"}, qelprt.UsageError, "needs a lead"),
    ({"rhythm": "V9"}, qelprt.InputError, "has no lead V9"),
    ({"start": -1}, qelprt.UsageError, "--start"),
    ({"start": 60}, qelprt.InputError, ""),
    ({"set": ["NOSUCH=1"]}, qelprt.InputError, "NOSUCH"),
    ({"patient": {"HeartRate": [1]}}, qelprt.InputError, "HeartRate"),
    ({"out": "report.gif"}, qelprt.UsageError, "cannot tell the output type"),
    ({"type": "gif"}, qelprt.UsageError, "type"),
]


@pytest.mark.parametrize("options,kind,message", BAD_OPTIONS, ids=lambda v: str(v)[:30])
def test_bad_options_raise_and_leave_nothing(tmp_path, options, kind, message):
    rec = qelprt.recording(GOOD, 500, LEADS)
    options = dict(options)
    if "out" in options:
        options["out"] = str(tmp_path / options["out"])
    elif "type" not in options:
        options["out"] = str(tmp_path / "r.pdf")
    with pytest.raises(kind, match=message):
        qelprt.report(rec, **options)
    assert os.listdir(tmp_path) == []


def test_a_folder_that_cannot_be_written_is_an_output_error(tmp_path):
    rec = qelprt.recording(GOOD, 500, LEADS)
    blocked = tmp_path / "file"
    blocked.write_text("")
    with pytest.raises((qelprt.OutputError, OSError)):
        qelprt.report(rec, format=5, out=str(blocked / "r.pdf"))

"""Reports made in eight threads at once: each whole, each the report made alone."""

import threading
import warnings
from concurrent.futures import ThreadPoolExecutor

import qelprt
from conftest import PRINT_TIME

JOBS = [
    dict(format=1, type="jsonl"),
    dict(formats="05", type="jsonl", gain="auto"),
    dict(format=2, type="pdf"),
    dict(format=3, type="png"),
]


def _report(rec, options):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return qelprt.report(rec, set=[PRINT_TIME], **options)


def test_eight_threads_print_at_once_and_every_result_is_whole(hr06002):
    alone = [_report(hr06002, o) for o in JOBS]
    start = threading.Barrier(8)

    def job(i):
        start.wait()  # all eight in the library together
        return i % len(JOBS), _report(hr06002, JOBS[i % len(JOBS)])

    with ThreadPoolExecutor(8) as pool:
        results = list(pool.map(job, range(32)))
    assert len(results) == 32
    for which, got in results:
        kind = JOBS[which]["type"]
        if kind == "jsonl":
            assert got == alone[which]
            assert got.endswith(b'{"op":"Print","page":%d}\n' % (got.count(b'"op":"NewPage"') + 1))
        elif kind == "pdf":
            assert got.startswith(b"%PDF-") and got.rstrip().endswith(b"%%EOF")
            assert abs(len(got) - len(alone[which])) < 64  # only its dates may differ
        else:
            assert len(got) == 1 and got[0] == alone[which][0]


def test_threads_reading_and_measuring_agree(hr06002):
    with ThreadPoolExecutor(8) as pool:
        measured = list(pool.map(lambda _: qelprt.measure(hr06002)["texts"], range(16)))
    assert all(m == measured[0] for m in measured)

"""A thousand reports leave the reference counts and the memory as they were."""

import gc
import sys
import warnings
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import qelprt


def _rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096


def test_a_thousand_reports_keep_references_and_memory_flat():
    t = np.arange(5000) / 500
    samples = np.stack([np.sin(2 * np.pi * 1.2 * t) * 400 * (1 + i / 12) for i in range(12)])
    leads = ["I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"]
    rec = qelprt.recording(samples, 500, leads)
    # A small report: one page, unfiltered, traced; the same library path as any other.
    options = dict(format=5, filter="none", type="jsonl", patient={"PATIENT_NAME": "张三"})

    def one(_):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            return len(qelprt.report(rec, **options))

    with ThreadPoolExecutor(4) as pool:
        sizes = set(pool.map(one, range(100)))  # warmed: fonts, settings, pools
        gc.collect()
        refs, objects, rss = sys.getrefcount(rec), len(gc.get_objects()), _rss_bytes()
        sizes |= set(pool.map(one, range(900)))
    gc.collect()
    assert len(sizes) == 1
    assert sys.getrefcount(rec) == refs
    assert abs(len(gc.get_objects()) - objects) < 200
    # The recording alone is 120 kB and a trace more: a leak of either grows by 100 MB here.
    assert _rss_bytes() - rss < 16 * 2**20

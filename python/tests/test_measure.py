"""The measurements qelprint prints, as numbers and arrays."""

import numpy as np

import qelprt


def test_the_synthetic_recordings_known_intervals_are_measured():
    m = qelprt.measure(qelprt.demo())
    assert m["rate"] == 500
    assert abs(m["heart_rate"] - 72) <= 3
    assert abs(m["qrs_ms"] - 90) <= 12
    assert abs(m["pr_ms"] - 160) <= 16
    assert m["beats_averaged"] >= 8
    peaks = m["r_peaks"]
    assert (np.diff(peaks) > 0).all() and len(peaks) >= 10
    beat = m["average_beats"]["II"]
    assert beat.dtype == np.int16 and beat.shape == (500,)
    assert m["marks"]["qrs_on"] <= int(np.argmax(beat)) <= m["marks"]["qrs_off"]
    assert m["marks"]["qrs_on"] < m["marks"]["r"] < m["marks"]["qrs_off"] < m["marks"]["t_off"]
    assert m["amplitudes"]["V5"]["r_mv"] > 0
    assert m["texts"]["HeartRate"] == str(m["heart_rate"])


def test_a_recording_below_the_measured_rate_measures_nothing():
    s = np.tile(np.r_[np.zeros(40), np.full(5, 900), np.zeros(5)], (2, 10))
    rec = qelprt.recording(s, 50, ["I", "II"])
    m = qelprt.measure(rec)
    assert m["heart_rate"] is None and m["qrs_ms"] is None
    assert m["average_beats"] == {} and len(m["r_peaks"]) == 0


def test_the_printed_measurements_are_measures(hr06002):
    m = qelprt.measure(hr06002)
    ops = qelprt.trace(hr06002, format=5)
    texts = " ".join(op.get("text", "") for page in ops for op in page)
    assert str(m["heart_rate"]) in texts
    assert str(m["qt_ms"]) in texts

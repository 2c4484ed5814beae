"""Recordings from numpy arrays: every dtype, leads in rows or columns, derived limb leads."""

import warnings

import numpy as np
import pytest

import qelprt

LEADS = ["I", "II", "V1", "V2", "V3", "V4", "V5", "V6"]


def _signal(n=5000, rate=500):
    t = np.arange(n) / rate
    return np.stack([np.round(np.sin(2 * np.pi * (i + 1) * t) * 300 * (i + 1)) for i in range(8)])


@pytest.mark.parametrize("dtype", ["int16", "int32", "int64", "float32", "float64", ">i2", ">f8"])
@pytest.mark.parametrize("leads_as", ["rows", "columns"])
def test_every_dtype_gives_the_same_microvolts(dtype, leads_as):
    s = _signal()
    given = s.astype(dtype)
    rec = qelprt.recording(given if leads_as == "rows" else given.T, 500, LEADS, leads_as=leads_as)
    assert rec.rate == 500
    for row, name in enumerate(LEADS):
        assert (rec.samples[rec.leads.index(name)] == s[row]).all(), name


def test_millivolts_are_scaled():
    s = _signal()
    rec = qelprt.recording(s / 1000, 500, LEADS, units="mV")
    assert (rec.samples[rec.leads.index("V6")] == s[7]).all()


def test_absent_limb_leads_are_derived():
    s = _signal()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        rec = qelprt.recording(s, 500, LEADS)
    assert rec.leads[:6] == ["I", "II", "III", "aVR", "aVL", "aVF"]
    i, ii, iii = (rec.samples[rec.leads.index(n)].astype(int) for n in ("I", "II", "III"))
    assert (iii == ii - i).all()
    assert any("III" in str(w.message) for w in caught if w.category is qelprt.QelprtWarning)


def test_values_beyond_the_int16_range_are_clipped_with_a_warning():
    s = _signal()
    s[0, 10] = 40000
    with pytest.warns(qelprt.QelprtWarning, match="1 samples beyond"):
        rec = qelprt.recording(s.astype("int32"), 500, LEADS)
    assert rec.samples[0, 10] == 32767


def test_the_patient_given_is_the_recordings():
    rec = qelprt.recording(
        _signal(), 500, LEADS, name="N1", patient={"PATIENT_NAME": "张三", "HeartRate": "60"}, age=54
    )
    assert rec.name == "N1"
    assert rec.patient["PATIENT_NAME"] == "张三"
    assert rec.measures == {"HeartRate": "60"}
    assert rec.age == 54

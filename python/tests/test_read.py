"""Every format qelprint reads, through qelprt.read."""

import glob
import os
import struct
import warnings

import numpy as np
import pytest

import qelprt
from conftest import data

STANDARD = ["I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"]

RECORDS = sorted(glob.glob(data("ecg", "*.hea"))) + sorted(glob.glob(data("ludb", "*.hea")))[:2]


def _read(path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return qelprt.read(path)


def _check_samples(rec):
    assert rec.rate > 0
    assert rec.samples.dtype == np.int16
    assert rec.samples.shape == (len(rec.leads), rec.samples.shape[1])
    assert rec.samples.shape[1] > rec.rate  # more than a second
    assert set(STANDARD) <= set(rec.leads), rec.leads
    # Every lead carries a signal, none is the baseline only.
    assert (rec.samples.std(axis=1) > 5).all()


@pytest.mark.parametrize("path", RECORDS, ids=os.path.basename)
def test_wfdb_records_read(path):
    rec = _read(path)
    assert rec.format == "WFDB"
    assert rec.name == os.path.splitext(os.path.basename(path))[0]
    _check_samples(rec)


def test_dicom_reads():
    path = data("formats", "mortara-anonymous.dcm")
    try:
        rec = _read(path)
    except qelprt.InputError as e:
        assert "DICOM" in str(e)
        pytest.skip("this build reads no DICOM: " + str(e))
    assert rec.format == "DICOM"
    _check_samples(rec)


def _edf(path, leads, rate, seconds):
    """An EDF file of one-second records, samples in µV as given."""
    ns = len(leads)
    header = b"0       " + b"%-80s" % b"X X X X" + b"%-80s" % b"Startdate 01-JAN-2026 X X X"
    header += b"01.01.2608.00.00" + b"%-8d" % (256 * (ns + 1)) + b" " * 44
    header += b"%-8d" % seconds + b"1       " + b"%-4d" % ns
    fields = [
        [b"%-16s" % ("ECG " + name).encode() for name in leads],
        [b" " * 80] * ns,
        [b"uV      "] * ns,
        [b"-32768  "] * ns,
        [b"32767   "] * ns,
        [b"-32768  "] * ns,
        [b"32767   "] * ns,
        [b" " * 80] * ns,
        [b"%-8d" % rate] * ns,
        [b" " * 32] * ns,
    ]
    for f in fields:
        header += b"".join(f)
    t = np.arange(rate * seconds) / rate
    signals = [(np.sin(2 * np.pi * (1 + i) * t) * 500 * (1 + i % 3)).astype("<i2") for i in range(ns)]
    with open(path, "wb") as out:
        out.write(header)
        for s in range(seconds):
            for sig in signals:
                out.write(sig[s * rate : (s + 1) * rate].tobytes())
    return signals


def test_edf_reads_the_samples_written(tmp_path):
    path = str(tmp_path / "x.edf")
    signals = _edf(path, STANDARD, 250, 10)
    rec = _read(path)
    assert rec.format == "EDF"
    assert rec.rate == 250
    for name, sig in zip(STANDARD, signals):
        got = rec.samples[rec.leads.index(name)]
        assert np.abs(got.astype(int) - sig.astype(int)).max() <= 1, name


def test_a_part_of_a_record_reads_alone():
    whole = _read(data("ecg", "s0010_re.hea"))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        part = qelprt.read(data("ecg", "s0010_re.hea"), start=5, seconds=2)
    assert part.samples.shape[1] < whole.samples.shape[1] // 10
    first = part.first_loaded
    n = part.samples.shape[1]
    assert (part.samples == whole.samples[:, first : first + n]).all()


def test_the_header_tells_the_patient(hr06002):
    assert hr06002.patient["SEX"] in ("男", "女")
    assert hr06002.statements
    assert hr06002.age is not None


def test_a_file_of_no_format_is_an_input_error(tmp_path):
    path = tmp_path / "notes.txt"
    path.write_text("not a recording\n")
    with pytest.raises(qelprt.InputError, match="not a recording") as e:
        qelprt.read(path)
    assert e.value.exit_code == 3
    with pytest.raises(qelprt.InputError, match="cannot"):
        qelprt.read(tmp_path / "absent.hea")


def test_muse_xml_reads_the_rhythm_leads(tmp_path):
    import base64

    names = ["I", "II", "V1", "V2", "V3", "V4", "V5", "V6"]
    t = np.arange(5000) / 500
    signals = [(np.sin(2 * np.pi * (1 + i) * t) * 200 * (1 + i)).astype("<i2") for i in range(8)]
    leads = "".join(
        "<LeadData><LeadSampleCountTotal>5000</LeadSampleCountTotal>"
        "<LeadAmplitudeUnitsPerBit>1</LeadAmplitudeUnitsPerBit>"
        "<LeadAmplitudeUnits>MICROVOLTS</LeadAmplitudeUnits><LeadID>%s</LeadID>"
        "<LeadSampleSize>2</LeadSampleSize><WaveFormData>\n%s\n</WaveFormData></LeadData>"
        % (name, base64.b64encode(s.tobytes()).decode())
        for name, s in zip(names, signals)
    )
    path = tmp_path / "m.xml"
    path.write_text(
        '<?xml version="1.0" encoding="ISO-8859-1"?>\n<!DOCTYPE RestingECG SYSTEM "restecg.dtd">\n'
        "<RestingECG><Waveform><WaveformType>Rhythm</WaveformType><SampleBase>500</SampleBase>"
        "<SampleExponent>0</SampleExponent>" + leads + "</Waveform></RestingECG>\n",
        encoding="latin-1",
    )
    rec = _read(path)
    assert rec.format == "MUSE XML"
    assert rec.rate == 500
    for name, s in zip(names, signals):
        assert (rec.samples[rec.leads.index(name)] == s).all(), name
    # The limb leads the file lacks are derived.
    i, ii, iii = (rec.samples[rec.leads.index(n)].astype(int) for n in ("I", "II", "III"))
    assert (iii == ii - i).all()

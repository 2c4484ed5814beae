"""Reading, measuring and printing resting ECGs with qelprt's readers and report library.

    rec = qelprt.read("HR06002.hea")          # any format qelprint reads
    qelprt.measure(rec)["heart_rate"]
    qelprt.report(rec, out="HR06002.pdf")     # the paths written
    pdf = qelprt.report(rec)                  # or the document itself

The options of ``report`` and ``trace`` are qelprint's, by the same names and with the same
defaults. A report is made with the GIL released: the threads of a pool print at once.
"""

import json
import os
import sys
import tempfile
import warnings

import numpy as np

from . import _qelprt
from ._errors import (
    Error,
    InputError,
    OutputError,
    QelprtNote,
    QelprtWarning,
    ReportError,
    UsageError,
)

__all__ = [
    "Error",
    "InputError",
    "OutputError",
    "QelprtNote",
    "QelprtWarning",
    "Recording",
    "Report",
    "ReportError",
    "UsageError",
    "demo",
    "measure",
    "read",
    "recording",
    "report",
    "trace",
]

Recording = _qelprt.Recording

# The print model of each output type and whether it writes a file a page.
_TYPES = {"pdf": (1, False), "png": (2, True), "svg": (3, True), "jsonl": (4, False)}

# Notes say what qelprint chose; shown only when asked for.
warnings.filterwarnings("ignore", category=QelprtNote)


_HERE = os.path.dirname(os.path.abspath(__file__))


def _warn(notes):
    """Warns of each (is_warning, text), at the caller's line outside this package."""
    level, frame = 2, sys._getframe(1)
    while frame is not None and os.path.dirname(os.path.abspath(frame.f_code.co_filename)) == _HERE:
        level, frame = level + 1, frame.f_back
    for is_warning, text in notes:
        warnings.warn(text, QelprtWarning if is_warning else QelprtNote, stacklevel=level)


def _told(rec):
    """The recording, its reader's warnings given to Python's warnings."""
    _warn((True, w) for w in rec._warnings)
    return rec._without_warnings() if rec._warnings else rec


def read(path, start=None, seconds=None):
    """The recording of a file: WFDB (.hea may be left out), DICOM, SCP-ECG, EDF, MUSE XML,
    Philips XML or HL7 aECG, told apart by content. ``start`` and ``seconds`` load a part."""
    return _told(_qelprt.read(os.fspath(path), start, seconds))


def recording(
    samples, rate, leads, leads_as="rows", units="uV", name="recording", patient=None, age=None
):
    """A recording from an array of int16, int32, int64, float32 or float64 samples.

    ``leads`` names the leads ("I", "II", "V1", ...) in the order of the array's rows
    (``leads_as="rows"``) or columns (``leads_as="columns"``); ``units`` is "uV" or "mV". The
    limb leads a recording lacks are derived as a cart derives them. ``patient`` holds the
    fields and measurements of qelprint's patient file; ``age`` (years) is printed where no
    BIRTHDAY gives one.
    """
    array = np.asarray(samples)
    if array.dtype.byteorder not in ("=", "|"):
        array = array.astype(array.dtype.newbyteorder("="))
    if isinstance(leads, str):
        leads = [leads]
    return _told(
        _qelprt.recording(array, float(rate), list(leads), leads_as, units, name, _json(patient), age)
    )


def demo():
    """The built-in synthetic recording of ``qelprint demo``."""
    return _qelprt.demo()


def measure(rec, start=0.0):
    """What qelprint measures of the 10 s from ``start``: heart rate, intervals (ms), axes
    (degrees), amplitudes (mV), the R peaks and the average beats (µV), all at ``rate`` (the
    workstation's 500 samples a second); None where nothing was measured."""
    result = _qelprt.measure(rec, float(start))
    _warn(result.pop("notes"))
    return result


def _json(patient):
    return None if patient is None else json.dumps(patient, ensure_ascii=False)


def _flags(formats, format, gain, rhythm, start, filter, lowpass, notch, patient, set):
    f = _qelprt.ReportFlags()
    f.formats = formats
    f.format = format
    f.gain = str(gain)
    f.rhythm = rhythm
    f.start = None if start is None else float(start)
    f.filter = filter
    f.lowpass = lowpass
    f.notch = notch
    if isinstance(patient, (str, os.PathLike)):
        f.patient = os.fspath(patient)
    f.sets = [set] if isinstance(set, str) else list(set)
    return f


def _print(rec, flags, patient, kind, folder, target=None, dicom=False, wins=False):
    """The paths placed at `target`, or without it the documents, each as bytes."""
    model, pages = _TYPES[kind]
    patient_json = _json(patient) if isinstance(patient, dict) else None
    made, notes, unfitted = _qelprt.report(
        rec, flags, patient_json, model, pages and not dicom, folder, target, dicom, wins
    )
    _warn(notes)
    _warn((True, rec.source + ": " + w) for w in unfitted)
    return made


class Report(bytes):
    """A document as bytes (PDF or trace), or a page (PNG or SVG); shows page 1 in Jupyter."""

    def __new__(cls, data, render=None):
        self = super().__new__(cls, data)
        self._render = render
        return self

    def _repr_png_(self):
        if self._render is None:
            return None
        return self._render()


class Pages(list):
    """The pages of a PNG or SVG report, each as bytes; shows page 1 in Jupyter."""

    def _repr_png_(self):
        return self[0]._repr_png_() if self else None


def _first_page_png(rec, options):
    def render():
        given = options["format"]
        first = str(given) if given is not None else (options["formats"] or "012345")[0]
        one = dict(options, formats=first, format=None, type="png")
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            return bytes(report(rec, **one)[0])

    return render


def report(
    rec,
    patient=None,
    formats=None,
    format=None,
    gain="10",
    rhythm=None,
    start=None,
    filter="diagnostic",
    lowpass=None,
    notch=None,
    set=(),
    out=None,
    type=None,
    printed_patient_wins=False,
):
    """Prints the report of a recording as qelprint does.

    ``patient`` is a dict of qelprint's patient keys or the path of a patient file; ``set`` a
    list of "FIELD=VALUE". With ``out`` (ending in .pdf, .png, .svg, .jsonl or .dcm; a page set
    is named FILE-001.png ... or by "{page}" in the name) returns the paths written; without it
    the document: a ``Report`` (bytes) for pdf and jsonl, ``Pages`` for png and svg (``type``,
    default "pdf"). Warnings go to Python's warnings as ``QelprtWarning``.
    """
    options = dict(
        formats=formats,
        format=format,
        gain=gain,
        rhythm=rhythm,
        start=start,
        filter=filter,
        lowpass=lowpass,
        notch=notch,
        patient=patient,
        set=set,
    )
    flags = _flags(**options)
    if out is None:
        kind = type or "pdf"
        if kind not in _TYPES:
            raise UsageError("type: %r must be pdf, png, svg or jsonl" % kind, 2)
        data = _print(rec, flags, patient, kind, tempfile.gettempdir())
        render = _first_page_png(rec, options) if kind != "png" else None
        if _TYPES[kind][1]:
            return Pages(Report(d, render or (lambda d=d: d)) for d in data)
        return Report(data[0], render)

    target = os.path.abspath(os.fspath(out))
    ext = os.path.splitext(target)[1].lower().lstrip(".")
    dicom = ext == "dcm"
    kind = "pdf" if dicom else ext
    if kind not in _TYPES:
        raise UsageError(
            "cannot tell the output type of %r: the file must end in .pdf, .png, .svg, .jsonl or "
            ".dcm" % os.fspath(out),
            2,
        )
    parent = os.path.dirname(target)
    os.makedirs(parent, exist_ok=True)
    # Written in a private folder beside the target, so that each file is renamed into place.
    return _print(rec, flags, patient, kind, parent, target, dicom, printed_patient_wins)


def trace(rec, **options):
    """The report's drawing operations as Python data: a list of pages, each a list of the
    operations (dicts with "op", "page" and its arguments, see docs/trace-format.md) drawn on
    it; the settings made before the first page are at the start of page 1."""
    if "out" in options or "type" in options:
        raise UsageError("trace: takes no out or type", 2)
    data = report(rec, type="jsonl", **options)
    pages = []
    for line in data.decode("utf-8").splitlines():
        op = json.loads(line)
        index = max(op["page"], 1) - 1
        while len(pages) <= index:
            pages.append([])
        pages[index].append(op)
    return pages


def _recording_png(rec):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return bytes(report(rec, format=1, type="png")[0])


Recording._repr_png_ = _recording_png
Recording.__repr__ = lambda r: "<qelprt.Recording %s: %s, %d Hz, %d samples, leads %s>" % (
    r.name,
    r.format,
    r.rate,
    r.sample_count,
    " ".join(r.leads),
)

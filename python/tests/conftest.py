"""What the module's tests share: the recordings of tests/data, qelprint, fresh settings."""

import os
import subprocess
import tempfile

import pytest

DATA = os.environ.get(
    "QEL_TEST_DATA", os.path.join(os.path.dirname(__file__), "..", "..", "tests", "data")
)
QELPRINT = os.environ.get("QELPRINT", "qelprint")

# The library's settings from an empty folder: its defaults, whatever this machine has set.
_SETTINGS = tempfile.TemporaryDirectory(prefix="qelprt-settings-")
os.environ["QELPRT_CONFIG_DIR"] = _SETTINGS.name
os.environ.pop("QELPRT_RESOLUTION", None)

# A fixed print time: a report printed a minute later is the same report.
PRINT_TIME = "PRINT_TIME=2027-01-01 08:00"


def data(*parts):
    return os.path.join(DATA, *parts)


def qelprint(*args):
    """Runs qelprint; returns its standard error."""
    done = subprocess.run([QELPRINT, *args], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done.stderr


def host_footer_free(trace):
    """The trace without the host program's build in the page footer: qelprint carries one,
    the Python interpreter none."""
    import re

    return re.sub(rb"ECG-Sorvel Ver:[^\"]*?( \xe6\x89\x93\xe5\x8d\xb0)", rb"ECG-Sorvel Ver:\1", trace)


@pytest.fixture(scope="session")
def hr06002():
    import qelprt
    import warnings

    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return qelprt.read(data("ecg", "HR06002.hea"))

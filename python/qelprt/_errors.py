"""The exceptions and warnings of qelprt."""


class Error(Exception):
    """A recording, a patient or a report that cannot be used or made.

    ``exit_code`` is the code qelprint ends with for the same failure; ``library_code`` the
    report library's own code (``QELPRT_E_...``) when the library refused the report, else
    None.
    """

    def __init__(self, message, exit_code=1, library_code=None):
        super().__init__(message)
        self.message = message
        self.exit_code = exit_code
        self.library_code = library_code


class InputError(Error, ValueError):
    """A recording, a patient file or a patient value that cannot be used."""


class UsageError(Error, ValueError):
    """An option that is not one qelprint takes."""


class OutputError(Error, OSError):
    """A report that was made but cannot be put where it should go."""


class ReportError(Error):
    """A report the library could not make."""


class QelprtWarning(UserWarning):
    """What a report leaves out or changes: absent leads, replaced values, cut texts."""


class QelprtNote(Warning):
    """What qelprint notes beside a report (the gain chosen, a short recording); ignored unless
    a filter shows them."""


for _kind in (Error, InputError, UsageError, OutputError, ReportError, QelprtWarning, QelprtNote):
    _kind.__module__ = "qelprt"

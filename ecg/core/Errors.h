// The errors of reading, measuring and reporting a recording, each with the exit code a command
// line ends with for it.
#pragma once

#include <stdexcept>
#include <string>

namespace qelecg {

enum ExitCode : int {
    kExitOk = 0,
    kExitReportFailed = 1,   // the library made no report, or a batch had failures
    kExitUsage = 2,          // the command line is wrong
    kExitInput = 3,          // a record, patient file or --set value cannot be used
    kExitOutput = 4,         // the report was made but cannot be put where it should go
    kExitInterrupted = 130,  // a batch stopped by Ctrl-C or SIGTERM: 128 + SIGINT, as shells do
};

class Error : public std::runtime_error {
public:
    Error(ExitCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
    ExitCode code() const { return code_; }

private:
    ExitCode code_;
};

// Bad input: a record, a patient file, a --set value. The message names the file, line and field.
class InputError : public Error {
public:
    explicit InputError(const std::string& message) : Error(kExitInput, message) {}
};

class UsageError : public Error {
public:
    explicit UsageError(const std::string& message) : Error(kExitUsage, message) {}
};

class OutputError : public Error {
public:
    explicit OutputError(const std::string& message) : Error(kExitOutput, message) {}
};

class ReportError : public Error {
public:
    ReportError(int libraryCode, const std::string& message)
        : Error(kExitReportFailed, message), libraryCode_(libraryCode) {}
    int libraryCode() const { return libraryCode_; }

private:
    int libraryCode_;
};

}  // namespace qelecg

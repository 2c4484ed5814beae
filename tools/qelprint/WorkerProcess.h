// A long-lived worker process of a batch: forked once, then given job numbers one at a time
// over a pipe, so that a job that crashes ends its worker and nothing else.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "SignalCleanup.h"

namespace qelprint {

struct JobOutcome {
    bool ok = false;
    std::string detail;  // why it failed
    std::string notes;   // the job's warnings and notes, as lines
};

class WorkerProcess {
public:
    using Job = std::function<JobOutcome(std::size_t job)>;

    // Forks a worker that runs `job` for every number it is given, with TMPDIR set to
    // `scratch`, until Close. A signal that ends this process ends the worker first, and the
    // worker ends when this process does (PrepareWorkerSignals). `siblings` are descriptors of
    // other workers that the new one must not hold open. Call it while this process has no other
    // threads: the worker is a copy of this thread alone. Throws OutputError when no process can be
    // made.
    WorkerProcess(const Job& job, const std::string& scratch, const std::vector<int>& siblings);
    // Closes the worker's input and waits for it to end.
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    void Give(std::size_t job);
    // No more jobs: the worker ends once it has reported the job it has.
    void Close();
    // The descriptor that becomes readable when the worker has reported or died.
    int outcomes() const { return fromWorker_; }
    // The descriptor jobs are given on; -1 once closed.
    int jobs() const { return toWorker_; }
    // What the worker said of its job, once outcomes() is readable; nothing when it died
    // instead, its end then being Died's.
    std::optional<JobOutcome> Read();
    // How the worker ended ("killed by SIGSEGV", "exited with code 3"), waiting for it.
    std::string Died();

private:
    pid_t pid_ = -1;
    std::optional<EndedOnSignal> endedOnSignal_;
    int toWorker_ = -1, fromWorker_ = -1;
};

}  // namespace qelprint

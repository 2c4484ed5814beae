// The node: the listener, the print workers that make each spooled ECG's report, and the filer
// that sends the reports to the PACS, retrying with a growing pause while it is away.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "NodeSettings.h"
#include "NodeTls.h"
#include "Spool.h"

namespace qelnode {

class Node {
public:
    using Log = std::function<void(const std::string&)>;
    Node(NodeSettings settings, std::filesystem::path qelprint, Log log);
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Checks that qelprint takes the report options; an error text, empty when it does.
    std::string CheckReportOptions();
    // Serves until Stop(); an error text when the node cannot listen.
    std::string Run();
    void Stop();

private:
    void PrintWorker();
    void Filer();
    // Files what is ready; true when the PACS could not be reached.
    bool FileReports();
    bool Stopping();
    bool MakeReport(const std::string& uid);
    bool PrintReport(const std::string& uid);
    void Wake();
    std::string Origin(const std::string& uid) const;

    NodeSettings settings_;
    std::filesystem::path qelprint_;
    Log log_;
    Spool spool_;
    TlsLayers tls_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    int retryPause_ = 0;             // seconds before the next try while the PACS is away
    unsigned generation_ = 0;        // counts arrivals and finished reports
    std::set<std::string> claimed_;  // ECGs a print worker has taken
    std::map<std::string, std::chrono::steady_clock::time_point> printLater_;
    std::vector<std::thread> threads_;
    struct Listener;
    Listener* listener_ = nullptr;
};

}  // namespace qelnode

// The node's settings file: an INI file of the sections [node], [carts], [pacs], [report] and
// [tls]. Unknown sections and keys are errors, so that a misspelt key is not silently ignored.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelnode {

class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A cart that may send: its calling AE title, and the addresses it may call from (any if none).
struct Cart {
    std::string aeTitle;
    std::vector<std::string> hosts;
};

struct NodeSettings {
    // [node]
    std::string aeTitle = "QELNODE";
    int port = 11112;
    int maxAssociations = 8;
    std::filesystem::path spool = "/var/lib/qelprint-node/spool";
    std::uint64_t spoolLimitBytes = std::uint64_t{2048} << 20;
    int printWorkers = 2;
    std::filesystem::path qelprint;  // the program that prints; default: beside the node
    // [carts]
    std::vector<Cart> carts;
    // [pacs]; no host: reports are not filed
    std::string pacsHost;
    int pacsPort = 104;
    std::string pacsAeTitle = "PACS";
    int retryFirstSeconds = 5;
    int retryMostSeconds = 600;
    // [report]
    std::filesystem::path pdfFolder;   // empty: no PDF kept
    std::string printer;               // empty: not printed; "default": the CUPS default
    std::vector<std::string> options;  // qelprint's report options, split at blanks
    // [tls]; no certificate: plain TCP
    std::filesystem::path certificate, privateKey, cartsCa, pacsCa;
};

// Throws SettingsError naming the file and the key, or the line that is not INI text.
NodeSettings ReadNodeSettings(const std::filesystem::path& file);

// The cart of that calling AE title allowed from that host, or null.
const Cart* AllowedCart(const NodeSettings& s, const std::string& callingAe,
                        const std::string& host);

}  // namespace qelnode

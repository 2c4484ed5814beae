/*
 * Turns the INI file into a NodeSettings and decides which carts may send. ini_parse hands each
 * key to Handler, which passes it to Set; Set checks the value and stores it in the Reading shared
 * through the user pointer. ReadNodeSettings then checks what no single key can show, because keys
 * may come in any order. AllowedCart works later on the finished settings.
 */
#include "NodeSettings.h"

#include <ini.h>

#include <charconv>
#include <sstream>

namespace qelnode {
namespace {

// Splits at runs of white space, so no empty words arise; a blank value gives an empty list, which
// for a cart means any host.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The whole text must be the number: "80x" leaves a rest and fails, as do an empty value, a
// leading "+" and a number too large for long. Both bounds are allowed.
long Number(const std::string& text, long least, long most, const std::string& what) {
    long value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end || value < least || value > most)
        throw SettingsError(what + ": \"" + text + "\" is not a whole number from " +
                            std::to_string(least) + " to " + std::to_string(most));
    return value;
}

// An AE title: 1 to 16 characters of printable ASCII, no backslash, not only blanks.
std::string AeTitle(const std::string& text, const std::string& what) {
    bool blank = true;
    // Bytes above 0x7F fail whether char is signed or not: as negative numbers they lie below
    // 0x20, as positive ones above 0x7E.
    for (char c : text) {
        if (c < 0x20 || c > 0x7E || c == '\\')
            throw SettingsError(what + ": an AE title holds printable ASCII but no backslash");
        blank = blank && c == ' ';
    }
    if (text.empty() || text.size() > 16 || blank)
        throw SettingsError(what + ": an AE title has 1 to 16 characters");
    return text;
}

// What Handler needs on each call. A non-empty error means reading has failed, and the settings
// must not be used.
struct Reading {
    NodeSettings settings;
    std::string file, error;
};

void Set(Reading& r, const std::string& section, const std::string& key, const std::string& value) {
    NodeSettings& s = r.settings;
    const std::string what = r.file + ": [" + section + "] " + key;
    // Here the key is itself an AE title and the value its list of hosts. A title given twice adds
    // a second entry, and AllowedCart looks at both.
    if (section == "carts") {
        s.carts.push_back({AeTitle(key, what), Words(value)});
        return;
    }
    // Section and key are compared as one name, such as "pacs.port", with case mattering. The
    // spool limit is widened to 64 bits before its shift: 2048 becomes 2048 << 20 = 2147483648
    // bytes.
    const std::string name = section + "." + key;
    if (name == "node.ae_title")
        s.aeTitle = AeTitle(value, what);
    else if (name == "node.port")
        s.port = static_cast<int>(Number(value, 1, 65535, what));
    else if (name == "node.max_associations")
        s.maxAssociations = static_cast<int>(Number(value, 1, 256, what));
    else if (name == "node.spool")
        s.spool = value;
    else if (name == "node.spool_limit_mb")
        s.spoolLimitBytes = static_cast<std::uint64_t>(Number(value, 1, 1L << 30, what)) << 20;
    else if (name == "node.print_workers")
        s.printWorkers = static_cast<int>(Number(value, 1, 64, what));
    else if (name == "node.qelprint")
        s.qelprint = value;
    else if (name == "pacs.host")
        s.pacsHost = value;
    else if (name == "pacs.port")
        s.pacsPort = static_cast<int>(Number(value, 1, 65535, what));
    else if (name == "pacs.ae_title")
        s.pacsAeTitle = AeTitle(value, what);
    else if (name == "pacs.retry_first_seconds")
        s.retryFirstSeconds = static_cast<int>(Number(value, 1, 86400, what));
    else if (name == "pacs.retry_most_seconds")
        s.retryMostSeconds = static_cast<int>(Number(value, 1, 86400, what));
    else if (name == "report.pdf_folder")
        s.pdfFolder = value;
    else if (name == "report.printer")
        s.printer = value;
    else if (name == "report.options")
        s.options = Words(value);
    else if (name == "tls.certificate")
        s.certificate = value;
    else if (name == "tls.private_key")
        s.privateKey = value;
    else if (name == "tls.carts_ca")
        s.cartsCa = value;
    else if (name == "tls.pacs_ca")
        s.pacsCa = value;
    else
        throw SettingsError(what + ": no such setting");
}

// Exceptions end here, since they must not pass through the C parser. The parser may go on calling
// after a 0, so the first line keeps the first error from being overwritten.
int Handler(void* user, const char* section, const char* key, const char* value) {
    auto& r = *static_cast<Reading*>(user);
    if (!r.error.empty()) return 0;
    try {
        Set(r, section, key, value);
        return 1;
    } catch (const SettingsError& e) {
        r.error = e.what();
        return 0;
    }
}

}  // namespace

NodeSettings ReadNodeSettings(const std::filesystem::path& file) {
    Reading r;
    r.file = file.string();
    const int result = ini_parse(r.file.c_str(), Handler, &r);
    // Tested before result, because a 0 from Handler also makes ini_parse return a line number,
    // and a bad value would then be reported as bad INI text.
    if (!r.error.empty()) throw SettingsError(r.error);
    if (result < 0) throw SettingsError(r.file + ": cannot be read");
    if (result > 0) throw SettingsError(r.file + ":" + std::to_string(result) + ": not INI text");
    NodeSettings& s = r.settings;
    if (s.carts.empty())
        throw SettingsError(r.file + ": [carts] names no cart: the node would refuse every one");
    if (s.retryMostSeconds < s.retryFirstSeconds)
        throw SettingsError(r.file +
                            ": [pacs] retry_most_seconds is less than retry_first_seconds");
    // pacs_ca is left out on purpose of the count: it may stand alone, giving TLS toward the PACS
    // without a certificate of the node's own.
    const bool anyTls = !s.certificate.empty() || !s.privateKey.empty() || !s.cartsCa.empty();
    if (anyTls && (s.certificate.empty() || s.privateKey.empty() || s.cartsCa.empty()))
        throw SettingsError(r.file +
                            ": [tls] needs certificate, private_key and carts_ca together");
    return s;
}

// Title and host must match exactly as text. A title whose hosts do not match does not end the
// search, as a later entry may allow it. The pointer leads into s.carts, so it holds only while
// those settings live unchanged.
const Cart* AllowedCart(const NodeSettings& s, const std::string& callingAe,
                        const std::string& host) {
    for (const Cart& cart : s.carts) {
        if (cart.aeTitle != callingAe) continue;
        if (cart.hosts.empty()) return &cart;
        for (const std::string& h : cart.hosts)
            if (h == host) return &cart;
    }
    return nullptr;
}

}  // namespace qelnode

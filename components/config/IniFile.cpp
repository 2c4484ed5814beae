// IniFile over inih. What Debian's libinih (r55) does, measured rather than read from its
// headers, and what we make of it:
//   - inline comments: ';' after a blank ends the value ("a = 1 ; x" is "1"; "a=1;x" is "1;x"),
//     and ';' or '#' at the start of a line make a comment line. Inherited.
//   - lines: a 200-byte stack buffer and no growth; longer lines are cut and their rest read as
//     further lines, so a long value would invent keys. Section names are cut at 49 bytes.
//   - an indented line continues the previous key's value, swallowing indented keys and
//     section headers. Windows reads those as ordinary lines.
//   - ':' separates name and value like '='; Windows splits at the first '=' only.
// We therefore feed inih through our own reader: every line loses its leading blanks (so no
// continuations), every section header is replaced by a short stand-in naming its index, and a
// key line inih would mangle (too long, or a ':' before its '=') is split here by the same
// rules and passed on as a stand-in too. inih's options are process-wide globals of a shared
// library; we leave them alone.
#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/SettingsEncoding.h"
#include "host/ConfigLibrary.h"
#include "qelprt/error.hpp"

namespace qelprt {

// Folded section name -> folded key name -> value.
using KeyMap = std::unordered_map<std::string, std::string>;
using SectionMap = std::unordered_map<std::string, KeyMap>;

struct IniFile::Entries {
    SectionMap sections;
};

namespace {

// Settings files are small; anything this big is not one and is refused, not swallowed.
constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;
// Stand-ins start with a byte no sensible settings line starts with.
constexpr char kStandIn = '\x01';

// inih's notion of a blank, so our splitting agrees with its own.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

// Where inih stops scanning: the first of `stops`, or a ';' right after a blank (an inline
// comment), or the end.
std::size_t ScanTo(std::string_view s, std::string_view stops) {
    bool afterSpace = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (stops.find(s[i]) != std::string_view::npos) return i;
        if (afterSpace && s[i] == ';') return i;
        afterSpace = IsSpace(s[i]);
    }
    return s.size();
}

// ASCII case folding that leaves GBK double-byte characters whole: their second byte may be an
// ASCII letter and must not be folded.
std::string FoldName(std::string_view name) {
    std::string folded;
    folded.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0x81 && c <= 0xfe && i + 1 < name.size()) {
            folded += name[i];
            folded += name[++i];
        } else {
            folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        }
    }
    return folded;
}

// Windows drops one pair of matching quotes around the whole value.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

[[noreturn]] void CannotRead(const std::string& path, const std::string& reason) {
    throw QelError(QELPRT_E_DATA, "cannot read settings file " + path + ": " + reason);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The whole file, or nothing when it does not exist.
std::optional<std::string> ReadSettingsFile(const std::string& path) {
    // O_NONBLOCK: a FIFO must not hang the caller before fstat tells us what it is.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        CannotRead(path, std::strerror(errno));
    }
    struct stat st;
    if (::fstat(file.get(), &st) != 0) CannotRead(path, std::strerror(errno));
    if (S_ISDIR(st.st_mode)) CannotRead(path, std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode)) CannotRead(path, "not a regular file");

    std::string text;
    char chunk[8192];
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) CannotRead(path, std::strerror(errno));
        if (got == 0) break;
        if (static_cast<std::size_t>(got) > kMaxFileSize - text.size()) {
            CannotRead(path, "larger than 16 MiB");
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

struct KeyLine {
    std::string_view name;
    std::string_view value;
};

// A key line split the way inih splits one, except that only '=' separates.
std::optional<KeyLine> SplitKeyLine(std::string_view line) {
    const std::size_t equals = ScanTo(line, "=");
    if (equals == line.size() || line[equals] != '=') return std::nullopt;
    std::string_view value = line.substr(equals + 1);
    value = Trim(value.substr(0, ScanTo(value, {})));
    return KeyLine{TrimRight(line.substr(0, equals)), value};
}

// Hands inih one line at a time and records what the stand-ins stand for.
class LineFeeder {
public:
    LineFeeder(std::string_view text, SectionMap& sections) : text_(text), byName_(sections) {
        // Keys before any section header belong to section "".
        OpenSection({});
    }

    static char* Read(char* buffer, int size, void* self) {
        auto* feeder = static_cast<LineFeeder*>(self);
        try {
            return feeder->Next(buffer, size);
        } catch (...) {
            feeder->failure_ = std::current_exception();
            return nullptr;
        }
    }

    static int Handle(void* self, const char* section, const char* name, const char* value) {
        auto* feeder = static_cast<LineFeeder*>(self);
        try {
            feeder->Store(section, name, value != nullptr ? value : "");
            return 1;
        } catch (...) {
            feeder->failure_ = std::current_exception();
            return 0;
        }
    }

    void RethrowFailure() const {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    char* Next(char* buffer, int size) {
        if (failure_ || position_ > text_.size()) return nullptr;
        // Room for the longest stand-in; inih's buffer is far larger.
        if (size < 32)
            throw QelError(QELPRT_E_INTERNAL, "the INI parser's line buffer is too small");
        std::size_t end = text_.find('\n', position_);
        if (end == std::string_view::npos) end = text_.size();
        std::string_view line = text_.substr(position_, end - position_);
        position_ = end + 1;
        if (firstLine_ && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);

        const std::string out = Translate(line, static_cast<std::size_t>(size));
        firstLine_ = false;
        std::memcpy(buffer, out.data(), out.size());
        buffer[out.size()] = '\0';
        return buffer;
    }

    // What inih gets for one line: the line without leading blanks when inih reads it as we
    // would, a stand-in otherwise, "" for what is to be skipped.
    std::string Translate(std::string_view line, std::size_t bufferSize) {
        if (line.find('\0') != std::string_view::npos) return {};  // not text: skipped
        line = TrimLeft(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') return {};
        if (line.front() == '[') {
            const std::string_view rest = line.substr(1);
            const std::size_t close = ScanTo(rest, "]");
            if (close == rest.size() || rest[close] != ']') return {};  // malformed: skipped
            return "[" + StandIn(OpenSection(Trim(rest.substr(0, close)))) + "]";
        }
        const std::optional<KeyLine> split = SplitKeyLine(line);
        if (!split) return {};
        // inih would split at the same '=', and its BOM check on the first line cannot apply.
        const bool inihAgrees = ScanTo(line, "=:") == ScanTo(line, "=") &&
                                line.size() < bufferSize && line.front() != kStandIn &&
                                !(firstLine_ && static_cast<unsigned char>(line.front()) == 0xEF);
        if (inihAgrees) return std::string(line);
        keyLines_.push_back(*split);
        return StandIn(keyLines_.size() - 1) + "=";
    }

    static std::string StandIn(std::size_t index) { return kStandIn + std::to_string(index); }

    static std::optional<std::size_t> StandInIndex(std::string_view text) {
        if (text.size() < 2 || text.front() != kStandIn) return std::nullopt;
        std::size_t index = 0;
        const char* last = text.data() + text.size();
        const auto [end, ec] = std::from_chars(text.data() + 1, last, index);
        if (ec != std::errc{} || end != last) return std::nullopt;
        return index;
    }

    // A later section of a name already seen is ignored, as Windows only finds the first.
    std::size_t OpenSection(std::string_view name) {
        auto [it, inserted] = byName_.try_emplace(FoldName(name));
        sections_.push_back(inserted ? &it->second : nullptr);
        return sections_.size() - 1;
    }

    void Store(std::string_view section, std::string_view name, std::string_view value) {
        // inih reports "" before the first header and our stand-ins after it.
        std::size_t sectionIndex = 0;
        if (!section.empty()) {
            const std::optional<std::size_t> index = StandInIndex(section);
            if (!index || *index >= sections_.size()) return;
            sectionIndex = *index;
        }
        KeyMap* keys = sections_[sectionIndex];
        if (keys == nullptr) return;
        if (!name.empty() && name.front() == kStandIn) {
            const std::optional<std::size_t> index = StandInIndex(name);
            if (!index || *index >= keyLines_.size()) return;
            name = keyLines_[*index].name;
            value = keyLines_[*index].value;
        }
        keys->try_emplace(FoldName(name), Unquote(value));
    }

    std::string_view text_;
    std::size_t position_ = 0;
    bool firstLine_ = true;
    SectionMap& byName_;
    std::vector<KeyMap*> sections_;  // by header index; null for a repeated section
    std::vector<KeyLine> keyLines_;  // views into text_, by stand-in index
    std::exception_ptr failure_;
};

std::optional<std::int32_t> ParseInt32(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint32_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    const std::uint32_t limit =
        negative ? std::uint32_t{1} << 31 : std::uint32_t{std::numeric_limits<std::int32_t>::max()};
    if (magnitude > limit) return std::nullopt;
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude) : magnitude);
}

}  // namespace

IniFile::IniFile(const std::string& path) : entries_(std::make_unique<Entries>()) {
    const std::optional<std::string> file = ReadSettingsFile(path);
    if (!file) return;
    const std::string text = SettingsTextInGbk(*file);
    LineFeeder feeder(text, entries_->sections);
    const int rc = ini_parse_stream(&LineFeeder::Read, &feeder, &LineFeeder::Handle, &feeder);
    feeder.RethrowFailure();
    if (rc == -2) throw QelError(QELPRT_E_MEMORY, "out of memory reading settings file " + path);
    // rc > 0 names the first malformed line; such lines are skipped and the rest is kept.
}

IniFile::~IniFile() = default;

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t fallback) const {
    const auto sectionIt = entries_->sections.find(FoldName(section));
    if (sectionIt == entries_->sections.end()) return fallback;
    const auto keyIt = sectionIt->second.find(FoldName(key));
    if (keyIt == sectionIt->second.end()) return fallback;
    return ParseInt32(keyIt->second).value_or(fallback);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    const auto sectionIt = entries_->sections.find(FoldName(section));
    if (sectionIt == entries_->sections.end()) return std::string(fallback);
    const auto keyIt = sectionIt->second.find(FoldName(key));
    if (keyIt == sectionIt->second.end()) return std::string(fallback);
    return keyIt->second;
}

}  // namespace qelprt

/*
 * Finds a named section in an ELF image and returns its text, reading through a ByteSource backed
 * by memory or a file. ReadElfSectionText checks the identification bytes, the rest of the header
 * and the bounds of the section table, then loads the entry of the name table and walks the
 * sections comparing names. Offsets and sizes taken from the image are checked against its size
 * before they are used to read. An inconsistency or a failed read gives an empty string, not an
 * exception.
 */
#include "config/ElfSection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace qelprt::config {
namespace {

// [offset, offset + length) inside [0, size), written so that nothing can wrap.
bool InRange(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

// Fields are decoded byte by byte: the image is little-endian whatever the host is.
std::uint64_t Le(const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    // Starting at the last byte leaves the first in the low bits: 34 12 gives 0x12, then 0x1234.
    // More than 8 bytes would not fit.
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

constexpr unsigned char kClass32 = 1;
constexpr unsigned char kClass64 = 2;
constexpr unsigned char kDataLittleEndian = 1;
constexpr unsigned kVersionCurrent = 1;
constexpr std::uint64_t kShnLoReserve = 0xff00;
constexpr std::uint64_t kShnXIndex = 0xffff;
constexpr std::uint32_t kShtNull = 0;
constexpr std::uint32_t kShtStrTab = 3;
constexpr std::uint32_t kShtNoBits = 8;

// The section header fields the search needs, widened so that ELF32 and ELF64 entries look the
// same to it.
struct Section {
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
};

// Decodes entries of the section table, stepping by the entry size the header states, which may
// exceed the bytes decoded. It keeps a reference to the image, which must outlive it.
class ElfReader {
public:
    ElfReader(const ByteSource& image, bool is64, std::uint64_t tableOffset,
              std::uint64_t entrySize)
        : image_(image), is64_(is64), tableOffset_(tableOffset), entrySize_(entrySize) {}

    // The caller has checked that entry `index` lies inside the image.
    bool ReadSection(std::uint64_t index, Section& out) const {
        unsigned char raw[64];
        // An ELF64 entry has 64 bytes, an ELF32 one 40. Name and type sit at the same offsets in
        // both; the later fields do not.
        const std::size_t size = is64_ ? 64 : 40;
        if (!image_.Read(tableOffset_ + index * entrySize_, raw, size)) return false;
        out.name = static_cast<std::uint32_t>(Le(raw, 4));
        out.type = static_cast<std::uint32_t>(Le(raw + 4, 4));
        if (is64_) {
            out.offset = Le(raw + 24, 8);
            out.size = Le(raw + 32, 8);
            out.link = static_cast<std::uint32_t>(Le(raw + 40, 4));
        } else {
            out.offset = Le(raw + 16, 4);
            out.size = Le(raw + 20, 4);
            out.link = static_cast<std::uint32_t>(Le(raw + 24, 4));
        }
        return true;
    }

private:
    const ByteSource& image_;
    bool is64_;
    std::uint64_t tableOffset_;
    std::uint64_t entrySize_;
};

// Whether the string table holds `wanted` followed by its NUL at `nameOffset`. `buffer` is
// reused between calls so the search allocates once.
bool NameIs(const ByteSource& image, const Section& strtab, std::uint32_t nameOffset,
            std::string_view wanted, std::string& buffer) {
    const std::uint64_t needed = static_cast<std::uint64_t>(wanted.size()) + 1;
    // Checked against the table's own size, so that a name cannot run on into whatever follows the
    // table in the file.
    if (!InRange(nameOffset, needed, strtab.size)) return false;
    buffer.resize(wanted.size() + 1);
    if (!image.Read(strtab.offset + nameOffset, buffer.data(), buffer.size())) return false;
    // Without the NUL test, ".text" would also match the start of ".text.hot".
    return buffer.back() == '\0' && std::string_view(buffer.data(), wanted.size()) == wanted;
}

}  // namespace

bool MemoryByteSource::Read(std::uint64_t offset, void* out, std::size_t length) const {
    if (!InRange(offset, length, size_)) return false;
    // memcpy must not be given a null pointer even for zero bytes, and an empty source may hold
    // one.
    if (length != 0) std::memcpy(out, data_ + offset, length);
    return true;
}

FileByteSource::FileByteSource(const char* path) {
    if (path == nullptr || *path == '\0') return;
    // O_NONBLOCK: a FIFO must not hang the caller before fstat tells us what it is.
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return;
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd_);
        // Back to -1 so that the destructor does not close the same descriptor number again; size_
        // is still 0, as for a path that did not open.
        fd_ = -1;
        return;
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
}

FileByteSource::~FileByteSource() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileByteSource::Read(std::uint64_t offset, void* out, std::size_t length) const {
    if (fd_ < 0 || !InRange(offset, length, size_)) return false;
    constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    auto* dest = static_cast<unsigned char*>(out);
    while (length > 0) {
        // Past this limit the cast to off_t could not hold the offset.
        if (offset > kMaxOffset) return false;
        // pread may return fewer bytes than asked, so the loop goes on from where it stopped. It
        // leaves the descriptor's file position alone.
        const ssize_t got = ::pread(fd_, dest, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;  // an error, or the file shrank under us
        const auto n = static_cast<std::size_t>(got);
        dest += n;
        offset += n;
        length -= n;
    }
    return true;
}

std::string ReadElfSectionText(const ByteSource& image, std::string_view sectionName) {
    if (sectionName.empty()) return {};
    const std::uint64_t fileSize = image.Size();

    // Every read below is checked against the size first: the source is never asked for bytes
    // outside the image.
    unsigned char header[64];
    // The first 16 bytes come alone because they tell the class, and the class decides how long
    // the full header is.
    if (fileSize < 16 || !image.Read(0, header, 16)) return {};
    if (header[0] != 0x7f || header[1] != 'E' || header[2] != 'L' || header[3] != 'F') return {};
    if (header[4] != kClass32 && header[4] != kClass64) return {};
    if (header[5] != kDataLittleEndian || header[6] != kVersionCurrent) return {};
    const bool is64 = header[4] == kClass64;
    const std::size_t headerSize = is64 ? 64 : 52;
    if (fileSize < headerSize || !image.Read(0, header, headerSize)) return {};
    if (Le(header + 20, 4) != kVersionCurrent) return {};

    const std::uint64_t tableOffset = is64 ? Le(header + 40, 8) : Le(header + 32, 4);
    const std::uint64_t entrySize = Le(header + (is64 ? 58 : 46), 2);
    std::uint64_t count = Le(header + (is64 ? 60 : 48), 2);
    std::uint64_t strndx = Le(header + (is64 ? 62 : 50), 2);
    if (tableOffset == 0) return {};  // no section table at all
    // A smaller entry would make ReadSection read beyond the entry, and so possibly beyond the
    // range checked for it.
    if (entrySize < (is64 ? 64u : 40u)) return {};
    if (!InRange(tableOffset, entrySize, fileSize)) return {};

    const ElfReader reader(image, is64, tableOffset, entrySize);
    // Past 0xff00 sections the real count and string table index move into section 0.
    if (count == 0 || strndx == kShnXIndex) {
        Section first;
        if (!reader.ReadSection(0, first)) return {};
        // Section 0 carries the count in its size field and the string table index in its link
        // field.
        if (count == 0) count = first.size;
        if (strndx == kShnXIndex) strndx = first.link;
    } else if (strndx >= kShnLoReserve) {
        return {};
    }
    // tableOffset <= fileSize was checked above, so the subtraction cannot wrap.
    if (count == 0 || count > (fileSize - tableOffset) / entrySize) return {};
    // Index 0 is the reserved null entry, so it means that there is no name table.
    if (strndx == 0 || strndx >= count) return {};

    Section strtab;
    if (!reader.ReadSection(strndx, strtab)) return {};
    if (strtab.type != kShtStrTab || !InRange(strtab.offset, strtab.size, fileSize)) return {};

    std::string nameBuffer;
    for (std::uint64_t i = 1; i < count; ++i) {
        Section section;
        if (!reader.ReadSection(i, section)) return {};
        if (!NameIs(image, strtab, section.name, sectionName, nameBuffer)) continue;
        // A NOBITS section occupies no space in the file, so its offset and size describe nothing
        // that could be read. The first section with the name decides; later ones are not tried.
        if (section.type == kShtNull || section.type == kShtNoBits) return {};
        if (!InRange(section.offset, section.size, fileSize)) return {};
        // The minimum is taken in 64 bits before narrowing, so a huge size cannot wrap to a small
        // one where size_t has 32 bits.
        const auto length =
            static_cast<std::size_t>(std::min<std::uint64_t>(section.size, kMaxSectionText));
        std::string text(length, '\0');
        if (!image.Read(section.offset, text.data(), length)) return {};
        // Text without a NUL is kept whole, up to the limit; a NUL in first place gives "".
        if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
        return text;
    }
    return {};
}

}  // namespace qelprt::config

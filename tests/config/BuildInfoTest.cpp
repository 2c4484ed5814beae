/*
 * Checks that a build text is read from a named ELF section, and that damaged or unsuitable input
 * gives an empty text instead. TestElf builds a small image of either class in memory, and the
 * tests then change single fields, cut it short or overwrite bytes. The ConfigElf tests read such
 * images through StrictSource, which also fails a test when the reader asks for bytes beyond the
 * image, even if the returned text is right. The ConfigBuildInfo tests go through GetBuildInfo
 * with paths, and cover special files and the lifetime of the returned text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/ElfSection.h"
#include "host/ConfigLibrary.h"
#include "support/TempDir.h"

namespace {

using qelprt::config::ByteSource;
using qelprt::config::kMaxSectionText;
using qelprt::config::MemoryByteSource;
using qelprt::config::ReadElfSectionText;
using qelprt::test::TempDir;

constexpr const char* kSection = ".qelbuildinfo";

// Writes the lowest bytes of the value in little-endian order over bytes that must already exist.
// 0x1234 with width 2 becomes 34 12; higher bytes that do not fit the width are dropped.
void Put(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// The section header fields whose position or width Set knows for both classes.
enum class Field { Name, Type, Offset, Size, Link };

// A small ELF image: a null section, a decoy whose name only starts like ours, ours, and the
// section name table. The field positions let a test corrupt any of them.
struct TestElf {
    bool is64;
    std::size_t entrySize;
    std::size_t table = 0;
    std::string bytes;

    // The decoy comes before our section, so a reader that compared only the start of a name would
    // return "wrong".
    static constexpr std::size_t kDecoy = 1, kOurs = 2, kNames = 3, kCount = 4;

    // An override of 0 selects the standard entry size of the class. A larger one leaves padding
    // after each entry, and the header records the size actually used.
    TestElf(bool is64Class, const std::string& content, std::size_t entrySizeOverride = 0)
        : is64(is64Class), entrySize(entrySizeOverride ? entrySizeOverride : (is64 ? 64 : 40)) {
        const std::size_t headerSize = is64 ? 64 : 52;
        bytes.assign(headerSize, '\0');
        // The octal escape stops after three digits. A hexadecimal one would take the E as a
        // further digit.
        bytes.replace(0, 4, "\177ELF");
        bytes[4] = is64 ? 2 : 1;  // class
        bytes[5] = 1;             // little-endian
        bytes[6] = 1;             // version
        Put(bytes, 16, 2, 2);     // executable
        Put(bytes, 18, is64 ? 62 : 3, 2);
        Put(bytes, 20, 1, 4);
        Put(bytes, is64 ? 52 : 40, headerSize, 2);

        // The explicit length keeps the embedded NULs. The names start at 1 (.shstrtab), 11 (the
        // decoy) and 26 (ours), and the SetSection calls below use these offsets, so changing a
        // name means changing them too.
        const std::string names =
            std::string("\0.shstrtab\0.qelbuildinfox\0", 26) + kSection + std::string(1, '\0');
        const std::size_t decoyAt = Append("wrong");
        const std::size_t oursAt = Append(content);
        const std::size_t namesAt = Append(names);
        while (bytes.size() % 8 != 0) bytes += '\0';
        // The section table is the last thing in the image, on an 8-byte boundary. Cutting off
        // even one byte therefore damages the table, which the truncation test relies on.
        table = bytes.size();
        bytes.append(kCount * entrySize, '\0');

        Put(bytes, ShoffAt(), table, is64 ? 8 : 4);
        Put(bytes, ShentsizeAt(), entrySize, 2);
        Put(bytes, ShnumAt(), kCount, 2);
        Put(bytes, ShstrndxAt(), kNames, 2);
        // Type 1 is program data and type 3 a string table. The size 5 is the length of "wrong".
        SetSection(kDecoy, 11, 1, decoyAt, 5);
        SetSection(kOurs, 26, 1, oursAt, content.size());
        SetSection(kNames, 1, 3, namesAt, names.size());
    }

    // Returns the file offset at which the data starts, for use in a section header.
    std::size_t Append(const std::string& data) {
        const std::size_t at = bytes.size();
        bytes += data;
        return at;
    }
    // Fields not set here keep the zeros the table was filled with.
    void SetSection(std::size_t index, std::uint64_t name, std::uint64_t type, std::uint64_t offset,
                    std::uint64_t size) {
        Set(index, Field::Name, name);
        Set(index, Field::Type, type);
        Set(index, Field::Offset, offset);
        Set(index, Field::Size, size);
    }
    // Finds the entry by the actual entry size, then the field by class. In a standard 64-bit
    // image the offset of section 2 lies at table + 2 * 64 + 24; in a 32-bit one at table + 2 * 40
    // + 16. Name, type and link take 4 bytes in both classes.
    void Set(std::size_t index, Field field, std::uint64_t value) {
        const std::size_t base = table + index * entrySize;
        const int wide = is64 ? 8 : 4;
        switch (field) {
            case Field::Name:
                return Put(bytes, base, value, 4);
            case Field::Type:
                return Put(bytes, base + 4, value, 4);
            case Field::Offset:
                return Put(bytes, base + (is64 ? 24 : 16), value, wide);
            case Field::Size:
                return Put(bytes, base + (is64 ? 32 : 20), value, wide);
            case Field::Link:
                return Put(bytes, base + (is64 ? 40 : 24), value, 4);
        }
    }
    std::size_t ShoffAt() const { return is64 ? 40 : 32; }
    std::size_t ShentsizeAt() const { return is64 ? 58 : 46; }
    std::size_t ShnumAt() const { return is64 ? 60 : 48; }
    std::size_t ShstrndxAt() const { return is64 ? 62 : 50; }
    // The largest value an offset or size field of this class can hold. Adding a little to it
    // wraps around, which the wrap cases use.
    std::uint64_t Max() const { return is64 ? UINT64_MAX : UINT32_MAX; }
};

// Fails the test on any request for bytes outside the image, not only on those it refuses.
class StrictSource final : public ByteSource {
public:
    explicit StrictSource(const std::string& bytes) : memory_(bytes), size_(bytes.size()) {}
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, void* out, std::size_t length) const override {
        // Subtracting after the first test avoids a sum that could wrap. With 100 bytes, a read of
        // 20 at 90 is refused because 20 > 10, and a read of 0 bytes at 100 is allowed.
        if (offset > size_ || length > size_ - offset) {
            ADD_FAILURE() << "read of " << length << " bytes at " << offset << " in an image of "
                          << size_;
            return false;
        }
        return memory_.Read(offset, out, length);
    }

private:
    MemoryByteSource memory_;
    std::uint64_t size_;
};

std::string Read(const std::string& bytes) {
    return ReadElfSectionText(StrictSource(bytes), kSection);
}

const std::string kText = "0.1.0 2024-05-06";

TEST(ConfigElf, ReadsTheSectionOfBothClasses) {
    for (bool is64 : {false, true}) {
        SCOPED_TRACE(is64 ? "ELF64" : "ELF32");
        // The text ends at the first NUL or at the end of the section, whichever comes first, so
        // the variants with a NUL, without one and with a tail give the same result.
        EXPECT_EQ(Read(TestElf(is64, kText + '\0').bytes), kText);
        EXPECT_EQ(Read(TestElf(is64, kText).bytes), kText);  // no NUL at all
        EXPECT_EQ(Read(TestElf(is64, kText + '\0' + "tail").bytes), kText);
        EXPECT_EQ(Read(TestElf(is64, "").bytes), "");
        // A longer text is cut to the limit, not refused.
        EXPECT_EQ(Read(TestElf(is64, std::string(400, 'v')).bytes),
                  std::string(kMaxSectionText, 'v'));
        // The reader has to step by the entry size in the header; stepping by the standard size
        // would land inside the padding.
        EXPECT_EQ(Read(TestElf(is64, kText, is64 ? 72 : 48).bytes), kText);  // padded entries
        // The asked name is a mere beginning of two names in the image, so only an exact
        // comparison gives nothing here.
        EXPECT_EQ(ReadElfSectionText(StrictSource(TestElf(is64, kText).bytes), ".qelbuild"), "");
    }
}

// Past 0xff00 sections the count and the name table index live in section 0.
TEST(ConfigElf, ReadsCountsKeptInSectionZero) {
    for (bool is64 : {false, true}) {
        SCOPED_TRACE(is64 ? "ELF64" : "ELF32");
        TestElf elf(is64, kText);
        // A count of 0 sends the reader to the size field of section 0, and the index 0xffff to
        // its link field. The image still has four sections, so the same text must come back.
        Put(elf.bytes, elf.ShnumAt(), 0, 2);
        Put(elf.bytes, elf.ShstrndxAt(), 0xffff, 2);
        elf.Set(0, Field::Size, TestElf::kCount);
        elf.Set(0, Field::Link, TestElf::kNames);
        EXPECT_EQ(Read(elf.bytes), kText);

        TestElf huge = elf;
        // A count this large times the entry size overflows, so the reader must not trust the
        // product.
        huge.Set(0, Field::Size, huge.Max());
        EXPECT_EQ(Read(huge.bytes), "");
        TestElf badLink = elf;
        badLink.Set(0, Field::Link, 0xffffffff);
        EXPECT_EQ(Read(badLink.bytes), "");
    }
}

TEST(ConfigElf, CorruptImagesGiveNothing) {
    struct Case {
        // Names the damage in the trace when a case fails.
        const char* what;
        std::function<void(TestElf&)> corrupt;
    };
    // Each entry damages one aspect of an otherwise readable image. The name table cut to 26 + 13
    // = 39 bytes keeps all of our name but not its NUL at offset 39. Type 8 marks a section that
    // takes no space in the file, so its offset and size describe no bytes to read.
    const Case cases[] = {
        {"bad magic", [](TestElf& e) { e.bytes[1] = 'e'; }},
        {"unknown class", [](TestElf& e) { e.bytes[4] = 3; }},
        {"big-endian", [](TestElf& e) { e.bytes[5] = 2; }},
        {"unknown version", [](TestElf& e) { e.bytes[6] = 0; }},
        {"unknown header version", [](TestElf& e) { Put(e.bytes, 20, 2, 4); }},
        {"no section table", [](TestElf& e) { Put(e.bytes, e.ShoffAt(), 0, e.is64 ? 8 : 4); }},
        {"table past the end",
         [](TestElf& e) { Put(e.bytes, e.ShoffAt(), e.bytes.size() + 1, e.is64 ? 8 : 4); }},
        {"table offset wraps",
         [](TestElf& e) { Put(e.bytes, e.ShoffAt(), e.Max() - 7, e.is64 ? 8 : 4); }},
        {"too many sections", [](TestElf& e) { Put(e.bytes, e.ShnumAt(), 0xfeff, 2); }},
        {"entries too small", [](TestElf& e) { Put(e.bytes, e.ShentsizeAt(), 20, 2); }},
        {"entries too small at the end",
         [](TestElf& e) {
             // Four entries of 20 bytes are 80 bytes, and the table is moved to end exactly with
             // the image. The table then fits, so the entry size itself has to be the reason for
             // refusing it.
             Put(e.bytes, e.ShentsizeAt(), 20, 2);
             Put(e.bytes, e.ShoffAt(), e.bytes.size() - TestElf::kCount * 20, e.is64 ? 8 : 4);
         }},
        {"huge entries", [](TestElf& e) { Put(e.bytes, e.ShentsizeAt(), 0xffff, 2); }},
        {"name table index out of range",
         [](TestElf& e) { Put(e.bytes, e.ShstrndxAt(), TestElf::kCount, 2); }},
        {"name table index 0", [](TestElf& e) { Put(e.bytes, e.ShstrndxAt(), 0, 2); }},
        {"name table index reserved", [](TestElf& e) { Put(e.bytes, e.ShstrndxAt(), 0xff00, 2); }},
        {"name table of the wrong type",
         [](TestElf& e) { e.Set(TestElf::kNames, Field::Type, 1); }},
        {"name table past the end",
         [](TestElf& e) { e.Set(TestElf::kNames, Field::Offset, e.bytes.size()); }},
        {"name table size huge", [](TestElf& e) { e.Set(TestElf::kNames, Field::Size, e.Max()); }},
        {"name table offset wraps",
         [](TestElf& e) { e.Set(TestElf::kNames, Field::Offset, e.Max() - 2); }},
        {"name table cut before our name's NUL",
         [](TestElf& e) { e.Set(TestElf::kNames, Field::Size, 26 + 13); }},
        {"name offset out of range",
         [](TestElf& e) { e.Set(TestElf::kOurs, Field::Name, 0xffffffff); }},
        {"section past the end",
         [](TestElf& e) { e.Set(TestElf::kOurs, Field::Offset, e.bytes.size() + 1); }},
        {"section size huge", [](TestElf& e) { e.Set(TestElf::kOurs, Field::Size, e.Max()); }},
        {"section offset wraps",
         [](TestElf& e) { e.Set(TestElf::kOurs, Field::Offset, e.Max() - 3); }},
        {"section without file data", [](TestElf& e) { e.Set(TestElf::kOurs, Field::Type, 8); }},
        {"null section", [](TestElf& e) { e.Set(TestElf::kOurs, Field::Type, 0); }},
    };
    for (bool is64 : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(is64 ? "ELF64: " : "ELF32: ") + c.what);
            TestElf elf(is64, kText + '\0');
            // Proves the image readable before the damage, so the empty result afterwards comes
            // from the damage and not from a mistake in TestElf.
            ASSERT_EQ(Read(elf.bytes), kText);
            c.corrupt(elf);
            EXPECT_EQ(Read(elf.bytes), "");
        }
    }
}

TEST(ConfigElf, TruncatedImagesGiveNothing) {
    for (bool is64 : {false, true}) {
        const std::string full = TestElf(is64, kText).bytes;
        // Starts at 0, so the empty image and every partial header are covered as well.
        for (std::size_t size = 0; size < full.size(); ++size) {
            SCOPED_TRACE(std::string(is64 ? "ELF64" : "ELF32") + " cut to " + std::to_string(size));
            EXPECT_EQ(Read(full.substr(0, size)), "");
        }
    }
}

// Any single damaged byte must not make the reader ask for bytes outside the image.
TEST(ConfigElf, DamagedBytesStayInsideTheImage) {
    for (bool is64 : {false, true}) {
        const std::string full = TestElf(is64, kText).bytes;
        for (std::size_t at = 0; at < full.size(); ++at) {
            for (unsigned char value : {0x00, 0x01, 0x7f, 0x80, 0xfe, 0xff}) {
                std::string damaged = full;
                damaged[at] = static_cast<char>(value);
                // Some damage leaves the image readable, for instance a changed byte of the text,
                // so just the length is checked here. The bounds themselves are checked by
                // StrictSource during the read.
                EXPECT_LE(Read(damaged).size(), kMaxSectionText) << "byte " << at;
            }
        }
    }
}

TEST(ConfigBuildInfo, ReadsOurOwnProgram) {
    // The running test program must itself carry the section, with the text the build passes in as
    // QEL_EXPECTED_BUILD_INFO.
    EXPECT_EQ(std::string(GetBuildInfo("/proc/self/exe")), QEL_EXPECTED_BUILD_INFO);
}

TEST(ConfigBuildInfo, ReadsAnImageFromAFile) {
    const TempDir dir;
    for (bool is64 : {false, true}) {
        SCOPED_TRACE(is64 ? "ELF64" : "ELF32");
        const std::string path = dir.Write("image", TestElf(is64, kText + '\0').bytes).string();
        EXPECT_EQ(std::string(GetBuildInfo(path.c_str())), kText);
    }
}

TEST(ConfigBuildInfo, GivesNothingForFilesWithoutIt) {
    const TempDir dir;
    const std::string text = dir.Write("notes.txt", "not an ELF file\n").string();
    // 70 bytes hold the whole 64-byte header, the decoy's 5 bytes and one byte of our text, so the
    // header looks right but its section table lies past the end.
    const std::string cut = dir.Write("cut", TestElf(true, kText).bytes.substr(0, 70)).string();
    const std::string fifo = (dir.path() / "fifo").string();
    // The FIFO has no writer, so a plain blocking open for reading would hang the test. /dev/zero
    // in the list below has no end, so reading it whole would not finish either.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path :
         {std::string("/bin/sh"), text, cut, fifo, dir.path().string(), std::string("/dev/zero"),
          (dir.path() / "absent").string(), std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_STREQ(GetBuildInfo(path.c_str()), "");
    }
    EXPECT_STREQ(GetBuildInfo(nullptr), "");
}

TEST(ConfigBuildInfo, EachCallReplacesTheThreadsText) {
    const char* first = GetBuildInfo("/proc/self/exe");
    // Copied at once, because the next call on this thread replaces the text behind the pointer.
    const std::string copy = first;
    EXPECT_FALSE(copy.empty());
    EXPECT_STREQ(GetBuildInfo("/bin/sh"), "");
    // An empty result in between must not stick: the full text comes back.
    EXPECT_STREQ(GetBuildInfo("/proc/self/exe"), copy.c_str());
}

}  // namespace

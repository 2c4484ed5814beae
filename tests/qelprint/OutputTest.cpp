// Output types, private folders and moving what the library wrote to the user's file name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "Output.h"
#include "core/Errors.h"
#include "ecg/Helpers.h"
#include "support/TempDir.h"

namespace qelprint {
using namespace qelecg;
namespace {

namespace fs = std::filesystem;

TEST(Output, TheFileEndingPicksThePrintModel) {
    const struct {
        const char* file;
        int model;
        bool pages;
    } known[] = {{"r.pdf", 1, false},
                 {"dir.x/R.PDF", 1, false},
                 {"r.png", 2, true},
                 {"r.Svg", 3, true},
                 {"t.jsonl", 4, false}};
    for (const auto& k : known) {
        auto type = OutputTypeOfFile(k.file);
        ASSERT_TRUE(type) << k.file;
        EXPECT_EQ(type->printModel, k.model) << k.file;
        EXPECT_EQ(type->pages, k.pages) << k.file;
    }
    for (const char* other : {"r.txt", "report", "r.", ".pdf", "r.pdf.gz", "r.json"})
        EXPECT_FALSE(OutputTypeOfFile(other)) << other;
    EXPECT_EQ(OutputTypeNamed("JSONL")->printModel, 4);
    EXPECT_FALSE(OutputTypeNamed("ps"));
}

TEST(Output, PageFilesAreNumberedBeforeTheEndingOrWhereThePatternSays) {
    EXPECT_EQ(PageFile("out/r.png", 1), fs::path("out/r-001.png"));
    EXPECT_EQ(PageFile("r.svg", 12), fs::path("r-012.svg"));
    EXPECT_EQ(PageFile("out/p{page}x.png", 3), fs::path("out/p003x.png"));
    EXPECT_EQ(PageFile("a.b/r", 2), fs::path("a.b/r-002"));
}

TEST(Output, PrivateFoldersGoUnlessKept) {
    qelprt::test::TempDir dir;
    fs::path gone, kept;
    {
        PrivateFolder a(dir.path() / "new", "a-"), b(dir.path(), "b-");
        gone = a.path();
        kept = b.path();
        test::WriteBytes(gone / "f", "x");
        EXPECT_TRUE(fs::is_directory(gone));
        EXPECT_NE(a.path(), b.path());
        EXPECT_EQ((fs::status(gone).permissions() & fs::perms::all), fs::perms::owner_all);
        b.Keep();
    }
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::is_directory(kept));
    EXPECT_THROW(PrivateFolder("/proc/no/such", "x-"), OutputError);
}

TEST(Output, FilesInListsVisibleFilesInNameOrder) {
    qelprt::test::TempDir dir;
    for (const char* name : {"page-002-u.png", ".qelprt-abc", "page-001-u.png", "page-010-u.png"})
        test::WriteBytes(dir.path() / name, name);
    fs::create_directory(dir.path() / "sub");
    const auto files = FilesIn(dir.path());
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].filename(), "page-001-u.png");
    EXPECT_EQ(files[1].filename(), "page-002-u.png");
    EXPECT_EQ(files[2].filename(), "page-010-u.png");
    EXPECT_EQ(PatternIn("/x", *OutputTypeNamed("png")), "/x/page-{page}-{unique}.{ext}");
    EXPECT_EQ(PatternIn("/x", *OutputTypeNamed("pdf")), "/x/report-{unique}.{ext}");
    EXPECT_EQ(PatternIn("/x", *OutputTypeNamed("pdf"), "A0001"), "/x/A0001-{unique}.{ext}");
    EXPECT_EQ(PatternIn("/x", *OutputTypeNamed("svg"), "a {b}/c"),
              "/x/a__b__c-page-{page}-{unique}.{ext}");
}

TEST(Output, PlacingMovesReplacesAndMakesFolders) {
    qelprt::test::TempDir dir;
    const fs::path from = dir.path() / "from";
    fs::create_directory(from);
    test::WriteBytes(from / "1", "page one");
    test::WriteBytes(from / "2", "page two");
    test::WriteBytes(dir.path() / "r-002.png", "old");
    const auto placed =
        PlaceOutput({from / "1", from / "2"}, dir.path() / "r.png", *OutputTypeNamed("png"));
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(test::ReadFile(dir.path() / "r-001.png"), "page one");
    EXPECT_EQ(test::ReadFile(dir.path() / "r-002.png"), "page two");
    EXPECT_TRUE(FilesIn(from).empty()) << "moved, not copied";

    test::WriteBytes(from / "doc", "%PDF");
    PlaceOutput({from / "doc"}, dir.path() / "new" / "deeper" / "r.pdf", *OutputTypeNamed("pdf"));
    EXPECT_EQ(test::ReadFile(dir.path() / "new" / "deeper" / "r.pdf"), "%PDF");

    EXPECT_THROW(PlaceOutput({}, dir.path() / "r.pdf", *OutputTypeNamed("pdf")), OutputError);
    test::WriteBytes(from / "a", "a");
    test::WriteBytes(from / "b", "b");
    EXPECT_THROW(
        PlaceOutput({from / "a", from / "b"}, dir.path() / "r.pdf", *OutputTypeNamed("pdf")),
        OutputError);
    fs::create_directory(dir.path() / "taken.pdf");
    EXPECT_THROW(PlaceOutput({from / "a"}, dir.path() / "taken.pdf", *OutputTypeNamed("pdf")),
                 OutputError);
    EXPECT_THROW(MoveFile(from / "none", dir.path() / "x"), OutputError);
}

TEST(Output, MovingAcrossFileSystemsCopiesSyncsAndRenames) {
    qelprt::test::TempDir dir;
    struct stat a {
    }, b{};
    if (::stat(dir.path().c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "needs /dev/shm on another file system than " << dir.path();
    PrivateFolder other("/dev/shm", "qelprint-test-");
    const std::string content(300000, 'z');
    test::WriteBytes(other.path() / "doc", content);
    MoveFile(other.path() / "doc", dir.path() / "doc.pdf");
    EXPECT_EQ(test::ReadFile(dir.path() / "doc.pdf"), content);
    EXPECT_FALSE(fs::exists(other.path() / "doc"));
    EXPECT_EQ(FilesIn(dir.path()).size(), 1u) << "no temporary file left";
}

// The user's umask, set for the life of the object.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

class Umasks : public ::testing::TestWithParam<mode_t> {};

// A report gets the mode any file the user writes gets, whether it is renamed into place on the
// temporary folder's file system or copied to another.
TEST_P(Umasks, AreHonouredOnTheSameAndAcrossFileSystems) {
    qelprt::test::TempDir dir;
    struct stat a {
    }, b{};
    const bool otherFileSystem =
        ::stat(dir.path().c_str(), &a) == 0 && ::stat("/dev/shm", &b) == 0 && a.st_dev != b.st_dev;
    PrivateFolder same(dir.path(), "produced-");
    std::optional<PrivateFolder> other;
    if (otherFileSystem) other.emplace("/dev/shm", "qelprint-test-");
    const ScopedUmask mask(GetParam());
    const mode_t expected = 0666 & ~GetParam();
    for (const fs::path& folder : {same.path(), other ? other->path() : same.path()}) {
        // As the library makes its files: mode 0666 less the umask.
        test::WriteBytes(folder / "doc", "report");
        const fs::path to = dir.path() / ("from-" + folder.filename().string() + ".pdf");
        MoveFile(folder / "doc", to);
        struct stat placed {};
        ASSERT_EQ(::stat(to.c_str(), &placed), 0);
        EXPECT_EQ(placed.st_mode & 07777, expected)
            << std::oct << "umask " << GetParam() << ", from " << folder;
    }
    if (!otherFileSystem) GTEST_SKIP() << "no /dev/shm on another file system: only the rename";
}

INSTANTIATE_TEST_SUITE_P(Output, Umasks, ::testing::Values(077, 027, 022, 002, 0));

TEST(Output, ScopedEnvironmentRestores) {
    ::setenv("QELPRINT_TEST_VARIABLE", "before", 1);
    {
        ScopedEnvironment e("QELPRINT_TEST_VARIABLE", "during");
        EXPECT_STREQ(::getenv("QELPRINT_TEST_VARIABLE"), "during");
    }
    EXPECT_STREQ(::getenv("QELPRINT_TEST_VARIABLE"), "before");
    ::unsetenv("QELPRINT_TEST_VARIABLE");
    { ScopedEnvironment e("QELPRINT_TEST_VARIABLE", "x"); }
    EXPECT_EQ(::getenv("QELPRINT_TEST_VARIABLE"), nullptr);
}

}  // namespace
}  // namespace qelprint

// Output types, private folders and moving what the library wrote to the user's file name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Output.h"
#include "core/Descriptor.h"
#include "core/Errors.h"
#include "ecg/Helpers.h"
#include "support/TempDir.h"

namespace qelprint {
using namespace qelecg;
namespace {

namespace fs = std::filesystem;

// The last ending of the file name decides, in upper or lower case. A dot in a folder name does
// not count ("dir.x/R.PDF" is model 1), "r.pdf.gz" fails because its ending is gz, and ".pdf" is a
// hidden file without an ending, as std::filesystem sees it too.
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
        // ASSERT, not EXPECT: the next lines read through the optional, so an empty one has to end
        // the test here.
        auto type = OutputTypeOfFile(k.file);
        ASSERT_TRUE(type) << k.file;
        EXPECT_EQ(type->printModel, k.model) << k.file;
        EXPECT_EQ(type->pages, k.pages) << k.file;
    }
    for (const char* other : {"r.txt", "report", "r.", ".pdf", "r.pdf.gz", "r.json"})
        EXPECT_FALSE(OutputTypeOfFile(other)) << other;
    // Looked up by name, the type is written without the dot, again in any case.
    EXPECT_EQ(OutputTypeNamed("JSONL")->printModel, 4);
    EXPECT_FALSE(OutputTypeNamed("ps"));
}

// Pages are padded with zeros to three digits, so 1 gives 001 and 12 gives 012. Without a {page}
// in the name, a dash and the number go in front of the ending; with one, the number takes its
// place and no dash is added.
TEST(Output, PageFilesAreNumberedBeforeTheEndingOrWhereThePatternSays) {
    EXPECT_EQ(PageFile("out/r.png", 1), fs::path("out/r-001.png"));
    EXPECT_EQ(PageFile("r.svg", 12), fs::path("r-012.svg"));
    EXPECT_EQ(PageFile("out/p{page}x.png", 3), fs::path("out/p003x.png"));
    // The dot belongs to the folder, so the file has no ending and the number goes last.
    EXPECT_EQ(PageFile("a.b/r", 2), fs::path("a.b/r-002"));
}

TEST(Output, PrivateFoldersGoUnlessKept) {
    qelprt::test::TempDir dir;
    fs::path gone, kept;
    {
        // The parent of the first folder does not exist yet and has to be made along with it; the
        // parent of the second does.
        PrivateFolder a(dir.path() / "new", "a-"), b(dir.path(), "b-");
        gone = a.path();
        kept = b.path();
        // With a file inside, removing the folder works only if its content is removed too.
        test::WriteBytes(gone / "f", "x");
        EXPECT_TRUE(fs::is_directory(gone));
        EXPECT_NE(a.path(), b.path());
        // Masking with perms::all leaves just the read, write and execute bits, which must be
        // 0700: nobody but the owner gets in.
        EXPECT_EQ((fs::status(gone).permissions() & fs::perms::all), fs::perms::owner_all);
        b.Keep();
    }
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::is_directory(kept));
    // /proc takes no new folders, not even from root, so this failure does not depend on who runs
    // the test.
    EXPECT_THROW(PrivateFolder("/proc/no/such", "x-"), OutputError);
}

TEST(Output, FilesInListsVisibleFilesInNameOrder) {
    qelprt::test::TempDir dir;
    // Written out of order, so that the sorted result cannot come from the order of creation. The
    // hidden file and the folder made below must both be left out.
    for (const char* name : {"page-002-u.png", ".qelprt-abc", "page-001-u.png", "page-010-u.png"})
        test::WriteBytes(dir.path() / name, name);
    fs::create_directory(dir.path() / "sub");
    const auto files = FilesIn(dir.path());
    ASSERT_EQ(files.size(), 3u);
    // Name order is page order only because of the padding: unpadded, page 10 would sort before
    // page 2.
    EXPECT_EQ(files[0].filename(), "page-001-u.png");
    EXPECT_EQ(files[1].filename(), "page-002-u.png");
    EXPECT_EQ(files[2].filename(), "page-010-u.png");
    // The placeholders stay in the result as text. A type with pages gets {page} in its pattern,
    // one without gets a single name, "report" unless the caller gives another.
    EXPECT_EQ(PatternIn("/x", *OutputTypeNamed("png")), "/x/page-{page}-{unique}.{ext}");
    EXPECT_EQ(PatternIn("/x", *OutputTypeNamed("pdf")), "/x/report-{unique}.{ext}");
    EXPECT_EQ(PatternIn("/x", *OutputTypeNamed("pdf"), "A0001"), "/x/A0001-{unique}.{ext}");
    // Characters that would change the pattern's meaning become underscores: a brace could start a
    // placeholder and a slash a folder. In "a {b}/c" the space, both braces and the slash are
    // replaced one for one, which gives a__b__c.
    EXPECT_EQ(PatternIn("/x", *OutputTypeNamed("svg"), "a {b}/c"),
              "/x/a__b__c-page-{page}-{unique}.{ext}");
}

TEST(Output, PlacingMovesAndReplaces) {
    qelprt::test::TempDir dir;
    const fs::path from = dir.path() / "from";
    fs::create_directory(from);
    test::WriteBytes(from / "1", "page one");
    test::WriteBytes(from / "2", "page two");
    // Page 2 of an earlier set is in the way while page 1 is not, so one call has to both create
    // and replace.
    test::WriteBytes(dir.path() / "r-002.png", "old");
    // The position in the list gives the page number: the first file becomes r-001.png, the second
    // r-002.png.
    const auto placed =
        PlaceOutput({from / "1", from / "2"}, dir.path() / "r.png", *OutputTypeNamed("png"));
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(test::ReadFile(dir.path() / "r-001.png"), "page one");
    EXPECT_EQ(test::ReadFile(dir.path() / "r-002.png"), "page two");
    EXPECT_TRUE(FilesIn(from).empty()) << "moved, not copied";

    // No file at all is an error, not an empty success.
    EXPECT_THROW(PlaceOutput({}, dir.path() / "r.pdf", *OutputTypeNamed("pdf")), OutputError);
    test::WriteBytes(from / "a", "a");
    test::WriteBytes(from / "b", "b");
    // A type without pages has one target name, so two files cannot both be placed.
    EXPECT_THROW(
        PlaceOutput({from / "a", from / "b"}, dir.path() / "r.pdf", *OutputTypeNamed("pdf")),
        OutputError);
    // A folder holds the target name, and a file cannot be put in its place.
    fs::create_directory(dir.path() / "taken.pdf");
    EXPECT_THROW(PlaceOutput({from / "a"}, dir.path() / "taken.pdf", *OutputTypeNamed("pdf")),
                 OutputError);
    EXPECT_THROW(MoveFile(from / "none", dir.path() / "x"), OutputError);
}

// One rule for every type: no folder is made for -o (as root that would be anywhere); the error
// names the folder and how to make it, and nothing is left.
TEST(Output, NoTypeMakesAMissingFolder) {
    qelprt::test::TempDir dir;
    // A plain file that is used further down as if it were a folder.
    test::WriteBytes(dir.path() / "file", "in the way");
    for (const char* ext : {"pdf", "png", "svg", "jsonl"}) {
        SCOPED_TRACE(ext);
        const OutputType type = *OutputTypeNamed(ext);
        test::WriteBytes(dir.path() / "produced", "report");
        // Two levels are missing, so the message has to name the whole parent folder, not just the
        // first part that does not exist.
        const fs::path missing = dir.path() / "new" / "deeper" / (std::string("r.") + ext);
        try {
            PlaceOutput({dir.path() / "produced"}, missing, type);
            ADD_FAILURE() << "placed into a missing folder";
        } catch (const OutputError& e) {
            // The complete text is compared because the user is meant to copy the mkdir command
            // from it; the folder appears in it twice.
            EXPECT_EQ(std::string(e.what()),
                      "cannot write " + missing.string() + ": the folder " +
                          missing.parent_path().string() +
                          " does not exist; qelprint makes no folders for -o (mkdir -p " +
                          missing.parent_path().string() + " first)");
        }
        // Looks at the upper of the two missing levels, so a half-made path would be noticed as
        // well.
        EXPECT_FALSE(fs::exists(dir.path() / "new"));
        EXPECT_EQ(test::ReadFile(dir.path() / "produced"), "report") << "nothing lost";
        // Here the parent exists but is a file: existence alone is not enough, it has to be a
        // folder.
        const fs::path underFile = dir.path() / "file" / (std::string("r.") + ext);
        EXPECT_THROW(RequireFolderOf(underFile), OutputError);
    }
    // A bare file name has an empty parent path, which has to count as the current folder and not
    // as a missing one.
    EXPECT_NO_THROW(RequireFolderOf("r.pdf")) << "the current folder";
}

// The output is compared with the recording as files, not as names: through links, other
// spellings and hard links, for a single file and for any earlier page of a set.
TEST(Output, AnOutputThatIsTheRecordingIsRefused) {
    qelprt::test::TempDir dir;
    const fs::path input = dir.path() / "ecg.pdf";  // a recording is read by its content
    test::WriteBytes(input, "the recording");
    fs::create_directory(dir.path() / "sub");
    fs::create_symlink(input, dir.path() / "link.pdf");
    fs::create_hard_link(input, dir.path() / "hard.jsonl");
    // Makes the recording look like page 2 of the set p.png, although p.png itself and page 1 do
    // not exist.
    fs::create_hard_link(input, dir.path() / "p-002.png");
    test::WriteBytes(dir.path() / "other.pdf", "another file");
    // The same "p" is refused as png and accepted as svg, because only pages with the type's own
    // ending belong to its set. In the last case the recording does not exist, so no output can be
    // the same file and the check passes without an error.
    const struct {
        const char* target;
        const char* type;
        fs::path input;
        bool refused;
    } cases[] = {
        {"ecg.pdf", "pdf", input, true},
        {"sub/../ecg.pdf", "pdf", input, true},
        {"ecg.pdf", "pdf", dir.path() / "link.pdf", true},
        {"link.pdf", "pdf", input, true},
        {"hard.jsonl", "jsonl", input, true},
        {"p.png", "png", input, true},
        {"p.svg", "svg", input, false},
        {"other.pdf", "pdf", input, false},
        {"new.pdf", "pdf", input, false},
        {"ecg.pdf", "pdf", dir.path() / "gone.hea", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // The path is not normalised, so "sub/.." reaches the check as written.
        const fs::path target = dir.path() / c.target;
        if (c.refused) {
            try {
                RefuseToReplaceInput(target, *OutputTypeNamed(c.type), c.input);
                ADD_FAILURE() << "not refused";
            } catch (const OutputError& e) {
                // The message names the recording as the caller gave it: in the case where the
                // input is link.pdf, it says link.pdf and not ecg.pdf.
                EXPECT_NE(std::string(e.what()).find("is the recording " + c.input.string() +
                                                     " itself; name another output file"),
                          std::string::npos)
                    << e.what();
            }
        } else {
            EXPECT_NO_THROW(RefuseToReplaceInput(target, *OutputTypeNamed(c.type), c.input));
        }
    }
    EXPECT_EQ(test::ReadFile(input), "the recording");
}

// An output that keeps what is there (DICOM) replaces nothing, also what appears between the
// check and the rename, on one file system and across two; the others replace and can say what.
TEST(Output, KeepingExistingFilesReplacesNothing) {
    qelprt::test::TempDir dir;
    struct stat a {
    }, b{};
    // Different device numbers mean that a rename between the two fails and the move has to copy.
    // The device numbers are compared only after both stat calls have succeeded.
    const bool otherFileSystem =
        ::stat(dir.path().c_str(), &a) == 0 && ::stat("/dev/shm", &b) == 0 && a.st_dev != b.st_dev;
    // Lies inside the target's folder, so moves from here stay on one file system.
    PrivateFolder same(dir.path(), "produced-");
    std::optional<PrivateFolder> other;
    if (otherFileSystem) other.emplace("/dev/shm", "qelprint-test-");
    // A link to nothing: fs::exists follows it and says false, yet the name is taken. The checks
    // have to look at the link itself.
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling.dcm");
    // Without a second file system the first folder is used twice. Each pass writes other.dcm and
    // the report anew, so it does not depend on the pass before.
    for (const fs::path& folder : {same.path(), other ? other->path() : same.path()}) {
        SCOPED_TRACE(folder);
        test::WriteBytes(dir.path() / "other.dcm", "another patient");
        test::WriteBytes(folder / "report", "new report");
        EXPECT_THROW(RefuseExisting(dir.path() / "other.dcm", "why"), OutputError);
        EXPECT_THROW(RefuseExisting(dir.path() / "dangling.dcm", "why"), OutputError);
        EXPECT_NO_THROW(RefuseExisting(dir.path() / "free.dcm", "why"));
        // Made meanwhile, after the check.
        EXPECT_THROW(MoveFile(folder / "report", dir.path() / "other.dcm", Existing::kKeep),
                     OutputError);
        EXPECT_EQ(test::ReadFile(dir.path() / "other.dcm"), "another patient");
        EXPECT_THROW(MoveFile(folder / "report", dir.path() / "dangling.dcm", Existing::kKeep),
                     OutputError);
        // The link must still be a link, neither replaced nor written through to "nowhere".
        EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling.dcm"));
        // Keeping does not hinder a move to a name that is free.
        MoveFile(folder / "report", dir.path() / "free.dcm", Existing::kKeep);
        EXPECT_EQ(test::ReadFile(dir.path() / "free.dcm"), "new report");
        // Frees the name for the next pass; the report has been moved away and is written again
        // for the replacing move.
        fs::remove(dir.path() / "free.dcm");
        test::WriteBytes(folder / "report", "new report");
        EXPECT_EQ(EarlierFiles(dir.path() / "other.pdf", *OutputTypeNamed("pdf")).size(), 0u);
        // Without the third argument an existing file is replaced.
        MoveFile(folder / "report", dir.path() / "other.dcm");
        EXPECT_EQ(test::ReadFile(dir.path() / "other.dcm"), "new report") << "replaced";
        for (const fs::path& f : FilesIn(dir.path()))
            EXPECT_EQ(f.filename().string().find(".qelprint-"), std::string::npos) << f;
    }
    test::WriteBytes(dir.path() / "p-001.png", "1");
    // Pages 2 to 6 are missing, so the earlier set cannot be found by counting up until a page is
    // absent.
    test::WriteBytes(dir.path() / "p-007.png", "7");
    EXPECT_EQ(EarlierFiles(dir.path() / "p.png", *OutputTypeNamed("png")).size(), 2u);
    // For a type without pages the exact target name counts, whatever its ending.
    EXPECT_EQ(EarlierFiles(dir.path() / "other.dcm", *OutputTypeNamed("pdf")),
              std::vector<fs::path>{dir.path() / "other.dcm"});
    // Skipping comes last, so the checks on one file system have already run and the report still
    // shows that the copying half did not.
    if (!otherFileSystem) GTEST_SKIP() << "no /dev/shm on another file system: only the rename";
}

// Folders inside a root, made and opened step by step without following a link: a link
// anywhere below the root is refused, whatever it points to; the root itself may be one.
TEST(Output, FoldersInsideARootFollowNoLink) {
    qelprt::test::TempDir dir;
    const fs::path root = dir.path() / "out";
    fs::create_directories(root / "ward");
    fs::create_directory(dir.path() / "victim");
    fs::create_directory_symlink("../victim", root / "linked");
    // Seen from ward, "../victim" is out/victim, which does not exist, so this link dangles while
    // the one above leads to a real folder. Both must be refused as links.
    fs::create_directory_symlink("../victim", root / "ward" / "bed");
    fs::create_directory_symlink(root, dir.path() / "rootlink");
    test::WriteBytes(root / "file", "x");
    const struct {
        const char* below;
        const char* refusal;  // empty: opened
    } cases[] = {
        {"", ""},
        {"ward", ""},
        {"new/deeper", ""},
        {"linked", "is a link"},
        {"linked/deeper", "is a link"},
        {"ward/bed", "is a link"},
        {"file", "Not a directory"},
        {"../victim", "is not inside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.below);
        if (*c.refusal == '\0') {
            // OpenFolderInside returns a plain descriptor that the caller has to close; here
            // Descriptor takes it over, in the refused cases below ::close would.
            const Descriptor folder(OpenFolderInside(root, c.below));
            struct stat through {
            }, real{};
            ASSERT_EQ(::fstat(folder.get(), &through), 0);
            ASSERT_EQ(::stat((root / c.below).c_str(), &real), 0);
            // The same inode shows that the descriptor is the folder at that path; "new/deeper"
            // exists only because the call made it.
            EXPECT_EQ(through.st_ino, real.st_ino);
            // InFolder names a file by way of the open descriptor, and the file must turn up under
            // the ordinary path.
            test::WriteBytes(InFolder(folder.get(), "r.pdf"), "report");
            EXPECT_EQ(test::ReadFile(root / c.below / "r.pdf"), "report");
            continue;
        }
        try {
            ::close(OpenFolderInside(root, c.below));
            ADD_FAILURE() << "opened";
        } catch (const OutputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
        }
    }
    // Following the link in "linked/deeper" would have made "deeper" in here.
    EXPECT_TRUE(fs::is_empty(dir.path() / "victim"));
    const Descriptor throughLink(OpenFolderInside(dir.path() / "rootlink", "ward"));
    EXPECT_GE(throughLink.get(), 0);
}

// What a process killed while placing leaves: its hidden copies go, other files stay; a page
// set's undecided journal is dropped.
TEST(Output, WhatADeadWriterLeftIsRemoved) {
    qelprt::test::TempDir dir;
    // A left-over copy is a dot, the target's name, ".qelprint-" and six characters. "short" has
    // five, and the .q.pdf copy belongs to another output, so both stay.
    for (const char* name : {".r.pdf.qelprint-abc123", ".r.pdf.qelprint-XYZ789", "r.pdf",
                             ".r.pdf.qelprint-short", ".q.pdf.qelprint-abc123", "notes.txt"})
        test::WriteBytes(dir.path() / name, "x");
    RemoveLeftBehind(dir.path() / "r.pdf", *OutputTypeNamed("pdf"));
    // A set, because directory_iterator gives no fixed order.
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.insert(e.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"r.pdf", ".r.pdf.qelprint-short",
                                           ".q.pdf.qelprint-abc123", "notes.txt"}));

    // A page set is gathered in a folder with the fixed ending "-new" instead of six characters.
    // It is thrown away, not completed, so the page already in place keeps its content.
    fs::create_directory(dir.path() / ".p.png.qelprint-new");
    test::WriteBytes(dir.path() / ".p.png.qelprint-new" / "p-001.png", "half a set");
    test::WriteBytes(dir.path() / "p-001.png", "the earlier set");
    RemoveLeftBehind(dir.path() / "p.png", *OutputTypeNamed("png"));
    EXPECT_FALSE(fs::exists(dir.path() / ".p.png.qelprint-new"));
    EXPECT_EQ(test::ReadFile(dir.path() / "p-001.png"), "the earlier set");
}

TEST(Output, MovingAcrossFileSystemsCopiesSyncsAndRenames) {
    qelprt::test::TempDir dir;
    struct stat a {
    }, b{};
    if (::stat(dir.path().c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "needs /dev/shm on another file system than " << dir.path();
    PrivateFolder other("/dev/shm", "qelprint-test-");
    // Long enough that a copy has to loop: with a 64 KiB buffer, for example, it takes five
    // rounds, and a single round would lose the end.
    const std::string content(300000, 'z');
    test::WriteBytes(other.path() / "doc", content);
    MoveFile(other.path() / "doc", dir.path() / "doc.pdf");
    EXPECT_EQ(test::ReadFile(dir.path() / "doc.pdf"), content);
    // A copy leaves its source behind, so the move has to delete it itself.
    EXPECT_FALSE(fs::exists(other.path() / "doc"));
    EXPECT_EQ(FilesIn(dir.path()).size(), 1u) << "no temporary file left";
}

// The user's umask, set for the life of the object.
class ScopedUmask {
public:
    // umask sets the new mask and returns the old one in the same call. The mask belongs to the
    // whole process, so other threads creating files meanwhile would get it too.
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    // A copy would restore the mask a second time, possibly after someone else had changed it.
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

// Adds nothing to the fixture; it only carries the umask as the test's parameter.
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
    // Declared after the folders, so it is destroyed before them and they are removed under the
    // old umask.
    const ScopedUmask mask(GetParam());
    // For example, umask 027 gives 0640, 022 gives 0644 and 077 gives 0600.
    const mode_t expected = 0666 & ~GetParam();
    for (const fs::path& folder : {same.path(), other ? other->path() : same.path()}) {
        // As the library makes its files: mode 0666 less the umask.
        test::WriteBytes(folder / "doc", "report");
        // The source folder's name is part of the target, so the two passes write different files
        // when there are two file systems.
        const fs::path to = dir.path() / ("from-" + folder.filename().string() + ".pdf");
        MoveFile(folder / "doc", to);
        struct stat placed {};
        ASSERT_EQ(::stat(to.c_str(), &placed), 0);
        // 07777 drops the file type but keeps the set-id and sticky bits, so an unexpected one
        // fails the test too. A copy left at the 0600 that mkstemp gives would pass only with
        // umask 077.
        EXPECT_EQ(placed.st_mode & 07777, expected)
            << std::oct << "umask " << GetParam() << ", from " << folder;
    }
    if (!otherFileSystem) GTEST_SKIP() << "no /dev/shm on another file system: only the rename";
}

// Octal values, from owner only (077) to no restriction (0).
INSTANTIATE_TEST_SUITE_P(Output, Umasks, ::testing::Values(077, 027, 022, 002, 0));

TEST(Output, ScopedEnvironmentRestores) {
    ::setenv("QELPRINT_TEST_VARIABLE", "before", 1);
    {
        // The variable has a value beforehand, so the destructor has to put that value back.
        ScopedEnvironment e("QELPRINT_TEST_VARIABLE", "during");
        EXPECT_STREQ(::getenv("QELPRINT_TEST_VARIABLE"), "during");
    }
    EXPECT_STREQ(::getenv("QELPRINT_TEST_VARIABLE"), "before");
    ::unsetenv("QELPRINT_TEST_VARIABLE");
    { ScopedEnvironment e("QELPRINT_TEST_VARIABLE", "x"); }
    // It was unset before, so it must be unset again: an empty string would not be a null pointer
    // and would fail here.
    EXPECT_EQ(::getenv("QELPRINT_TEST_VARIABLE"), nullptr);
}

}  // namespace
}  // namespace qelprint

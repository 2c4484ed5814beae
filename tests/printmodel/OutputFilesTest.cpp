/*
 * Checks how report files get their names from a path pattern and how they reach the disk.
 * WriteOutputFile and WriteOutputPages do it in one call; OutputFile and OutputPages take the
 * content in pieces, kept in temporaries in the target folder until Commit gives the final names.
 * The placeholders {unique}, {ext} and {page} are filled in on the way. Each test works in a
 * TempDir of its own and compares returned paths, contents and, through Entries, all that is left
 * in the folder. Names are matched against kUniqueRegex, because the time in them differs from run
 * to run.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "printmodel/OutputFiles.h"
#include "qelprt/error.hpp"
#include "support/Files.h"
#include "support/TempDir.h"

namespace qelprt {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;

// Every entry below dir, hidden temporaries included.
std::set<std::string> Entries(const fs::path& dir) {
    // Folders count as entries too: a file "sub/r" gives both "sub" and "sub/r". An empty result
    // therefore means that not even a folder was made.
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        names.insert(fs::relative(entry.path(), dir).string());
    }
    return names;
}

// Date, time, process id and sequence number, as in 20261222-041500-4711-1. It has no group of its
// own, so a test may put it inside a larger expression without shifting the group numbers.
const std::string kUniqueRegex = "\\d{8}-\\d{6}-" + std::to_string(getpid()) + "-\\d+";

TEST(OutputFile, NameHasTheUniqueIdAndExtension) {
    TempDir dir;
    const std::string path =
        WriteOutputFile((dir.path() / "report-{unique}.{ext}").string(), "jsonl", "{}\n");
    const std::string name = fs::path(path).filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex("report-" + kUniqueRegex + "\\.jsonl"))) << name;
    EXPECT_EQ(fs::path(path).parent_path(), dir.path());
    EXPECT_EQ(ReadFile(path), "{}\n");
    // The finished file is the only entry, so the temporary it was written to is gone.
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{name});
}

TEST(OutputFile, TwoCommitsOfOnePatternGiveTwoFiles) {
    TempDir dir;
    const std::string pattern = (dir.path() / "r-{unique}.{ext}").string();
    const std::string first = WriteOutputFile(pattern, "pdf", "first");
    // Both calls usually fall within the same second, so the time alone would not keep the names
    // apart.
    const std::string second = WriteOutputFile(pattern, "pdf", "second");
    EXPECT_NE(first, second);
    EXPECT_EQ(ReadFile(first), "first");
    EXPECT_EQ(ReadFile(second), "second");
    EXPECT_EQ(Entries(dir.path()).size(), 2u);
}

TEST(OutputFile, PatternWithoutUniqueGetsItBeforeTheExtension) {
    struct Case {
        std::string pattern;
        std::string nameRegex;
    };
    // Only the last dot starts an extension, so "a.b.{ext}" becomes "a.b-<id>.svg", and a dot at
    // the very start does not count, so ".hidden" gets the id at its end. "plain" is given no
    // extension. The empty pattern leaves a path ending in "/", a folder, and the name is the id
    // and the extension alone.
    const Case cases[] = {
        {"fixed.{ext}", "fixed-" + kUniqueRegex + "\\.svg"},
        {"fixed.svg", "fixed-" + kUniqueRegex + "\\.svg"},
        {"plain", "plain-" + kUniqueRegex},
        {".hidden", "\\.hidden-" + kUniqueRegex},
        {"a.b.{ext}", "a\\.b-" + kUniqueRegex + "\\.svg"},
        {"", kUniqueRegex + "\\.svg"},
        {"{ext}-{unique}-x", "svg-" + kUniqueRegex + "-x"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string pattern = dir.path().string() + "/" + c.pattern;
        const std::string path = WriteOutputFile(pattern, "svg", "<svg/>");
        const std::string name = fs::path(path).filename().string();
        EXPECT_TRUE(std::regex_match(name, std::regex(c.nameRegex))) << c.pattern << " -> " << name;
        EXPECT_EQ(ReadFile(path), "<svg/>");
        // The same pattern a second time must give a second file, also for a pattern like
        // "fixed.svg" that looks like one definite name.
        const std::string again = WriteOutputFile(pattern, "svg", "<svg/>");
        EXPECT_NE(again, path) << c.pattern;
        EXPECT_EQ(Entries(dir.path()).size(), 2u) << c.pattern;
    }
}

TEST(OutputFile, TakenNameMovesToTheNextSequenceNumber) {
    TempDir dir;
    const std::string pattern = (dir.path() / "r-{unique}.{ext}").string();
    // Three groups: date and time, process id, sequence number.
    const std::regex parts("r-(\\d{8}-\\d{6})-(\\d+)-(\\d+)\\.png");
    std::smatch first;
    std::smatch second;
    // The names are kept in variables because an smatch points into the string it was matched on;
    // a temporary would be gone when the groups are read.
    const std::string firstName = fs::path(WriteOutputFile(pattern, "png", "1")).filename();
    const std::string secondName = fs::path(WriteOutputFile(pattern, "png", "2")).filename();
    ASSERT_TRUE(std::regex_match(firstName, first, parts)) << firstName;
    ASSERT_TRUE(std::regex_match(secondName, second, parts)) << secondName;
    EXPECT_EQ(first[2], std::to_string(getpid()));
    // The folder is new, so the count starts at 1, whatever other tests in this process have
    // written: the number depends on which names are taken.
    EXPECT_EQ(first[3], "1");
    // Within one second the first name is taken and the second file gets number 2.
    EXPECT_EQ(second[3], first[1] == second[1] ? "2" : "1");
    EXPECT_EQ(ReadFile(dir.path() / firstName), "1");
    EXPECT_EQ(ReadFile(dir.path() / secondName), "2");
}

TEST(OutputFile, CreatesMissingFolders) {
    TempDir dir;
    // {ext} is allowed in a folder name and becomes "bpdf" here, while {unique} and {page} are
    // refused there, as PlaceholderInAFolderNameIsAnError shows.
    const fs::path target = dir.path() / "a" / "b{ext}" / "c";
    const std::string path = WriteOutputFile((target / "x-{unique}.{ext}").string(), "pdf", "%PDF");
    EXPECT_EQ(fs::path(path).parent_path(), dir.path() / "a" / "bpdf" / "c");
    EXPECT_EQ(ReadFile(path), "%PDF");
    // The mask drops the set-id and sticky bits; what remains must be 0755.
    EXPECT_EQ(fs::status(dir.path() / "a").permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                  fs::perms::others_read | fs::perms::others_exec);
}

// The working folder for one test; the one before is restored.
class ScopedWorkingFolder {
public:
    // before_ is set in the initialiser list, so the old folder is noted before the body changes
    // it.
    explicit ScopedWorkingFolder(const fs::path& to) : before_(fs::current_path()) {
        fs::current_path(to);
    }
    // Runs also when an ASSERT leaves the test early. The working folder belongs to the whole
    // process, so later tests would otherwise start in this test's folder.
    ~ScopedWorkingFolder() { fs::current_path(before_); }
    // A copy would restore the old folder a second time, possibly in the middle of a test.
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    fs::path before_;
};

// An existing folder is a folder, with or without the final "/"; a name that is no folder yet
// stays a file name.
TEST(OutputFile, AnExistingFolderWithoutTheFinalSlashIsThatFolder) {
    TempDir dir;
    fs::create_directories(dir.path() / "work" / "reports");
    ScopedEnv home("HOME", dir.path().c_str());
    // Declared after dir, so it is destroyed first, and the process has left the folder before dir
    // goes.
    const ScopedWorkingFolder cwd(dir.path() / "work");
    struct Case {
        std::string pattern;
        fs::path folder;
        std::string nameRegex;
    };
    // Every pattern but the last names an existing folder, so the file name is the id and the
    // extension alone. "missing" is no folder, so it becomes the start of a file name in the
    // working folder and, like "plain" above, gets no extension.
    const Case cases[] = {
        {(dir.path() / "work" / "reports").string(), dir.path() / "work" / "reports",
         kUniqueRegex + "\\.pdf"},
        {"reports", dir.path() / "work" / "reports", kUniqueRegex + "\\.pdf"},
        {"~/work", dir.path() / "work", kUniqueRegex + "\\.pdf"},
        {".", dir.path() / "work", kUniqueRegex + "\\.pdf"},
        {"..", dir.path(), kUniqueRegex + "\\.pdf"},
        {"reports/.", dir.path() / "work" / "reports", kUniqueRegex + "\\.pdf"},
        {"reports/", dir.path() / "work" / "reports", kUniqueRegex + "\\.pdf"},
        {"missing", dir.path() / "work", "missing-" + kUniqueRegex},
    };
    for (const Case& c : cases) {
        const std::string path = WriteOutputFile(c.pattern, "pdf", "%PDF");
        // The returned path may be relative or contain "." or "..", so both sides are resolved
        // before they are compared.
        EXPECT_EQ(fs::canonical(fs::path(path).parent_path()), fs::canonical(c.folder))
            << c.pattern << " -> " << path;
        const std::string name = fs::path(path).filename().string();
        EXPECT_TRUE(std::regex_match(name, std::regex(c.nameRegex))) << c.pattern << " -> " << name;
        EXPECT_EQ(ReadFile(path), "%PDF");
        fs::remove(path);
    }
    // A set of pages follows the same rule: in an existing folder the names are the id, a dash and
    // the page number.
    const std::vector<std::string> pages = WriteOutputPages("reports", "png", {"1", "2"});
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(std::regex_match(fs::path(pages[1]).filename().string(),
                                 std::regex(kUniqueRegex + "-002\\.png")))
        << pages[1];
    EXPECT_EQ(fs::canonical(fs::path(pages[1]).parent_path()),
              fs::canonical(dir.path() / "work" / "reports"));
}

TEST(OutputFile, LeadingTildeIsTheHomeFolder) {
    TempDir home;
    ScopedEnv env("HOME", home.path().c_str());
    // The folder "reports" does not exist yet under the new HOME, so this covers the tilde and the
    // making of folders together.
    const std::string path = WriteOutputFile("~/reports/{unique}.{ext}", "jsonl", "x");
    EXPECT_EQ(fs::path(path).parent_path(), home.path() / "reports");
    EXPECT_EQ(ReadFile(path), "x");
}

TEST(OutputFile, NewFileIsReadableByItsOwner) {
    TempDir dir;
    const std::string path = WriteOutputFile((dir.path() / "{unique}.{ext}").string(), "pdf", "x");
    const fs::perms perms = fs::status(path).permissions();
    // Only the owner's bits are checked: read and write set, execute not.
    EXPECT_NE(perms & fs::perms::owner_read, fs::perms::none);
    EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(perms & fs::perms::owner_exec, fs::perms::none);
}

// A folder that cannot be made: part of its path is a regular file.
TEST(OutputFile, FolderUnderAFileIsAnErrorNamingTheFolderAndLeavesNoFile) {
    TempDir dir;
    dir.Write("plain-file", "not a folder");
    // The file is hit once as the direct parent and once further up, where "deeper" would have to
    // be made below it.
    const std::string patterns[] = {
        (dir.path() / "plain-file" / "r-{unique}.{ext}").string(),
        (dir.path() / "plain-file" / "deeper" / "r-{unique}.{ext}").string(),
    };
    for (const std::string& pattern : patterns) {
        // The message names the whole folder that was asked for, also in the second case, where
        // the obstacle is one level higher.
        const std::string folder = fs::path(pattern).parent_path().string();
        try {
            WriteOutputFile(pattern, "pdf", "%PDF");
            ADD_FAILURE() << "no error for " << pattern;
        } catch (const QelError& e) {
            EXPECT_EQ(e.code(), QELPRT_E_OUTPUT);
            EXPECT_EQ(std::string(e.what()),
                      "cannot write the report to " + folder + ": Not a directory");
        }
        EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"plain-file"});
        // The file in the way must keep its content, not just its name.
        EXPECT_EQ(ReadFile(dir.path() / "plain-file"), "not a folder");
    }
}

TEST(OutputFile, PlaceholderInAFolderNameIsAnError) {
    TempDir dir;
    for (const char* folder : {"/{unique}/r.{ext}", "/p{page}/r.{ext}"}) {
        // The error has to come before any folder is made: the check after the loop finds the
        // directory still empty.
        EXPECT_THROW(WriteOutputFile(dir.path().string() + folder, "pdf", "x"), QelError) << folder;
    }
    EXPECT_TRUE(Entries(dir.path()).empty());
}

TEST(OutputFile, DroppedWithoutCommitLeavesNothing) {
    TempDir dir;
    {
        OutputFile file((dir.path() / "sub" / "r-{unique}.{ext}").string(), "pdf");
        // Nothing is committed, so the text is in the temporary only, and the destructor has to
        // remove it.
        file.Write("half a document");
        EXPECT_EQ(Entries(dir.path() / "sub").size(), 1u);  // the temporary
    }
    // Only the file is taken away. The folder "sub" stays, and Entries could not list it
    // otherwise.
    EXPECT_TRUE(Entries(dir.path() / "sub").empty());
}

TEST(OutputFile, WritesInPiecesAndCommitsOnce) {
    TempDir dir;
    OutputFile file((dir.path() / "r-{unique}.{ext}").string(), "svg");
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        // Many small pieces of different length show that they are joined in order, with nothing
        // lost between one Write and the next.
        const std::string piece = "<line n=\"" + std::to_string(i) + "\"/>\n";
        file.Write(piece);
        expected += piece;
    }
    const std::string path = file.Commit();
    EXPECT_EQ(ReadFile(path), expected);
    // After Commit the object is used up: a second Commit and a further Write both throw, and
    // neither adds an entry to the folder.
    EXPECT_THROW(file.Commit(), QelError);
    EXPECT_THROW(file.Write("more"), QelError);
    EXPECT_EQ(Entries(dir.path()).size(), 1u);
}

TEST(OutputPages, ShareOneUniqueIdAndNumberThePages) {
    TempDir dir;
    const std::vector<std::string> paths = WriteOutputPages(
        (dir.path() / "ecg-{unique}-p{page}.{ext}").string(), "png", {"one", "two", "three"});
    ASSERT_EQ(paths.size(), 3u);
    std::smatch match;
    const std::string first = fs::path(paths[0]).filename().string();
    ASSERT_TRUE(std::regex_match(first, match, std::regex("ecg-(" + kUniqueRegex + ")-p001\\.png")))
        << first;
    // The id is taken from the first page and then expected literally in the others, which a
    // regular expression for each name would not prove.
    const std::string unique = match[1];
    EXPECT_EQ(fs::path(paths[1]).filename(), "ecg-" + unique + "-p002.png");
    EXPECT_EQ(fs::path(paths[2]).filename(), "ecg-" + unique + "-p003.png");
    EXPECT_EQ(ReadFile(paths[0]), "one");
    EXPECT_EQ(ReadFile(paths[1]), "two");
    EXPECT_EQ(ReadFile(paths[2]), "three");
    EXPECT_EQ(Entries(dir.path()).size(), 3u);
}

TEST(OutputPages, PatternWithoutPageGetsItAfterTheUniqueId) {
    TempDir dir;
    const std::vector<std::string> paths =
        WriteOutputPages((dir.path() / "ecg.{ext}").string(), "svg", {"a", "b"});
    ASSERT_EQ(paths.size(), 2u);
    // The pattern has neither {unique} nor {page}; both go before the extension, the id first, so
    // "ecg.{ext}" gives "ecg-<id>-001.svg".
    EXPECT_TRUE(std::regex_match(fs::path(paths[0]).filename().string(),
                                 std::regex("ecg-" + kUniqueRegex + "-001\\.svg")));
    EXPECT_TRUE(std::regex_match(fs::path(paths[1]).filename().string(),
                                 std::regex("ecg-" + kUniqueRegex + "-002\\.svg")));
}

TEST(OutputPages, SecondSetOfOnePatternGetsItsOwnId) {
    TempDir dir;
    const std::string pattern = (dir.path() / "s-{unique}-{page}.{ext}").string();
    const auto first = WriteOutputPages(pattern, "png", {"1a", "1b"});
    const auto second = WriteOutputPages(pattern, "png", {"2a", "2b"});
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    // Each page differs from its counterpart, so the second set replaced none of the first; the
    // four entries confirm it.
    EXPECT_NE(first[0], second[0]);
    EXPECT_NE(first[1], second[1]);
    EXPECT_EQ(ReadFile(second[1]), "2b");
    EXPECT_EQ(Entries(dir.path()).size(), 4u);
}

// Page 1000 gets a four-digit number, one character more than the longest name allowed: the
// pages before it are placed first and must be taken away again.
TEST(OutputPages, OnePageFailingLeavesNoPage) {
    TempDir dir;
    // Only the length of this sample counts: a real id of this process has as many characters as
    // long as its sequence number has one digit.
    const std::string unique = "20261222-041500-" + std::to_string(getpid()) + "-1";
    // Everything in the name but the stem: "-.png" is 5, plus the id and three page digits. With a
    // four-digit process id that is 5 + 22 + 3 = 30, which leaves a stem of 225 and makes the
    // names of pages 1 to 999 exactly 255 long. Page 1000 comes to 256.
    const std::size_t fixed = std::string("-.png").size() + unique.size() + 3;
    const std::string stem(255 - fixed, 'n');
    const std::string pattern = (dir.path() / (stem + "-{unique}{page}.{ext}")).string();
    std::vector<std::string> pages(1000, "x");
    try {
        WriteOutputPages(pattern, "png", pages);
        ADD_FAILURE() << "page 1000 had a name that fits";
    } catch (const QelError& e) {
        EXPECT_EQ(e.code(), QELPRT_E_OUTPUT);
        EXPECT_EQ(std::string(e.what()),
                  "cannot write the report to " + dir.path().string() + ": File name too long");
    }
    // Neither one of the 999 pages with a fitting name nor a temporary may remain.
    EXPECT_TRUE(Entries(dir.path()).empty());
    // The same pattern works with one page fewer, so the length of the last name was the only
    // cause of the error.
    pages.resize(999);
    EXPECT_EQ(WriteOutputPages(pattern, "png", pages).size(), 999u);
}

TEST(OutputPages, NoPagesWriteNothing) {
    TempDir dir;
    // An empty set is no error: the result is an empty list, and no file is made.
    EXPECT_TRUE(WriteOutputPages((dir.path() / "{unique}.{ext}").string(), "png", {}).empty());
    EXPECT_TRUE(Entries(dir.path()).empty());
}

TEST(OutputPages, DroppedWithoutCommitLeavesNothing) {
    TempDir dir;
    {
        OutputPages pages((dir.path() / "{unique}.{ext}").string(), "png");
        // Each AddPage opens a temporary of its own, so two exist side by side, also for the
        // second page, to which nothing was written.
        pages.AddPage();
        pages.Write("page one");
        pages.AddPage();
        EXPECT_EQ(pages.PageCount(), 2u);
        EXPECT_EQ(Entries(dir.path()).size(), 2u);
    }
    EXPECT_TRUE(Entries(dir.path()).empty());
}

TEST(OutputPages, WriteBeforeTheFirstPageIsAnError) {
    TempDir dir;
    OutputPages pages((dir.path() / "{unique}.{ext}").string(), "png");
    // Write adds to the page opened last, so AddPage has to come first.
    EXPECT_THROW(pages.Write("x"), QelError);
}

}  // namespace
}  // namespace qelprt

// Page sets replace the earlier set whole or change nothing: sets of other sizes, a folder in
// the way, a failure and a full disk while staging, kills at every step, two writers at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Output.h"
#include "PageSet.h"
#include "core/Errors.h"
#include "ecg/Helpers.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"

namespace qelprint {
using namespace qelecg;
namespace {

namespace fs = std::filesystem;
using Listing = std::map<std::string, std::string>;  // every entry of a folder: name, content

Listing ListFolder(const fs::path& folder) {
    Listing entries;
    for (const auto& e : fs::directory_iterator(folder))
        entries[e.path().filename().string()] =
            e.is_directory() ? std::string("<folder>") : test::ReadFile(e.path());
    return entries;
}

class PageSets : public ::testing::Test {
protected:
    PageSets() {
        fs::create_directories(produced());
        fs::create_directories(out());
        test::WriteBytes(out() / "notes.txt", "not a page");
        test::WriteBytes(out() / "bed12-cover.png", "not a page either");
    }
    fs::path produced() const { return dir.path() / "produced"; }
    fs::path out() const { return dir.path() / "out"; }
    fs::path target() const { return out() / "bed12.png"; }

    // The library's files of a report of `pages` pages, each holding "<report> page <n>".
    std::vector<fs::path> Produce(const std::string& report, int pages,
                                  const fs::path& in = {}) const {
        const fs::path folder = in.empty() ? produced() : in;
        std::vector<fs::path> files;
        for (int n = 1; n <= pages; ++n) {
            files.push_back(folder / (report + "-" + std::to_string(n)));
            test::WriteBytes(files.back(), PageText(report, n));
        }
        return files;
    }
    static std::string PageText(const std::string& report, int n) {
        return report + " page " + std::to_string(n);
    }
    // The folder as it holds exactly `report`'s set of `pages` pages and the unrelated files.
    Listing WithSet(const std::string& report, int pages) const {
        Listing expected = {{"notes.txt", "not a page"}, {"bed12-cover.png", "not a page either"}};
        for (int n = 1; n <= pages; ++n)
            expected[PageFile(target(), n).filename().string()] = PageText(report, n);
        return expected;
    }

    qelprt::test::TempDir dir;
};

TEST_F(PageSets, ASetReplacesTheEarlierSetWholeWhateverItsSize) {
    for (const auto& [earlier, later] : {std::pair{6, 2}, std::pair{2, 6}, std::pair{3, 3}}) {
        SCOPED_TRACE(std::to_string(earlier) + " pages, then " + std::to_string(later));
        PlacePageSet(Produce("earlier", earlier), target());
        ASSERT_EQ(ListFolder(out()), WithSet("earlier", earlier));
        const auto placed = PlacePageSet(Produce("later", later), target());
        EXPECT_EQ(placed.size(), static_cast<std::size_t>(later));
        EXPECT_EQ(ListFolder(out()), WithSet("later", later));
        EXPECT_TRUE(ListFolder(produced()).empty());
    }
}

TEST_F(PageSets, APatternNamesTheSetToo) {
    const fs::path pattern = out() / "p{page}.svg";
    PlacePageSet(Produce("a", 4), pattern);
    PlacePageSet(Produce("b", 1), pattern);
    EXPECT_EQ(test::ReadFile(out() / "p001.svg"), "b page 1");
    for (const char* gone : {"p002.svg", "p003.svg", "p004.svg"})
        EXPECT_FALSE(fs::exists(out() / gone)) << gone;
}

// Each fault while the later set is placed: the earlier set stays byte for byte, and nothing of
// the later one or of the journal is left beside it.
TEST_F(PageSets, AFaultWhilePlacingChangesNothing) {
    PlacePageSet(Produce("earlier", 3), target());
    const Listing before = ListFolder(out());

    // A folder in the way of page 4, which the earlier set does not have.
    fs::create_directory(out() / "bed12-004.png");
    Listing withFolder = before;
    withFolder["bed12-004.png"] = "<folder>";
    EXPECT_THROW(PlacePageSet(Produce("later", 4), target()), OutputError);
    EXPECT_EQ(ListFolder(out()), withFolder) << "a folder in the way";
    fs::remove(out() / "bed12-004.png");

    std::vector<fs::path> broken = Produce("later", 4);
    fs::remove(broken[2]);  // the third page cannot be read
    EXPECT_THROW(PlacePageSet(broken, target()), OutputError);
    EXPECT_EQ(ListFolder(out()), before) << "a failure while staging";
}

TEST_F(PageSets, AFullDiskWhileStagingChangesNothing) {
    const fs::path small = dir.path() / "small";
    qelprt::test::ScopedTmpfs tmpfs(small, 0, "size=64k");
    if (!tmpfs.why().empty()) GTEST_SKIP() << "no small file system: " << tmpfs.why();
    const fs::path to = small / "bed12.png";
    PlacePageSet(Produce("earlier", 2), to);
    const Listing before = ListFolder(small);
    std::vector<fs::path> large;
    for (int n = 1; n <= 4; ++n) {
        large.push_back(produced() / ("large-" + std::to_string(n)));
        test::WriteBytes(large.back(), std::string(30000, 'x'));  // 120 kB in all
    }
    EXPECT_THROW(PlacePageSet(large, to), OutputError);
    EXPECT_EQ(ListFolder(small), before);
}

// A kill -9 leaves the journal at some step; the next placement to that name finishes the set
// that was decided, or drops the one that was not, before it places its own.
struct KillPoint {
    const char* what;
    bool decided;      // .decided written
    int movedAside;    // earlier pages moved aside so far; -1 all, with .aside written
    int movedInPlace;  // later pages renamed into place so far
    bool laterWins;    // the set after finishing
};

class Kills : public PageSets, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(Kills, AreFinishedByTheNextPlacement) {
    const KillPoint& k = GetParam();
    PlacePageSet(Produce("earlier", 5), target());
    // The journal as the kill left it, the later set of 2 pages.
    const fs::path staged = out() / ".bed12.png.qelprint-new",
                   aside = out() / ".bed12.png.qelprint-old";
    fs::create_directory(staged);
    std::vector<fs::path> later = Produce("later", 2);
    for (std::size_t i = 0; i < later.size(); ++i)
        fs::rename(later[i], staged / PageFile(target(), i + 1).filename());
    if (k.decided) test::WriteBytes(staged / ".decided", "");
    if (k.movedAside != 0) {
        fs::create_directory(aside);
        const int count = k.movedAside < 0 ? 5 : k.movedAside;
        for (int n = 1; n <= count; ++n) {
            const fs::path page = PageFile(target(), n);
            fs::rename(page, aside / page.filename());
        }
        if (k.movedAside < 0) test::WriteBytes(aside / ".aside", "");
    }
    for (int n = 1; n <= k.movedInPlace; ++n)
        fs::rename(staged / PageFile(target(), n).filename(), PageFile(target(), n));

    FinishInterruptedPageSet(target());
    EXPECT_EQ(ListFolder(out()), k.laterWins ? WithSet("later", 2) : WithSet("earlier", 5));

    PlacePageSet(Produce("next", 3), target());
    EXPECT_EQ(ListFolder(out()), WithSet("next", 3));
}

INSTANTIATE_TEST_SUITE_P(
    PageSets, Kills,
    ::testing::Values(KillPoint{"while staging", false, 0, 0, false},
                      KillPoint{"after deciding", true, 0, 0, true},
                      KillPoint{"moving the earlier set aside", true, 3, 0, true},
                      KillPoint{"after moving it aside", true, -1, 0, true},
                      KillPoint{"moving the later set in", true, -1, 1, true},
                      KillPoint{"before removing the journal", true, -1, 2, true}),
    [](const auto& info) {
        std::string name;
        for (char c : std::string(info.param.what))
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        return name;
    });

// Two writers to one name at once: whichever comes last, its set stands whole.
TEST_F(PageSets, TwoWritersAtOnceLeaveOneWholeSet) {
    for (int round = 0; round < 20; ++round) {
        const fs::path a = dir.path() / "a", b = dir.path() / "b";
        fs::create_directories(a);
        fs::create_directories(b);
        const std::vector<fs::path> five = Produce("five", 5, a), two = Produce("two", 2, b);
        std::thread first([&] { PlacePageSet(five, target()); });
        std::thread second([&] { PlacePageSet(two, target()); });
        first.join();
        second.join();
        const Listing now = ListFolder(out());
        EXPECT_TRUE(now == WithSet("five", 5) || now == WithSet("two", 2)) << "round " << round;
    }
}

}  // namespace
}  // namespace qelprint

// Faults of the machine while a report runs: the output folder cannot be written, the disk fills
// up, the picture file goes away or becomes something else, the print service is not there.
// Each ends the report with the library's error and a message naming the cause, leaves no file
// behind, leaves the reports printed before as they were and keeps no file descriptor open.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bitmap/BmpWriter.h"
#include "host/TPrintModel.h"
#include "qelprt/error.hpp"
#include "reliability/ReportRun.h"
#include "support/ScopedTmpfs.h"

namespace qelprt::test {
namespace {

int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

// Every file under dir with its bytes.
std::map<fs::path, std::string> Snapshot(const fs::path& dir) {
    std::map<fs::path, std::string> files;
    for (const fs::path& file : FilesUnder(dir)) files[file] = ReadFile(file);
    return files;
}

// A 2 x 2 Windows bitmap, 24 bits a pixel.
std::string SmallBitmap() { return WriteBmp({"small", 24, Encoding::Rgb, 2, 2}).bytes; }

// The models a fault is tried on: the trace and the document models this build has.
std::vector<int> Models() {
    std::vector<int> models = {kModelTrace};
    for (int model : DocumentModels()) models.push_back(model);
    return models;
}

class Faults : public ::testing::Test {
protected:
    void SetUp() override {
        // Fonts, caches and converters are opened once per process; do it before counting.
        for (int model : Models())
            ASSERT_EQ(PrintReport(record, model, dir.path() / "warm/").code, 0);
        descriptors = OpenDescriptors();
    }
    void TearDown() override { EXPECT_EQ(OpenDescriptors(), descriptors); }

    // Earlier reports of every model in `folder`, to be found unchanged afterwards.
    void PrintEarlierReports(const fs::path& folder) {
        for (int model : Models()) {
            const Printed printed = PrintReport(record, model, folder / "earlier-{unique}.{ext}");
            ASSERT_EQ(printed.code, QELPRT_OK) << printed.message;
        }
    }

    // A report on `model` into `folder` fails to be written, for the system's error `error`.
    void ExpectCannotWrite(int model, const fs::path& folder, int error) {
        const Printed printed = PrintReport(record, model, folder / "r-{unique}.{ext}");
        EXPECT_EQ(printed.code, QELPRT_E_OUTPUT);
        EXPECT_EQ(printed.message,
                  "cannot write the report to " + folder.string() + ": " + std::strerror(error));
    }

    TempDir dir;
    ScopedEnv config{"QELPRT_CONFIG_DIR", (dir.path() / "no-settings").c_str()};
    ScopedEnv resolution{"QELPRT_RESOLUTION", "72"};
    FullRecord record;
    int descriptors = 0;
};

TEST_F(Faults, OutputFolderUnderARegularFile) {
    const fs::path folder = dir.path() / "reports";
    PrintEarlierReports(folder);
    const fs::path file = dir.Write("reports/not-a-folder", "text");
    const auto before = Snapshot(dir.path());
    for (int model : Models()) {
        SCOPED_TRACE("PRINT_MODEL " + std::to_string(model));
        ExpectCannotWrite(model, file / "sub", ENOTDIR);
        EXPECT_EQ(Snapshot(dir.path()), before);
    }
}

TEST_F(Faults, OutputFolderReadOnly) {
    const fs::path mountPoint = dir.path() / "readonly";
    ScopedTmpfs tmpfs(mountPoint, 0, "size=32m");
    if (!tmpfs.why().empty()) GTEST_SKIP() << "no read-only file system: " << tmpfs.why();
    PrintEarlierReports(mountPoint);
    tmpfs.Remount(MS_RDONLY);
    const auto before = Snapshot(mountPoint);
    ASSERT_FALSE(before.empty());
    for (int model : Models()) {
        SCOPED_TRACE("PRINT_MODEL " + std::to_string(model));
        // Into the folder itself, and into one that would have to be made there.
        for (const fs::path& folder : {mountPoint, mountPoint / "new"})
            ExpectCannotWrite(model, folder, EROFS);
        EXPECT_EQ(Snapshot(mountPoint), before);
    }
}

TEST_F(Faults, DiskFullWhileTheDocumentIsWritten) {
    // A few blocks left, and room for the first pages of a page set but not for all of them.
    for (const std::size_t left : {std::size_t{8} << 10, std::size_t{56} << 10}) {
        SCOPED_TRACE(std::to_string(left >> 10) + " KiB left");
        const fs::path mountPoint = dir.path() / ("small-" + std::to_string(left >> 10));
        ScopedTmpfs tmpfs(mountPoint, 0, "size=128k");
        if (!tmpfs.why().empty()) GTEST_SKIP() << "no small file system: " << tmpfs.why();
        // An earlier report that fits, then the rest of the disk taken.
        FullRecord small;
        small.records.ecg.PageList = small.records.Bytes("5");
        small.SetAverageBeats(1, 20);
        const Printed earlier =
            PrintReport(small, kModelTrace, mountPoint / "earlier-{unique}.{ext}");
        ASSERT_EQ(earlier.code, QELPRT_OK) << earlier.message;
        struct statvfs space {};
        ASSERT_EQ(statvfs(mountPoint.c_str(), &space), 0);
        const std::size_t free = space.f_bavail * space.f_frsize;
        ASSERT_GT(free, left) << "the earlier report took the disk";
        {
            std::ofstream filler(mountPoint / "filler", std::ios::binary);
            filler << std::string(free - left, 'f');
        }
        const auto before = Snapshot(mountPoint);
        for (int model : Models()) {
            SCOPED_TRACE("PRINT_MODEL " + std::to_string(model));
            ExpectCannotWrite(model, mountPoint, ENOSPC);
            EXPECT_EQ(Snapshot(mountPoint), before);
        }
    }
}

TEST_F(Faults, PictureRemovedOrReplacedBetweenReports) {
    const fs::path folder = dir.path() / "reports";
    const fs::path picture = dir.Write("picture.bmp", SmallBitmap());
    record.records.info.PICTURE_FILE = record.records.Bytes(picture.string());
    PrintEarlierReports(folder);
    const auto printed = Snapshot(folder);
    std::size_t files = 0;
    for (int model : Models()) files += model == kModelPng || model == kModelSvg ? 6 : 1;
    ASSERT_EQ(printed.size(), files);

    struct Replacement {
        const char* what;
        std::function<void()> make;
        std::string reason;
    };
    const std::vector<Replacement> replacements = {
        {"removed", [&] { fs::remove(picture); }, "the file does not exist"},
        {"text", [&] { dir.Write("picture.bmp", "not a picture"); }, "not a Windows bitmap"},
        {"truncated", [&] { dir.Write("picture.bmp", SmallBitmap().substr(0, 60)); },
         "the file is truncated"},
        {"empty", [&] { dir.Write("picture.bmp", ""); }, "the file is empty"},
        {"folder", [&] { fs::remove(picture), fs::create_directory(picture); },
         "it is a directory"},
        {"fifo",
         [&] {
             fs::remove_all(picture);
             ASSERT_EQ(mkfifo(picture.c_str(), 0600), 0);
         },
         "it is not a regular file"},
    };
    for (const Replacement& r : replacements) {
        SCOPED_TRACE(r.what);
        r.make();
        for (int model : Models()) {
            SCOPED_TRACE("PRINT_MODEL " + std::to_string(model));
            const Printed failed = PrintReport(record, model, folder / "r-{unique}.{ext}");
            EXPECT_EQ(failed.code, QELPRT_E_PICTURE);
            EXPECT_EQ(failed.message,
                      "cannot load the picture " + picture.string() + ": " + r.reason);
            EXPECT_EQ(Snapshot(folder), printed);
        }
    }
}

TEST_F(Faults, PrintServiceNotRunning) {
    try {
        if (!std::unique_ptr<TPrintModel>(GetPrintModelEx(0, 0)))
            GTEST_SKIP() << "no printer model in this build";
    } catch (const QelError& error) {
        GTEST_SKIP() << "no printer model here: " << error.what();
    }
    const fs::path socket = dir.path() / "no-cupsd.sock";
    ScopedEnv server("CUPS_SERVER", socket.c_str());
    const Printed printed = PrintReport(record, 0, dir.path() / "printer/r-{unique}.{ext}");
    EXPECT_EQ(printed.code, QELPRT_E_PRINTER);
    EXPECT_EQ(printed.message, "the print service is not running (cannot connect to " +
                                   socket.string() + ": " + std::strerror(ENOENT) + ")");
    EXPECT_FALSE(fs::exists(dir.path() / "printer"));
}

}  // namespace
}  // namespace qelprt::test

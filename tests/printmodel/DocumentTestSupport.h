// Helpers for the document model tests: a scripted report, programs run without a shell, PNG
// pages read back pixel by pixel.
#pragma once

#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/CairoHandles.h"

extern char** environ;

namespace qelprt::test {

namespace fs = std::filesystem;

// GBK bytes of the report's texts.
inline constexpr std::string_view kReportTitle =
    "\xD0\xC4\xB5\xE7\xCD\xBC\xB1\xA8\xB8\xE6";                              // 心电图报告
inline constexpr std::string_view kOutpatient = "\xC3\xC5\xD5\xEF\xBA\xC5";  // 门诊号
inline constexpr std::string_view kHeiti = "\xBA\xDA\xCC\xE5";               // 黑体
inline constexpr std::string_view kPrintTime = "\xB4\xF2\xD3\xA1\xCA\xB1\xBC\xE4";  // 打印时间
// The same in UTF-8, as pdftotext gives them back.
inline constexpr std::string_view kReportTitleUtf8 = "\u5FC3\u7535\u56FE\u62A5\u544A";
inline constexpr std::string_view kOutpatientUtf8 = "\u95E8\u8BCA\u53F7";
inline constexpr std::string_view kPrintTimeUtf8 = "\u6253\u5370\u65F6\u95F4";

struct ProgramResult {
    int status = -1;  // exit status; -1 when it could not run or did not exit
    std::string out;
};

// Runs argv[0] (through PATH) with the arguments and returns its standard output; standard
// error goes to the test's.
inline ProgramResult RunProgram(const std::vector<std::string>& argv) {
    ProgramResult result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& word : words) args.push_back(word.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (error == 0) {
        char buffer[4096];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            result.out.append(buffer, static_cast<std::size_t>(n));
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    }
    close(fds[0]);
    return result;
}

// The output of a tool that must succeed.
inline std::string ToolOutput(const std::vector<std::string>& argv) {
    const ProgramResult result = RunProgram(argv);
    EXPECT_EQ(result.status, 0) << argv[0]
                                << " failed or is missing (poppler-utils, libxml2-utils)";
    return result.out;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const auto first = line.find_first_not_of(" \f\t");
        const auto last = line.find_last_not_of(" \f\t\r");
        if (first != std::string::npos) lines.push_back(line.substr(first, last - first + 1));
    }
    return lines;
}

inline std::size_t CountOf(std::string_view text, std::string_view what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + what.size()))
        ++count;
    return count;
}

inline std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file below dir, sorted; none when dir does not exist.
inline std::vector<fs::path> FilesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ignored;
    if (!fs::exists(dir, ignored)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (!entry.is_directory()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kBlack{0, 0, 0};

// A PNG file read back through Cairo.
class PngPage {
public:
    explicit PngPage(const fs::path& path)
        : surface_(cairo_image_surface_create_from_png(path.c_str())) {
        cairo_surface_flush(surface_.get());
    }
    bool ok() const { return cairo_surface_status(surface_.get()) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface_.get()); }
    int height() const { return cairo_image_surface_get_height(surface_.get()); }
    Rgb At(int x, int y) const {
        const unsigned char* row =
            cairo_image_surface_get_data(surface_.get()) +
            static_cast<std::size_t>(y) * cairo_image_surface_get_stride(surface_.get());
        const std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(row)[x];
        return {static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF),
                static_cast<int>(pixel & 0xFF)};
    }
    bool Dark(int x, int y) const {
        const Rgb c = At(x, y);
        return c.r + c.g + c.b < 3 * 128;
    }
    // Whether any pixel of the rectangle [x0, x1) x [y0, y1) is dark.
    bool AnyDark(int x0, int y0, int x1, int y1) const {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (Dark(x, y)) return true;
        return false;
    }

private:
    cairo::SurfaceHandle surface_;
};

}  // namespace qelprt::test

// The C host prints the six-page report of a real recording through every print model. With a
// reference build (QELPRT_REFERENCE_BUILD: this project built for another architecture, the
// 64-bit one for the 32-bit tree), its C host prints the same records and the documents must be
// the same: the trace byte for byte, PNG and SVG pages exactly, the PDF and the printed job the
// same texts and the same pages rasterised at 100 dpi (their creation dates differ).
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bitmap/BmpWriter.h"
#include "support/Files.h"
#include "support/PrivateCups.h"
#include "support/Programs.h"
#include "support/TempDir.h"

namespace qelprt::test {
namespace {

namespace fs = std::filesystem;

constexpr int kReportPages = 6;
const fs::path kRecording = fs::path(QEL_ECG_DIR) / "HR06002.hea";

struct Build {
    fs::path host;
    fs::path recordsWriter;
};

const Build kThisBuild{C_HOST, RECORDS_WRITER};

std::optional<Build> ReferenceBuild() {
    const fs::path dir = QELPRT_REFERENCE_BUILD;
    if (dir.empty()) return std::nullopt;
    return Build{dir / "tests/chost/c_host", dir / "tests/chost/host_records_writer"};
}

constexpr const char* kNoReference =
    "no reference build to compare with (configure with -DQELPRT_REFERENCE_BUILD=DIR)";

// The records of the recording's report, with a picture that is run-length encoded (decoded by
// gdk-pixbuf) and stretched on the pages.
fs::path WriteRecords(const Build& build, const TempDir& dir, const std::string& name) {
    const fs::path picture =
        dir.Write("picture.bmp", WriteBmp({"rle8", 8, Encoding::Rle, 64, 48}).bytes);
    const fs::path file = dir.path() / name;
    const ProgramResult r = RunProgram(
        {build.recordsWriter.string(), kRecording.string(), file.string(), picture.string()});
    EXPECT_EQ(r.status, 0) << build.recordsWriter << " could not write the records";
    return file;
}

enum class Compare { Bytes, Pixels, PdfPagesAndTexts };

struct Model {
    const char* name;
    int printModel;
    Compare compare;
    bool pagePerFile;  // one file for each page, else one document
};

void PrintTo(const Model& model, std::ostream* out) { *out << model.name; }

// The pixels of a PNG file with their size, as one text.
std::string PngPixels(const fs::path& file) {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> image(
        cairo_image_surface_create_from_png(file.c_str()), cairo_surface_destroy);
    cairo_surface_t* s = image.get();
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return "unreadable";
    cairo_surface_flush(s);
    const int width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
    std::string pixels = std::to_string(width) + "x" + std::to_string(height) + ":";
    for (int y = 0; y < height; ++y)
        pixels.append(reinterpret_cast<const char*>(cairo_image_surface_get_data(s)) +
                          static_cast<std::size_t>(y) * cairo_image_surface_get_stride(s),
                      static_cast<std::size_t>(width) * 4);
    return pixels;
}

int PdfPages(const fs::path& pdf) {
    const std::string info = ToolOutput({"pdfinfo", pdf.string()});
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// The pages of a PDF rasterised at 100 dpi, as PPM files' bytes.
std::vector<std::string> RasterisedPages(const fs::path& pdf, const fs::path& dir) {
    fs::create_directories(dir);
    ToolOutput({"pdftoppm", "-r", "100", pdf.string(), (dir / "page").string()});
    std::vector<std::string> pages;
    for (const fs::path& page : FilesUnder(dir)) pages.push_back(ReadFile(page));
    return pages;
}

// Where one host's report went: its files, or the document the print queue wrote.
struct Report {
    std::vector<fs::path> files;
    int pages = 0;
};

// A trace's pages: BeginDoc opens the first, each NewPage one more.
int TracePages(const std::string& trace) {
    int pages = 0;
    for (const std::string op : {"\"op\":\"BeginDoc\"", "\"op\":\"NewPage\""})
        for (std::size_t at = trace.find(op); at != std::string::npos; at = trace.find(op, at + 1))
            ++pages;
    return pages;
}

class SameReport : public ::testing::TestWithParam<Model> {
protected:
    void SetUp() override {
        if (GetParam().printModel == 0) {
            std::string whyNot;
            server_ = FindServer(QEL_CUPSD_STATE, whyNot);
            if (!server_) GTEST_SKIP() << whyNot;
        }
        const std::optional<Build> reference = ReferenceBuild();
        records_ = WriteRecords(reference ? *reference : kThisBuild, dir_, "records");
    }

    // The report of the records through the model by the host of `build`, into `name`.
    Report Print(const Build& build, const std::string& name) {
        const fs::path out = dir_.path() / name;
        const ScopedEnv settings("QELPRT_CONFIG_DIR", (dir_.path() / "no-settings").c_str());
        const ScopedEnv output("QELPRT_OUTPUT", (out / "report-{unique}.{ext}").c_str());
        std::optional<ScopedEnv> cups, printer;
        std::vector<fs::path> before;
        if (server_) {
            cups.emplace("CUPS_SERVER", server_->socket.c_str());
            printer.emplace("QELPRT_PRINTER", server_->queue.c_str());
            before = FilesUnder(server_->out);
        }
        const std::string model = std::to_string(GetParam().printModel);
        const ProgramResult r = RunProgram({build.host.string(), records_.string(), model});
        EXPECT_EQ(r.status, 0) << build.host << " could not print on model " << model;

        Report report;
        if (server_) {
            const fs::path printed = AwaitNewDocument(server_->out, before);
            EXPECT_FALSE(printed.empty()) << "the queue wrote no document";
            if (!printed.empty()) report.files = {printed};
        } else {
            report.files = FilesUnder(out);
        }
        if (GetParam().pagePerFile)
            report.pages = static_cast<int>(report.files.size());
        else if (report.files.size() == 1 && GetParam().printModel == 4)
            report.pages = TracePages(ReadFile(report.files[0]));
        else if (report.files.size() == 1)
            report.pages = PdfPages(report.files[0]);
        return report;
    }

    void ExpectSameDocument(const fs::path& ours, const fs::path& theirs) {
        SCOPED_TRACE(ours.filename().string() + " against " + theirs.filename().string());
        switch (GetParam().compare) {
            case Compare::Bytes:
                EXPECT_TRUE(ReadFile(ours) == ReadFile(theirs)) << "the bytes differ";
                break;
            case Compare::Pixels:
                EXPECT_TRUE(PngPixels(ours) == PngPixels(theirs)) << "the pixels differ";
                break;
            case Compare::PdfPagesAndTexts: {
                EXPECT_EQ(ToolOutput({"pdftotext", ours.string(), "-"}),
                          ToolOutput({"pdftotext", theirs.string(), "-"}));
                const auto ourPages = RasterisedPages(ours, dir_.path() / "ours-100dpi");
                const auto theirPages = RasterisedPages(theirs, dir_.path() / "theirs-100dpi");
                ASSERT_EQ(ourPages.size(), theirPages.size());
                for (std::size_t p = 0; p < ourPages.size(); ++p)
                    EXPECT_TRUE(ourPages[p] == theirPages[p]) << "page " << p + 1 << " differs";
                break;
            }
        }
    }

    TempDir dir_;
    fs::path records_;
    std::optional<PrivateServer> server_;
};

TEST_P(SameReport, AsTheReferenceBuildsHost) {
    const Report ours = Print(kThisBuild, "ours");
    ASSERT_EQ(ours.pages, kReportPages);

    const std::optional<Build> reference = ReferenceBuild();
    if (!reference) GTEST_SKIP() << kNoReference;
    const Report theirs = Print(*reference, "theirs");
    ASSERT_EQ(theirs.files.size(), ours.files.size());
    for (std::size_t i = 0; i < ours.files.size(); ++i)
        ExpectSameDocument(ours.files[i], theirs.files[i]);
}

// The trace holds every drawing operation with its numbers, so it is compared byte for byte;
// SVG pages are glyph outlines and paths with ids numbered per file, the same bytes for the
// same drawing.
INSTANTIATE_TEST_SUITE_P(Models, SameReport,
                         ::testing::Values(Model{"Trace", 4, Compare::Bytes, false},
                                           Model{"Pdf", 1, Compare::PdfPagesAndTexts, false},
                                           Model{"Png", 2, Compare::Pixels, true},
                                           Model{"Svg", 3, Compare::Bytes, true},
                                           Model{"Printer", 0, Compare::PdfPagesAndTexts, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// qelprint measures a recording the same in both builds, so the records are the same too.
TEST(SameRecords, AsTheReferenceBuildsWriter) {
    const std::optional<Build> reference = ReferenceBuild();
    if (!reference) GTEST_SKIP() << kNoReference;
    TempDir dir;
    const std::string ours = ReadFile(WriteRecords(kThisBuild, dir, "ours"));
    const std::string theirs = ReadFile(WriteRecords(*reference, dir, "theirs"));
    EXPECT_FALSE(ours.empty());
    EXPECT_TRUE(ours == theirs) << "the records files differ";
}

}  // namespace
}  // namespace qelprt::test

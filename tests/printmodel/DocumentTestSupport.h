// Helpers for the document model tests: the report's texts, files read back, PNG pages read
// back pixel by pixel.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/CairoHandles.h"
#include "printmodel/PrintSettings.h"
#include "support/Files.h"
#include "support/Pixels.h"
#include "support/Programs.h"
#include "support/TempDir.h"
#include "support/TextLines.h"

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

// Print and Preview write under dir: out/report-... and preview/preview-...
inline PrintSettings SettingsIn(const TempDir& dir, int dpi = kDefaultResolutionDpi) {
    PrintSettings settings;
    settings.Output = (dir.path() / "out/report-{unique}.{ext}").string();
    settings.PreviewOutput = (dir.path() / "preview/preview-{unique}.{ext}").string();
    settings.Resolution = dpi;
    return settings;
}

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
    Rgb At(int x, int y) const { return PixelAt(surface_.get(), x, y); }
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

// qelprt-bench-check: proves that two shortcuts taken for speed change nothing.
//  1. CairoCanvas leaves out the segments Cairo's path would drop (no length, or continuing a
//     horizontal or vertical run): it must draw exactly what one cairo_line_to per LineTo draws.
//     Both draw the same polylines on RGB24 pages, compared byte for byte: the lines of real
//     reports (from their traces: the demo record at 250, 500 and 1000 Hz and a real recording)
//     at 300 dpi, the same scaled as the vector pages are, and random walks that stand still,
//     double back and run straight.
//  2. DrawTrace rounds its points without Nearest's branches: it must give the points the
//     plain formula with Nearest gives, for random records, scales and halves.
// Exit status 1 on any difference.
//   qelprt-bench-check [--record HEADER.hea]
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchRecord.h"
#include "Floor.h"
#include "PlainLines.h"
#include "canvas/CairoCanvas.h"
#include "draw/Prt_Draw.h"
#include "support/PointCanvas.h"
#include "text/Rounding.h"

namespace qelbench {
namespace {

constexpr double kDpi = 300.0;

struct Page {
    int width = 0;
    int height = 0;
    std::vector<FloorOp> lines;  // MoveTo, LineTo, PenWidth, PenColor; Font marks a break
};

// The pages of a trace, with only what the canvas's lines depend on; every other drawing
// operation becomes a break, where the canvas strokes what it has.
std::vector<Page> LinePages(const Floor& floor) {
    std::vector<Page> pages;
    for (const FloorOp& op : floor.Ops()) {
        switch (op.kind) {
            case FloorKind::BeginPage:
                pages.push_back({op.a ? 3508 : 2480, op.a ? 2480 : 3508, {}});
                break;
            case FloorKind::MoveTo:
            case FloorKind::LineTo:
            case FloorKind::PenWidth:
            case FloorKind::PenColor:
                pages.back().lines.push_back(op);
                break;
            case FloorKind::Font:
            case FloorKind::Align:
                break;
            default:
                if (!pages.empty()) pages.back().lines.push_back(FloorOp(FloorKind::Font));
                break;
        }
    }
    return pages;
}

void ThroughCanvas(qelprt::CairoCanvas& canvas, const FloorOp& op) {
    switch (op.kind) {
        case FloorKind::MoveTo:
            canvas.MoveTo(op.a, op.b);
            break;
        case FloorKind::LineTo:
            canvas.LineTo(op.a, op.b);
            break;
        case FloorKind::PenWidth:
            canvas.SetPenWidth(op.a);
            break;
        case FloorKind::PenColor:
            canvas.SetPenColor(static_cast<std::uint32_t>(op.a));
            break;
        default:
            canvas.Flush();
            break;
    }
}

struct Surface {
    cairo_surface_t* surface;
    cairo_t* cr;
    Surface(int width, int height, double scale) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_scale(cr, scale, scale);
    }
    ~Surface() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
};

// Differing pixels between the two ways of drawing the page's lines: the canvas, and one
// cairo_line_to per LineTo as the canvas did before it left segments out (PlainLines.h).
long Compare(const Page& page, double scale) {
    const int w = static_cast<int>(page.width * scale + 1);
    const int h = static_cast<int>(page.height * scale + 1);
    Surface plain(w, h, scale), merged(w, h, scale);
    PlainLines reference(plain.cr);
    for (const FloorOp& op : page.lines) reference.Do(op);
    reference.Stroke();
    {
        qelprt::CairoCanvas canvas(merged.cr, kDpi);
        for (const FloorOp& op : page.lines) ThroughCanvas(canvas, op);
        canvas.Flush();
    }
    cairo_surface_flush(plain.surface);
    cairo_surface_flush(merged.surface);
    const unsigned char* a = cairo_image_surface_get_data(plain.surface);
    const unsigned char* b = cairo_image_surface_get_data(merged.surface);
    const int stride = cairo_image_surface_get_stride(plain.surface);
    long differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            differing += std::memcmp(a + y * stride + x * 4, b + y * stride + x * 4, 3) != 0;
    return differing;
}

// Walks that stand still, double back and go straight, with every pen width the report uses.
Page RandomWalks(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> step(-2, 2), length(1, 400), pen(0, 4), stay(0, 3);
    Page page{800, 600, {}};
    for (int walk = 0; walk < 300; ++walk) {
        FloorOp width(FloorKind::PenWidth);
        width.a = pen(random);
        page.lines.push_back(width);
        int x = 100 + step(random) * 40, y = 300 + step(random) * 40;
        FloorOp move(FloorKind::MoveTo);
        move.a = x;
        move.b = y;
        page.lines.push_back(move);
        const int n = length(random);
        for (int i = 0; i < n; ++i) {
            // Runs along one axis, repeats, reversals and diagonals.
            const int mode = stay(random);
            if (mode == 0) {
                x += step(random);
            } else if (mode == 1) {
                y += step(random);
            } else if (mode == 2) {
                x += step(random);
                y += step(random);
            }
            x = std::clamp(x, 0, 799);
            y = std::clamp(y, 0, 599);
            FloorOp line(FloorKind::LineTo);
            line.a = x;
            line.b = y;
            page.lines.push_back(line);
            if (random() % 97 == 0) page.lines.push_back(FloorOp(FloorKind::Font));
            if (random() % 89 == 0) {
                FloorOp again(FloorKind::MoveTo);
                again.a = x;
                again.b = y;
                page.lines.push_back(again);
            }
        }
    }
    return page;
}

using qelprt::test::PointCanvas;

// DrawTrace's formula with qelprt::Nearest, as it was written before.
void PlainTrace(std::int32_t rate, const std::int16_t* samples, std::int32_t count, float X0,
                float Y0, float pixelsPerMmX, float pixelsPerMmY, float speed, float gain,
                float unitsPerMv, PointCanvas& canvas) {
    using qelprt::Nearest;
    using qelprt::ToSingle;
    const float x0 = ToSingle(static_cast<double>(X0) * pixelsPerMmX);
    const float y0 = ToSingle(static_cast<double>(Y0) * pixelsPerMmY);
    canvas.MoveTo(Nearest(x0), Nearest(y0));
    const double r = rate == 0 ? 250 : rate;
    for (std::int32_t k = 0; k < count; ++k) {
        const float dx = ToSingle(k / r * speed * pixelsPerMmX);
        const std::int32_t s = samples[k];
        const float dy = ToSingle(-static_cast<double>(s) / unitsPerMv * gain * pixelsPerMmY);
        canvas.LineTo(Nearest(static_cast<double>(x0) + dx), Nearest(static_cast<double>(y0) + dy));
    }
}

// Differing points over many random traces, with scales that put points on halves and beyond
// the Int32 range.
long CompareTraces() {
    std::mt19937 random(20261222);
    const std::int32_t rates[] = {0, 250, 333, 500, 1000};
    const float scales[] = {11.811023622047244f, 2.0f, 2.5f, 0.5f, 4.0f, 1e6f, -3.0f};
    const float gains[] = {5, 10, 20, 2.5f, 1e5f};
    const float units[] = {1000, 200, 2000, 4, 8, 0.001f};
    const float origins[] = {0.0f, 0.25f, 0.5f, 10.0f, 12.5f, -7.25f, 3e8f};
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::uniform_int_distribution<int> small(-40, 40);
    long differing = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<std::int16_t> samples(200);
        for (auto& s : samples)
            s = static_cast<std::int16_t>(round % 3 == 0 ? sample(random) : small(random));
        auto pick = [&random](const auto& values) {
            return values[random() % (sizeof values / sizeof values[0])];
        };
        const std::int32_t rate = pick(rates);
        const float X0 = pick(origins), Y0 = pick(origins), sx = pick(scales), sy = pick(scales);
        const float gain = pick(gains), unitsPerMv = pick(units);
        PointCanvas fast, plain;
        qelprt::DrawTrace(rate, samples.data(), static_cast<std::int32_t>(samples.size()), X0, Y0,
                          sx, sy, 25.0f, gain, unitsPerMv, fast);
        PlainTrace(rate, samples.data(), static_cast<std::int32_t>(samples.size()), X0, Y0, sx, sy,
                   25.0f, gain, unitsPerMv, plain);
        // One polyline each: the MoveTo and a point a sample.
        const auto &a = fast.lines.front(), &b = plain.lines.front();
        for (std::size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
    }
    return differing;
}

}  // namespace
}  // namespace qelbench

int main(int argc, char** argv) {
    using namespace qelbench;
    std::string record = std::string(QEL_ECG_DIR) + "/HR06002.hea";
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--record") record = argv[++i];
    setenv("QELPRT_CONFIG_DIR", "/nonexistent-qelprt-bench-config", 1);
    char folder[] = "/tmp/qelprt-bench-check-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;

    std::vector<MeasuredRecording> recordings;
    for (int rate : {250, 500, 1000}) recordings.push_back(SyntheticRecording(rate));
    try {
        recordings.push_back(WfdbRecording(record));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qelprt-bench-check: %s; the real recording is left out\n", e.what());
    }

    long failures = 0;
    auto report = [&failures](const std::string& what, long differing, std::size_t points) {
        std::printf("%-36s %8zu points  %s\n", what.c_str(), points,
                    differing == 0 ? "identical" : (std::to_string(differing) + " differ").c_str());
        failures += differing != 0;
    };
    for (const MeasuredRecording& recording : recordings) {
        const auto host = MakeHostReport(recording, "012345", 4, 0);
        const Floor floor(PrintReport(*host, 4, folder).front());
        int number = 0;
        for (const Page& page : LinePages(floor)) {
            ++number;
            for (const double scale : {1.0, 72.0 / kDpi}) {
                report(recording.name + " page " + std::to_string(number) +
                           (scale == 1.0 ? " 300 dpi" : " 72 dpi"),
                       Compare(page, scale), page.lines.size());
            }
        }
    }
    for (unsigned seed = 1; seed <= 8; ++seed) {
        const Page page = RandomWalks(seed);
        report("random walks " + std::to_string(seed), Compare(page, 1.0), page.lines.size());
    }
    report("DrawTrace against Nearest", CompareTraces(), 4000 * 201);
    std::filesystem::remove_all(folder);
    std::printf(failures == 0 ? "all identical\n" : "DIFFERENCES FOUND\n");
    return failures == 0 ? 0 : 1;
}

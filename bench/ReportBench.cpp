// qelprt-bench: the report's cost in-process, by page format, print model and sample rate, each
// next to its floor (Floor.h) measured in the same run; a table of medians at the end.
//   qelprt-bench [--quick] [--record HEADER.hea] [Google Benchmark flags]
// --quick keeps the six-page report only. Defaults: 5 repetitions of at least 0.2 s each, in
// random order across all benchmarks.
//   qelprt-bench --run WHAT [--times N] [--rate HZ | --record HEADER.hea] [--pages DIGITS]
//                [--dump DIR]
// runs one report of the demo record (WHAT: null, trace, pdf, svg, png, floor_pdf, floor_svg,
// floor_png) N + 1 times without the benchmark library, for a profiler: the first run warms up,
// the others run inside qelbench::ProfiledReport (callgrind --toggle-collect='*ProfiledReport*').
// --dump DIR also writes the files that report makes (the floor's for floor_*) into DIR, as
// WHAT-N.EXT, for looking at them or rasterising them.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchRecord.h"
#include "Floor.h"
#include "NullModel.h"
#include "job/TQelPrtDllClass.h"
#include "printmodel/CairoPng.h"

namespace qelbench {
namespace {

namespace fs = std::filesystem;

// Each set is a report's page formats, one digit a page. The last must equal kAllPages, since
// --quick keeps the set that matches it.
const std::vector<std::string> kPageSets = {"0", "1", "2", "3", "4", "5", "012345"};
constexpr const char* kAllPages = "012345";
// On the six-page report these give 6, 24 and 48 pages. The table of longer documents has its
// headings and its array of three written for exactly these values.
constexpr int kCopies[] = {1, 4, 8};

// What a benchmark runs, in the order of the table's columns.
enum class What {
    // The values index kNames through Name, so a new entry needs its name at the same place there.
    Null,
    Trace,
    Pdf,
    FloorPdf,
    Svg,
    FloorSvg,
    Png,
    PngEncode,
    FloorPng,
    FloorPngTotal
};

// The benchmarks' names, in the order of What.
constexpr std::array<const char*, 10> kNames = {"null",      "trace",          "pdf", "floor_pdf",
                                                "svg",       "floor_svg",      "png", "png_encode",
                                                "floor_png", "floor_png_total"};
// This compares only the number of names with the last enumerator, so FloorPngTotal has to stay
// last and the order has to be kept by hand.
static_assert(kNames.size() == static_cast<std::size_t>(What::FloorPngTotal) + 1);

const char* Name(What w) { return kNames[static_cast<std::size_t>(w)]; }

// main sets this before any Case prints, since Files hands it to PrintReport.
fs::path g_out;  // where the set-up runs write their files

// One recording and page set, with what its benchmarks need made once, on first use.
class Case {
public:
    Case(std::shared_ptr<const MeasuredRecording> recording, std::string pages)
        : recording_(std::move(recording)), pages_(std::move(pages)) {}

    std::string Label() const { return recording_->name + "/" + pages_; }
    // The host is built for model 4 and output mode 2, but Run sets both again in its own copy, so
    // one host serves every model.
    qelecg::HostReport& Host() {
        if (!host_) host_ = MakeHostReport(*recording_, pages_, 4, 2);
        return *host_;
    }

    // The report in memory: composed and finished, nothing written.
    void Run(int printModel, qelprt::ReportServices services = qelprt::DefaultReportServices()) {
        // Working on a copy of the info leaves the shared host unchanged from one run to the next.
        TestInfo info = Host().info;
        info.PRINT_MODEL = printModel;
        info.OUTPUT_MODE = 2;
        qelprt::RunPrintTask(&Host().ecg, info, std::move(services));
    }

    // The report with each page drawn `copies` times over (NewPage between), for the cost of a
    // page as documents grow.
    void RunCopies(int printModel, int copies) {
        qelprt::ReportServices services = qelprt::DefaultReportServices();
        // This replaces the service that draws a page. copies is captured by value, so the
        // callback does not depend on this function's variables.
        services.DrawPage = [copies](qelprt::TQelPrtDllClass& job, int format) {
            for (int i = 0; i < copies; ++i) {
                // The first copy goes onto the page already open. Only later ones need a new page
                // and its footer, so 4 copies make three NewPage calls.
                if (i > 0) {
                    job.Model->NewPage();
                    job.PrintPageFooter();
                }
                job.DrawPageOfFormat(format);
            }
        };
        Run(printModel, std::move(services));
    }

    // The job is the ordinary one except for the model factory, which ignores its arguments and
    // hands out a NullModel. Model 4 is still named in the info, so the settings are those of a
    // trace report.
    std::int64_t RunNull() {
        qelprt::ReportServices services = qelprt::DefaultReportServices();
        std::int64_t sink = 0;
        services.CreateModel = [&sink](std::int32_t, std::int32_t) {
            auto model = std::make_unique<NullModel>();
            // An aligned object's address has a zero low bit, so this adds nothing. It only makes
            // the returned value depend on the model. The capture by reference is good because
            // sink outlives the call to Run below.
            sink += reinterpret_cast<std::intptr_t>(model.get()) & 1;
            return std::unique_ptr<qelprt::TPrintModel>(std::move(model));
        };
        Run(4, std::move(services));
        return sink;
    }

    // The files a printed report writes, in page order.
    const std::vector<std::string>& Files(int printModel) {
        // Files are kept per model and printed only while the entry is empty. References into a
        // std::map stay valid when other models are added, so callers may hold on to the result.
        auto& files = files_[printModel];
        if (files.empty()) files = PrintReport(Host(), printModel, g_out);
        return files;
    }

    // The size is that of the whole report, summed over its files, with 1 kB as 1024 bytes.
    double Kilobytes(int printModel) {
        double bytes = 0;
        for (const std::string& file : Files(printModel)) bytes += static_cast<double>(file.size());
        return bytes / 1024.0;
    }

    // try_emplace reports whether the surface is new, so the floor is replayed for its size only
    // once. Encoding is switched on because PNG pages otherwise yield no files to add up.
    double FloorKilobytes(FloorSurface surface) {
        auto [at, added] = floorKb_.try_emplace(surface, 0.0);
        if (added)
            for (const std::string& file : TheFloor().Replay(surface, true))
                at->second += static_cast<double>(file.size()) / 1024.0;
        return at->second;
    }

    // The floor is parsed from model 4's output, the trace, which is a single file for all pages,
    // hence front().
    const Floor& TheFloor() {
        if (!floor_) floor_.emplace(Files(4).front());
        return *floor_;
    }

    // The model's PNG pages as image surfaces again, for timing the encoder alone.
    const std::vector<cairo_surface_t*>& Images() {
        // The decoded pages are kept, so that repeated encoding runs work on the same surfaces and
        // decoding stays out of their time.
        if (!images_.empty()) return images_;
        for (const std::string& png : Files(2)) {
            struct Reader {
                const std::string* bytes;
                std::size_t at = 0;
                // Cairo calls this repeatedly for the next n bytes and accepts either all of them
                // or an error, so a request past the end of the file fails without copying
                // anything.
                static cairo_status_t Read(void* closure, unsigned char* data, unsigned int n) {
                    auto* r = static_cast<Reader*>(closure);
                    if (r->at + n > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
                    std::memcpy(data, r->bytes->data() + r->at, n);
                    r->at += n;
                    return CAIRO_STATUS_SUCCESS;
                }
            } reader{&png};
            // The whole stream is read before this call returns, so the reader may live on the
            // stack. The surface returned belongs to this Case.
            images_.push_back(cairo_image_surface_create_from_png_stream(Reader::Read, &reader));
        }
        return images_;
    }

    // Cairo surfaces are reference counted and not freed by the vector, so each one is released
    // here.
    ~Case() {
        for (cairo_surface_t* s : images_) cairo_surface_destroy(s);
    }

private:
    std::shared_ptr<const MeasuredRecording> recording_;
    std::string pages_;
    std::unique_ptr<qelecg::HostReport> host_;
    std::map<int, std::vector<std::string>> files_;
    std::optional<Floor> floor_;
    std::map<FloorSurface, double> floorKb_;
    std::vector<cairo_surface_t*> images_;
};

// The library's model numbers are 1 for PDF, 2 for PNG, 3 for SVG and 4 for the trace. A floor
// gets the number of the model it stands beside, and What::Null falls to 4. Dump picks its file
// extensions by these numbers.
int ModelOf(What w) {
    switch (w) {
        case What::Pdf:
        case What::FloorPdf:
            return 1;
        case What::Png:
        case What::PngEncode:
        case What::FloorPng:
        case What::FloorPngTotal:
            return 2;
        case What::Svg:
        case What::FloorSvg:
            return 3;
        default:
            return 4;
    }
}

// The floor surface a benchmark replays onto; none for the library's own reports.
std::optional<FloorSurface> FloorOf(What w) {
    switch (w) {
        case What::FloorPdf:
            return FloorSurface::Pdf;
        case What::FloorSvg:
            return FloorSurface::Svg;
        case What::FloorPng:
        case What::FloorPngTotal:
            return FloorSurface::Png;
        default:
            return std::nullopt;
    }
}

// One run of what a benchmark times; what it returns keeps the work from being optimised away.
std::int64_t RunOnce(Case& c, What what) {
    // Floors are handled first, so the switch below sees only the library's own work. Of the two
    // PNG floors just FloorPngTotal encodes; for FloorPng the count returned is 0, as no files are
    // made.
    if (const std::optional<FloorSurface> surface = FloorOf(what))
        return static_cast<std::int64_t>(
            c.TheFloor().Replay(*surface, what == What::FloorPngTotal).size());
    switch (what) {
        case What::Null:
            return c.RunNull();
        // The pages are encoded one after another on the calling thread, with nothing drawn again.
        case What::PngEncode: {
            std::int64_t bytes = 0;
            for (cairo_surface_t* page : c.Images())
                bytes += static_cast<std::int64_t>(qelprt::EncodePng(page, 300).size());
            return bytes;
        }
        default:
            c.Run(ModelOf(what));
            return 0;
    }
}

// The timed loop holds only RunOnce. What it needs is made before it, and the counters are worked
// out after it, where a further replay for the floor's size does not count.
void Measure(benchmark::State& state, Case* c, What what) {
    // Set-up outside the clock: files for the sizes, the parsed trace, the decoded pages.
    const std::optional<FloorSurface> surface = FloorOf(what);
    if (surface) c->TheFloor();
    if (what == What::PngEncode) c->Images();
    const int model = ModelOf(what);
    c->Files(model);

    std::int64_t sink = 0;
    for (auto _ : state) {
        sink += RunOnce(*c, what);
        benchmark::DoNotOptimize(sink);
    }
    // SVG and PNG have a file per page, so the number of files is the number of pages. A PDF or a
    // trace is one file however many pages it has, and then the floor's count is used.
    state.counters["pages"] = static_cast<double>(
        c->Files(model).size() > 1 ? c->Files(model).size() : c->TheFloor().PageCount());
    // The floor without encoding writes no files: it is given the model's sizes.
    if (surface && what != What::FloorPng) {
        state.counters["kB"] = c->FloorKilobytes(*surface);
    } else if (what != What::Null) {
        state.counters["kB"] = c->Kilobytes(model);
    }
}

void MeasureCopies(benchmark::State& state, Case* c, int printModel, int copies) {
    for (auto _ : state) c->RunCopies(printModel, copies);
    // The factor 6 holds because main registers these benchmarks only for the six-page case; 8
    // copies make 48 pages.
    state.counters["pages"] = 6.0 * copies;
}

// The medians (or single runs), kept for the table.
class TableReporter : public benchmark::ConsoleReporter {
public:
    // A kB of -1 means the benchmark set no such counter, and Fixed then prints a dash.
    struct Figure {
        double ms = 0;
        double kB = -1;
        double pages = 0;
    };
    std::map<std::string, Figure> figures;
    bool sawAggregates = false;

    // The console output stays as it is, and one figure per benchmark is kept besides. With
    // repetitions that figure is the median; the single runs and the other aggregates, such as the
    // mean, are passed over. With one repetition the run itself is taken.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            if (median) sawAggregates = true;
            if (!median && run.repetitions > 1) continue;
            Figure f;
            // The library gives the time in the benchmark's own unit, so it is brought to
            // milliseconds here, the unit every table and goal works in.
            f.ms = run.GetAdjustedRealTime() * Scale(run.time_unit);
            if (auto at = run.counters.find("kB"); at != run.counters.end()) f.kB = at->second;
            if (auto at = run.counters.find("pages"); at != run.counters.end())
                f.pages = at->second;
            // The function name alone is the key, such as pdf/demo500/0. The full run name would
            // carry suffixes for real time or minimum time, and Table::Find would miss it.
            figures[run.run_name.function_name] = f;
        }
    }

    static double Scale(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kNanosecond:
                return 1e-6;
            case benchmark::kMicrosecond:
                return 1e-3;
            case benchmark::kMillisecond:
                return 1;
            case benchmark::kSecond:
                return 1e3;
        }
        return 1;
    }
};

// Negative values stand for missing measurements throughout the tables, so they become a dash here
// and callers need not test for them.
std::string Fixed(double v, int digits) {
    if (v < 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

// The table keeps a reference to the reporter's figures, so the reporter must outlive it.
class Table {
public:
    explicit Table(const std::map<std::string, TableReporter::Figure>& f) : f_(f) {}

    // Builds the same name that main registers, What's name, a slash and the case's label, so the
    // two have to change together. A benchmark left out by a filter gives a null pointer.
    const TableReporter::Figure* Find(What w, const std::string& label) const {
        auto at = f_.find(std::string(Name(w)) + "/" + label);
        return at == f_.end() ? nullptr : &at->second;
    }
    double Ms(What w, const std::string& label) const {
        const auto* f = Find(w, label);
        return f == nullptr ? -1 : f->ms;
    }
    double Kb(What w, const std::string& label) const {
        const auto* f = Find(w, label);
        return f == nullptr ? -1 : f->kB;
    }
    double Pages(const std::string& label) const {
        // Any of the three can supply the count, so a filtered run still finds it if one of them
        // ran. The fallback of 1 keeps the divisions by pages defined.
        for (What w : {What::Pdf, What::Trace, What::FloorPdf})
            if (const auto* f = Find(w, label); f != nullptr && f->pages > 0) return f->pages;
        return 1;
    }
    // A missing numerator or a denominator of zero or less gives a dash; 105 over 100 gives 1.05.
    static std::string Ratio(double a, double b) { return a < 0 || b <= 0 ? "-" : Fixed(a / b, 2); }

    // A table's head: its columns and the rule under them.
    static void Head(std::initializer_list<const char*> columns) {
        std::string head = "|", rule = "|";
        for (const char* column : columns) {
            head += ' ';
            head += column;
            head += " |";
            rule += "---|";
        }
        std::printf("%s\n%s\n", head.c_str(), rule.c_str());
    }

    // Prints each table as Markdown, a row per label, whether or not its benchmarks ran. The
    // temporary strings behind the c_str() calls live until the printf has returned, so they must
    // stay inside the call.
    void Print(const std::vector<std::string>& labels) const {
        std::printf("\n## In-process medians: the library's own cost and the vector formats\n\n");
        std::printf("ms for the whole report; ratio: to its floor, measured in the same run.\n\n");
        Head({"record/pages", "null model", "trace", "trace/pdf", "pdf", "floor", "ratio", "svg",
              "floor", "ratio"});
        for (const std::string& l : labels) {
            const double trace = Ms(What::Trace, l), pdf = Ms(What::Pdf, l);
            std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", l.c_str(),
                        Fixed(Ms(What::Null, l), 2).c_str(), Fixed(trace, 2).c_str(),
                        trace < 0 || pdf <= 0 ? "-" : (Fixed(100 * trace / pdf, 1) + " %").c_str(),
                        Fixed(pdf, 1).c_str(), Fixed(Ms(What::FloorPdf, l), 1).c_str(),
                        Ratio(pdf, Ms(What::FloorPdf, l)).c_str(),
                        Fixed(Ms(What::Svg, l), 1).c_str(), Fixed(Ms(What::FloorSvg, l), 1).c_str(),
                        Ratio(Ms(What::Svg, l), Ms(What::FloorSvg, l)).c_str());
        }
        std::printf("\n## In-process medians: PNG pages at 300 dpi\n\n");
        std::printf(
            "ms for the whole report. total: as the model makes it, each page recorded, then "
            "drawn and encoded on a thread of its own while the report goes on; the floor draws "
            "on bare image surfaces and encodes with the same encoder, page after page on one "
            "thread; floor draw: the floor without encoding; encode alone: the model's pages "
            "encoded again, already drawn, one after another.\n\n");
        Head({"record/pages", "total", "floor", "ratio", "floor draw", "encode alone",
              "total a page"});
        for (const std::string& l : labels) {
            const double total = Ms(What::Png, l);
            std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", l.c_str(),
                        Fixed(total, 1).c_str(), Fixed(Ms(What::FloorPngTotal, l), 1).c_str(),
                        Ratio(total, Ms(What::FloorPngTotal, l)).c_str(),
                        Fixed(Ms(What::FloorPng, l), 1).c_str(),
                        Fixed(Ms(What::PngEncode, l), 1).c_str(),
                        Fixed(total < 0 ? -1 : total / Pages(l), 1).c_str());
        }
        std::printf("\n## File sizes, kB for the report (a page in brackets)\n\n");
        Head({"record/pages", "pages", "trace", "pdf", "floor pdf", "svg", "floor svg", "png",
              "floor png"});
        for (const std::string& l : labels) {
            const double pages = Pages(l);
            // Shows the report's size with the share of one page in brackets: 1200 kB over 6 pages
            // prints as 1200 (200).
            auto both = [&](double kb) {
                return kb < 0 ? std::string("-") : Fixed(kb, 0) + " (" + Fixed(kb / pages, 0) + ")";
            };
            std::printf("| %s | %.0f | %s | %s | %s | %s | %s | %s | %s |\n", l.c_str(), pages,
                        both(Kb(What::Trace, l)).c_str(), both(Kb(What::Pdf, l)).c_str(),
                        both(Kb(What::FloorPdf, l)).c_str(), both(Kb(What::Svg, l)).c_str(),
                        both(Kb(What::FloorSvg, l)).c_str(), both(Kb(What::Png, l)).c_str(),
                        both(Kb(What::FloorPngTotal, l)).c_str());
        }
        std::printf("\n## Longer documents: ms a page, every page of the report drawn N times\n\n");
        Head({"model", "6 pages", "24 pages", "48 pages", "48 / 6"});
        for (const char* model : {"pages_trace", "pages_pdf"}) {
            double perPage[3] = {-1, -1, -1};
            int i = 0;
            for (int copies : kCopies) {
                auto at = f_.find(std::string(model) + "/" + std::to_string(copies));
                // The time is for the whole document, so it is divided by its pages: 480 ms with 8
                // copies is 480 / 48 = 10 ms a page. An entry that was not measured keeps its -1.
                if (at != f_.end()) perPage[i] = at->second.ms / (6.0 * copies);
                ++i;
            }
            // Adding 6 skips the prefix pages_ and leaves trace or pdf as the row's name.
            std::printf("| %s | %s | %s | %s | %s |\n", model + 6, Fixed(perPage[0], 2).c_str(),
                        Fixed(perPage[1], 2).c_str(), Fixed(perPage[2], 2).c_str(),
                        Ratio(perPage[2], perPage[0]).c_str());
        }
    }

    // Sets the figures against fixed limits and only prints the outcome; the exit status does not
    // depend on it. A recording that was not loaded has no figures, so its goals come out as not
    // measured.
    void Goals(const std::string& demo, const std::string& real, const std::string& fast) const {
        std::printf("\n## Goals\n\n");
        // A negative value means there is nothing to judge. A value exactly on the limit counts as
        // met.
        auto line = [](const std::string& goal, double value, const char* unit, double limit) {
            if (value < 0) {
                std::printf("- %s: not measured\n", goal.c_str());
                return;
            }
            std::printf("- %s: %s %s (goal %s %s): %s\n", goal.c_str(), Fixed(value, 3).c_str(),
                        unit, Fixed(limit, 3).c_str(), unit, value <= limit ? "met" : "MISSED");
        };
        for (const std::string& label : {demo + "/" + kAllPages, real + "/" + kAllPages}) {
            const double pdf = Ms(What::Pdf, label);
            const double pages = Pages(label);
            const double floor = Ms(What::FloorPdf, label);
            // Missing parts must be caught before the division, since two values of -1 would
            // otherwise give a ratio of 1 and pass for a measurement.
            line(label + ": six pages to PDF / floor", pdf < 0 || floor <= 0 ? -1 : pdf / floor,
                 "x", 1.05);
            line(label + ": six pages to PDF, a page", pdf < 0 ? -1 : pdf / pages, "ms", 110);
            const double trace = Ms(What::Trace, label);
            line(label + ": trace model / PDF", pdf <= 0 || trace < 0 ? -1 : 100 * trace / pdf, "%",
                 5);
            const double kb = Kb(What::Pdf, label);
            line(label + ": PDF size a page", kb < 0 ? -1 : kb / pages, "kB", 250);
            const double png = Ms(What::Png, label);
            line(label + ": PNG 300 dpi, drawn and encoded, a page (six-page report / 6)",
                 png < 0 ? -1 : png / pages, "ms", 250);
        }
        double worst = -1;
        std::string worstLabel;
        for (const auto& [name, figure] : f_) {
            // The slash in png/ keeps png_encode out, and the second test drops the six-page
            // reports, so only single pages of all recordings compete. With --quick there are
            // none, and worst stays at -1.
            if (name.rfind("png/", 0) != 0 ||
                name.find("/" + std::string(kAllPages)) != std::string::npos)
                continue;
            if (figure.ms > worst) {
                worst = figure.ms;
                worstLabel = name;
            }
        }
        line("one A4 page to PNG at 300 dpi, the slowest single page (" + worstLabel + ")", worst,
             "ms", 250);
        const std::string at500 = demo + "/" + kAllPages, at1000 = fast + "/" + kAllPages;
        // The 1000 Hz recording has twice the samples of the 500 Hz one, so a ratio near 2 is what
        // purely proportional work would give.
        for (What w : {What::Pdf, What::Svg, What::Png, What::Trace}) {
            const double a = Ms(w, at500), b = Ms(w, at1000);
            line(std::string(Name(w)) + " at 1000 Hz / at 500 Hz (six pages)",
                 a <= 0 || b < 0 ? -1 : b / a, "x", 2.2);
        }
    }

private:
    const std::map<std::string, TableReporter::Figure>& f_;
};

// Not inlined: the profiler counts what runs inside it.
[[gnu::noinline]] void ProfiledReport(Case& c, What what) {
    // The result goes through DoNotOptimize so that the work inside cannot be dropped.
    benchmark::DoNotOptimize(RunOnce(c, what));
}

// The files of one report of what: the model's as printed, or the floor's replay.
void Dump(Case& c, What what, const fs::path& folder) {
    const std::optional<FloorSurface> surface = FloorOf(what);
    // Encoding is on, so that the PNG floor has files to write too.
    const std::vector<std::string> files =
        surface ? c.TheFloor().Replay(*surface, true) : c.Files(ModelOf(what));
    // Indexed by ModelOf, whose numbers start at 1, so the first entry is only a placeholder.
    static constexpr const char* kExtensions[] = {"", "pdf", "png", "svg", "jsonl"};
    fs::create_directories(folder);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path path = folder / (std::string(Name(what)) + "-" + std::to_string(i + 1) +
                                        "." + kExtensions[ModelOf(what)]);
        std::ofstream(path, std::ios::binary) << files[i];
    }
}

// Returns 2 for a name it does not know and 0 after the runs. Exceptions are left to main, which
// reports them and still removes the folder.
int RunForProfiler(const std::string& name, int times,
                   std::shared_ptr<const MeasuredRecording> recording, const std::string& pages,
                   const std::string& dump) {
    std::optional<What> what;
    for (What w : {What::Null, What::Trace, What::Pdf, What::FloorPdf, What::Svg, What::FloorSvg,
                   What::Png, What::FloorPng})
        if (name == Name(w)) what = w;
    if (!what) {
        std::fprintf(stderr,
                     "qelprt-bench: --run takes null, trace, pdf, svg, png, floor_pdf, "
                     "floor_svg or floor_png\n");
        return 2;
    }
    // The floor's PNG pages are encoded, as the model's are.
    if (*what == What::FloorPng) what = What::FloorPngTotal;
    Case c(std::move(recording), pages);
    // Dumping comes before the warm-up, so its printing and replaying stay outside ProfiledReport.
    if (!dump.empty()) Dump(c, *what, dump);
    benchmark::DoNotOptimize(RunOnce(c, *what));  // the warm-up, which also makes the floor
    for (int i = 0; i < times; ++i) ProfiledReport(c, *what);
    return 0;
}

std::string DefaultRecord() {
    // An empty variable counts as unset. A --record option replaces either choice.
    if (const char* r = std::getenv("QELBENCH_RECORD"); r != nullptr && *r != '\0') return r;
    return std::string(QEL_ECG_DIR) + "/HR06002.hea";
}

}  // namespace
}  // namespace qelbench

// Takes out its own options, passes the rest to the benchmark library, then either makes the runs
// for a profiler and ends, or registers and runs the benchmarks and prints the tables.
int main(int argc, char** argv) {
    using namespace qelbench;
    bool quick = false;
    std::string record = DefaultRecord();
    std::string run, pages = kAllPages, dump;
    int times = 1, rate = 500;
    bool recordGiven = false;
    std::vector<char*> args = {argv[0]};
    bool repetitionsGiven = false, minTimeGiven = false, interleavingGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick") {
            quick = true;
        } else if (arg == "--record" && i + 1 < argc) {
            record = argv[++i];
            recordGiven = true;
        } else if (arg == "--run" && i + 1 < argc) {
            run = argv[++i];
        } else if (arg == "--times" && i + 1 < argc) {
            times = std::atoi(argv[++i]);
        } else if (arg == "--rate" && i + 1 < argc) {
            rate = std::atoi(argv[++i]);
        } else if (arg == "--pages" && i + 1 < argc) {
            pages = argv[++i];
        } else if (arg == "--dump" && i + 1 < argc) {
            dump = argv[++i];
        } else {
            // rfind from position 0 tests for a prefix, since these flags carry their value after
            // an equals sign. A flag given by the user switches off the matching default below.
            repetitionsGiven |= arg.rfind("--benchmark_repetitions", 0) == 0;
            minTimeGiven |= arg.rfind("--benchmark_min_time", 0) == 0;
            interleavingGiven |= arg.rfind("--benchmark_enable_random_interleaving", 0) == 0;
            args.push_back(argv[i]);
        }
    }
    // args holds bare pointers into these strings, so they must live as long as args is in use and
    // must not change after data() is taken.
    std::string repetitions = "--benchmark_repetitions=5";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    std::string minTime = "--benchmark_min_time=0.2";
    // Showing aggregates only goes with the default repetitions; a user who sets the number also
    // decides what is shown.
    if (!repetitionsGiven) {
        args.push_back(repetitions.data());
        args.push_back(aggregates.data());
    }
    if (!minTimeGiven) args.push_back(minTime.data());
    // A figure and its floor then see the same disturbances from the rest of the machine.
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    if (!interleavingGiven) args.push_back(interleaving.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    // No settings file; the printed files go to a folder of our own.
    setenv("QELPRT_CONFIG_DIR", "/nonexistent-qelprt-bench-config", 1);
    // 300 dpi matches the resolution the floor replays at, so a model and its floor fill pages of
    // the same size.
    setenv("QELPRT_RESOLUTION", "300", 1);
    // A writable array is needed because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/qelprt-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    g_out = folder;

    if (!run.empty()) {
        // The code stays 1 if an exception cuts the run short, and the folder is removed either
        // way.
        int code = 1;
        try {
            auto recording = std::make_shared<MeasuredRecording>(
                recordGiven ? WfdbRecording(record) : SyntheticRecording(rate));
            code = RunForProfiler(run, times, std::move(recording), pages, dump);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "qelprt-bench: %s\n", e.what());
        }
        fs::remove_all(g_out);
        return code;
    }

    std::vector<std::shared_ptr<const MeasuredRecording>> recordings;
    // The order matters: the calls at the end take index 0 as the 500 Hz demo, index 2 as the 1000
    // Hz one and index 3 as the real recording, and the longer documents use the first.
    for (int rate : {500, 250, 1000})
        recordings.push_back(std::make_shared<MeasuredRecording>(SyntheticRecording(rate)));
    try {
        recordings.push_back(std::make_shared<MeasuredRecording>(WfdbRecording(record)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qelprt-bench: %s; the real recording is left out\n", e.what());
    }

    // The registered benchmarks hold plain pointers to the cases. Owning each through unique_ptr
    // keeps its address when the vector grows, and the vector may be cleared only after the
    // benchmarks have run.
    std::vector<std::unique_ptr<Case>> cases;
    std::vector<std::string> labels;
    for (const auto& recording : recordings) {
        for (const std::string& pages : kPageSets) {
            if (quick && pages != kAllPages) continue;
            cases.push_back(std::make_unique<Case>(recording, pages));
            Case* c = cases.back().get();
            labels.push_back(c->Label());
            for (What w :
                 {What::Null, What::Trace, What::Pdf, What::FloorPdf, What::Svg, What::FloorSvg,
                  What::Png, What::PngEncode, What::FloorPng, What::FloorPngTotal}) {
                auto* b = benchmark::RegisterBenchmark(
                    (std::string(Name(w)) + "/" + c->Label()).c_str(), Measure, c, w);
                // Wall-clock time is used because the PNG model draws and encodes on other
                // threads, whose work the calling thread's CPU time would not show.
                b->Unit(benchmark::kMillisecond)->UseRealTime();
                // A six-page PNG report takes over half a second: a few iterations a repetition
                // steady its median.
                if (!minTimeGiven && ModelOf(w) == 2) b->MinTime(pages == kAllPages ? 1.5 : 0.4);
            }
        }
    }

    // Longer documents are timed on one case only, the first recording with all six pages, which
    // --quick keeps as well.
    const std::string longLabel = recordings.front()->name + "/" + kAllPages;
    for (const auto& c : cases) {
        if (c->Label() != longLabel) continue;
        for (int copies : kCopies) {
            for (auto [name, model] : {std::pair("pages_trace", 4), std::pair("pages_pdf", 1)}) {
                benchmark::RegisterBenchmark(
                    (std::string(name) + "/" + std::to_string(copies)).c_str(), MeasureCopies,
                    c.get(), model, copies)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }

    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    Table table(reporter.figures);
    table.Print(labels);
    // A fourth recording exists only if the real record could be read. The dash stands in as a
    // name that matches no figure.
    table.Goals(recordings[0]->name, recordings.size() > 3 ? recordings[3]->name : "-",
                recordings[2]->name);
    cases.clear();
    fs::remove_all(g_out);
    return 0;
}

#include "printmodel/PngPageWorkers.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "canvas/CairoCanvas.h"
#include "canvas/CairoHandles.h"
#include "printmodel/CairoPng.h"
#include "qelprt/error.hpp"

namespace qelprt {
namespace {

// The pixels of the pages being drawn at once stay within this: nine pages at 300 dpi, two at
// 600. A page waits for a worker rather than start one beyond it.
constexpr std::uint64_t kPixelBudgetBytes = std::uint64_t{320} << 20;

unsigned Processors() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

// The page drawn as the model drew its pages before they were recorded, then encoded.
std::string DrawAndEncode(const PageFrame& frame, const PageRecording& page,
                          PngPageWorkers::ThreadCanvas& worker) {
    cairo::SurfaceHandle surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, frame.widthPx, frame.heightPx));
    CheckCairo(cairo_surface_status(surface.get()), "cannot make a PNG page of " +
                                                        std::to_string(frame.widthPx) + " x " +
                                                        std::to_string(frame.heightPx) + " pixels");
    cairo::ContextHandle cr = NewCairoContext(surface.get(), "cannot start a PNG page");
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    CairoCanvas& canvas = worker.On(cr.get(), frame.dpi);
    page.DrawOn(canvas);
    // Binding strokes the lines still pending on the page before it ends.
    canvas.Bind(worker.rest.get());
    CheckCairo(cairo_status(cr.get()), "cannot end a PNG page");
    cr.reset();
    CheckCairo(cairo_surface_status(surface.get()), "cannot end a PNG page");
    return EncodeAndSpendPng(surface.get(), frame.dpi);
}

}  // namespace

CairoCanvas& PngPageWorkers::ThreadCanvas::On(cairo_t* cr, double dpi) {
    if (!canvas) {
        restSurface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
        CheckCairo(cairo_surface_status(restSurface.get()),
                   "cannot make a PNG worker's scratch surface");
        rest = NewCairoContext(restSurface.get(), "cannot make a PNG worker's scratch surface");
        canvas = std::make_unique<CairoCanvas>(cr, dpi, fonts);
    } else {
        canvas->Bind(cr);
    }
    return *canvas;
}

PngPageWorkers::PngPageWorkers(std::shared_ptr<const FontLibrary> fonts, unsigned maxWorkers)
    : fonts_(fonts), maxWorkers_(maxWorkers != 0 ? maxWorkers : Processors()), own_(fonts) {}

PngPageWorkers::~PngPageWorkers() {
    {
        const std::lock_guard lock(mutex_);
        failed_ = true;  // the pages still queued are not wanted any more
    }
    JoinAll();
}

void PngPageWorkers::Add(const PageFrame& frame, PageRecording page) {
    std::unique_lock lock(mutex_);
    if (closed_) throw QelError(QELPRT_E_INTERNAL, "a PNG page after the document was finished");
    if (failed_) ThrowFirstError();
    results_.emplace_back();
    // The page before goes to a worker; this one waits, and if it stays the last one it is
    // drawn by this thread in Finish, which would only wait otherwise. So a report of one page
    // starts no thread.
    std::optional<Job> next(Job{results_.size() - 1, frame, std::move(page)});
    pending_.swap(next);
    if (!next) return;
    queue_.push_back(std::move(*next));
    const PageFrame& queued = queue_.back().frame;
    const std::uint64_t pageBytes = static_cast<std::uint64_t>(std::max(queued.widthPx, 0)) * 4 *
                                    static_cast<std::uint64_t>(std::max(queued.heightPx, 0));
    const bool withinBudget =
        threads_.empty() || pageBytes * (threads_.size() + 1) <= kPixelBudgetBytes;
    if (queue_.size() > idle_ && threads_.size() < maxWorkers_ && withinBudget) {
        try {
            threads_.emplace_back(&PngPageWorkers::Work, this);
        } catch (const std::exception& e) {
            // With a worker running the page waits for it; with none this thread draws it.
            if (threads_.empty()) {
                Job job = std::move(queue_.back());
                queue_.pop_back();
                lock.unlock();
                DrawHere(job);
                return;
            }
        }
    }
    lock.unlock();
    ready_.notify_one();
}

const std::vector<std::string>& PngPageWorkers::Finish() {
    std::optional<Job> last;
    {
        const std::lock_guard lock(mutex_);
        last.swap(pending_);
    }
    if (last) DrawHere(*last);
    JoinAll();
    const std::lock_guard lock(mutex_);
    ThrowFirstError();
    for (Result& result : results_) files_.push_back(std::move(result.file));
    results_.clear();
    return files_;
}

void PngPageWorkers::Work() {
    ThreadCanvas canvas(fonts_);
    std::unique_lock lock(mutex_);  // after the canvas: released before the canvas goes
    for (;;) {
        ++idle_;
        ready_.wait(lock, [this] { return !queue_.empty() || closed_; });
        --idle_;
        if (queue_.empty()) return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        if (failed_) continue;
        lock.unlock();
        Result result;
        try {
            result.file = DrawAndEncode(job.frame, job.page, canvas);
        } catch (...) {
            result.error = std::current_exception();
        }
        job.page = {};
        lock.lock();
        if (result.error) failed_ = true;
        results_[job.index] = std::move(result);
    }
}

void PngPageWorkers::DrawHere(Job& job) {
    Result result;
    try {
        result.file = DrawAndEncode(job.frame, job.page, own_);
    } catch (...) {
        result.error = std::current_exception();
    }
    const std::lock_guard lock(mutex_);
    if (result.error) failed_ = true;
    results_[job.index] = std::move(result);
}

void PngPageWorkers::JoinAll() {
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
}

void PngPageWorkers::ThrowFirstError() const {
    for (const Result& result : results_)
        if (result.error) std::rethrow_exception(result.error);
}

}  // namespace qelprt

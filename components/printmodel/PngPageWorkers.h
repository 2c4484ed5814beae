// The PNG files of a report's recorded pages, each drawn and encoded on a worker thread while
// the report goes on. A page goes to a worker when the next page arrives; the last one is drawn
// by the report's own thread in Finish, which would otherwise only wait, so a one-page report
// starts no thread. Workers start one for each page up to the number of processors, and while
// the pages being drawn hold at most about 320 MB of pixels (a page of A4 at 300 dpi holds
// 35 MB); each draws page after page on a canvas of its own (a canvas and its font map serve
// one thread). All of them are joined before Finish returns or the
// object goes, whichever way it goes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "canvas/CairoCanvas.h"
#include "canvas/CairoHandles.h"
#include "canvas/FontLibrary.h"
#include "printmodel/CairoPages.h"
#include "printmodel/PageRecording.h"

namespace qelprt {

class PngPageWorkers {
public:
    // A canvas made on the thread that draws with it, with the first page it draws, and the
    // pixel it rests on between pages, so that it holds no finished page.
    struct ThreadCanvas {
        explicit ThreadCanvas(std::shared_ptr<const FontLibrary> library)
            : fonts(std::move(library)) {}

        std::shared_ptr<const FontLibrary> fonts;
        cairo::SurfaceHandle restSurface;
        cairo::ContextHandle rest;
        std::unique_ptr<CairoCanvas> canvas;

        // canvas, bound to cr.
        CairoCanvas& On(cairo_t* cr, double dpi);
    };

    // At most maxWorkers threads (0: one for each processor).
    explicit PngPageWorkers(std::shared_ptr<const FontLibrary> fonts, unsigned maxWorkers = 0);
    ~PngPageWorkers();
    PngPageWorkers(const PngPageWorkers&) = delete;
    PngPageWorkers& operator=(const PngPageWorkers&) = delete;

    // The next page, white, of frame's pixels, with page drawn on it. Throws the error of an
    // earlier page that failed.
    void Add(const PageFrame& frame, PageRecording page);
    // Waits for every page and returns their files in page order; throws the error of the first
    // page that failed (QelError as CheckCairo and EncodePng give them). Pages may not be added
    // afterwards.
    const std::vector<std::string>& Finish();
    const std::vector<std::string>& Files() const { return files_; }

private:
    struct Job {
        std::size_t index = 0;
        PageFrame frame;
        PageRecording page;
    };
    struct Result {
        std::string file;
        std::exception_ptr error;
    };

    void Work();
    // On the calling thread: the last page, or every page when no thread can be started.
    void DrawHere(Job& job);
    void JoinAll();
    void ThrowFirstError() const;  // holding mutex_

    std::shared_ptr<const FontLibrary> fonts_;
    unsigned maxWorkers_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> queue_;
    std::vector<Result> results_;
    unsigned idle_ = 0;    // workers waiting for a page
    bool closed_ = false;  // no more pages: workers leave once the queue is empty
    bool failed_ = false;  // a page failed: the rest are not drawn
    std::vector<std::thread> threads_;
    std::optional<Job> pending_;  // the page added last, not given to a worker yet
    ThreadCanvas own_;            // the calling thread's
    std::vector<std::string> files_;
};

}  // namespace qelprt

// The fonts every Cairo canvas draws with: one fontconfig configuration, the system's fonts plus
// the library's own aliases for the report's font names ("黑体"/"SimHei", "宋体"/"SimSun").
// Immutable once made and safe to share between threads. Pango's objects must not be shared
// between threads, so each thread draws with font maps of its own.
//
// The process's library (Shared) draws with fontconfig's current configuration, so that the
// configuration is read once per process: Pango's font maps call FcInit on a thread of their
// own, which loads the whole default configuration again unless one is current. What this does
// to the process's fontconfig state:
//   - a process that has not used fontconfig yet gets its current configuration loaded by the
//     first report (as FcInit would), and it stays current;
//   - a host that already initialised fontconfig keeps its configuration: nothing is replaced
//     or destroyed, so the host's FcConfig pointers stay valid, and the reports draw with the
//     fonts of that configuration (a configuration without Chinese faces is a font error);
//   - either way the four aliases are added to that configuration, once: the host's own lookups
//     of those four names then get the same faces as the report. A host that matches fonts on
//     other threads should make its first report (or call FontLibrary::Shared) before them,
//     since fontconfig does not lock a configuration while rules are added;
//   - a host that later replaces the current configuration (FcConfigSetCurrent,
//     FcInitReinitialize) does not change the reports: the library keeps its reference.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/CairoHandles.h"
#include "host/Export.h"

namespace qelprt {

class QEL_EXPORT FontLibrary : public std::enable_shared_from_this<FontLibrary> {
public:
    // The process's library, made on first use (thread-safe) and kept until exit. Throws
    // QelError(QELPRT_E_FONT) when no Chinese font is installed; a later call tries again.
    static std::shared_ptr<const FontLibrary> Shared();

    // A library of its own: the system configuration, the built-in aliases, then extraXml (a
    // fontconfig document, for example to reject fonts) before the fonts are scanned.
    // Throws QelError(QELPRT_E_FONT) when a report font resolves to a face without Chinese
    // characters.
    explicit FontLibrary(std::string_view extraXml = {});

    // Shared's library: fontconfig's current configuration (loaded if the process has none) with
    // the built-in aliases added to it once.
    struct ProcessConfiguration {};
    explicit FontLibrary(ProcessConfiguration);

    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // A new Pango font map over this configuration, for one thread at a time.
    cairo::FontMapHandle NewFontMap() const;
    // The calling thread's font map over this configuration, shared by the thread's canvases
    // so that faces and fontsets are loaded once per thread, not once per report. A thread that
    // ends hands its map on to the next new thread (so there are as many maps as threads ever
    // drew at once). A library not owned by a shared_ptr gets a new map each time.
    cairo::FontMapHandle ThreadFontMap() const;

    // The family fontconfig picks for a Chinese character in the font named utf8Name.
    std::string ChineseFamily(std::string_view utf8Name) const;

    // For reading: the configuration is shared and must not change.
    FcConfig* Config() const { return config_.get(); }

    // The maps of ended threads, taken by the next new ones; how many there are.
    std::size_t IdleFontMaps() const;

private:
    void RequireChinese() const;
    cairo::FontMapHandle TakeIdleOrNewMap() const;
    void PutBack(cairo::FontMapHandle map) const;

    cairo::FcConfigHandle config_;
    mutable std::mutex idleMutex_;
    mutable std::vector<cairo::FontMapHandle> idle_;
};

// A face's family in English where the face names one, else its first family: fontconfig
// otherwise orders the names by the locale.
QEL_EXPORT std::string FontFamilyName(const FcPattern* face);

}  // namespace qelprt

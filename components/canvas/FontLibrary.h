// The fonts every Cairo canvas draws with: one fontconfig configuration, the system's fonts plus
// the library's own aliases for the report's font names ("黑体"/"SimHei", "宋体"/"SimSun").
// Immutable once made and safe to share between threads. Pango's objects must not be shared
// between threads, so each thread draws with font maps of its own.
#pragma once

#include <memory>
#include <string>
#include <string_view>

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

    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // A new Pango font map over this configuration, for one thread at a time.
    cairo::FontMapHandle NewFontMap() const;
    // The calling thread's font map over this configuration, shared by the thread's canvases
    // so that faces and fontsets are loaded once per thread, not once per report. A library not
    // owned by a shared_ptr gets a new map each time.
    cairo::FontMapHandle ThreadFontMap() const;

    // The family fontconfig picks for a Chinese character in the font named utf8Name.
    std::string ChineseFamily(std::string_view utf8Name) const;

    // For reading: the configuration is shared and must not change.
    FcConfig* Config() const { return config_.get(); }

private:
    cairo::FcConfigHandle config_;
};

// A face's family in English where the face names one, else its first family: fontconfig
// otherwise orders the names by the locale.
QEL_EXPORT std::string FontFamilyName(const FcPattern* face);

}  // namespace qelprt

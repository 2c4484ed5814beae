// The print model: the document a report is composed on, and how it is finished.
// Lengths are millimetres from the page's top-left corner; device positions are pixels.
// Texts are GBK bytes. Every operation may raise QelError, which ends the report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/Export.h"
#include "host/TCanvas.h"

namespace qelprt {

// 96 bytes; the report reads PixelsPerMmX (byte 48) and PixelsPerMmY (byte 56).
struct TPrintScale {
    double DpiX = 0;
    double DpiY = 0;
    double PageWidthMm = 0;
    double PageHeightMm = 0;
    double PageWidthPx = 0;
    double PageHeightPx = 0;
    double PixelsPerMmX = 0;
    double PixelsPerMmY = 0;
    double Reserved[4] = {};
};
static_assert(sizeof(TPrintScale) == 96);
static_assert(offsetof(TPrintScale, PixelsPerMmX) == 48);
static_assert(offsetof(TPrintScale, PixelsPerMmY) == 56);

class TPrintModel {
public:
    // Added by the average-beat page to some MmToPixelsX results.
    std::int32_t OffsetXPx = 0;

    virtual ~TPrintModel() = default;

    virtual void Print() = 0;
    virtual TCanvas& GetCanvas() = 0;
    virtual TPrintScale GetScale() = 0;
    virtual std::int32_t GetPageWidthMm() = 0;
    virtual std::int32_t GetPageHeightMm() = 0;
    // For the pages opened next.
    virtual void SetLandscape(bool landscape) = 0;
    virtual void SetFontSize(std::int32_t points) = 0;
    virtual void SetFontName(std::string_view gbkName) = 0;
    virtual void SetClosingValue(float value) = 0;
    // 0 left at x; 2 centred on the page (x is 0).
    virtual void SetAlignment(std::uint8_t alignment) = 0;
    // The print line.
    virtual float GetY() = 0;
    virtual void SetY(float y) = 0;
    virtual void SetOpeningValue(float value) = 0;
    virtual void BeginDoc() = 0;
    virtual void EndDoc() = 0;
    virtual void NewPage() = 0;
    // The ECG grid in that box; the print line then stands at its bottom.
    virtual void DrawGrid(float left, float top, float right, float bottom) = 0;
    virtual void DrawSeparator(std::int32_t kind) = 0;
    virtual TRect MmRect(float left, float top, float right, float bottom) = 0;
    // In the current font and alignment; the print line then stands below the text.
    virtual void TextOutMm(std::string_view gbk, float x, float y) = 0;
    // Wrapped in the rectangle.
    virtual void DrawTextRect(std::string_view gbk, const TRect& rect, std::int32_t kind) = 0;
    virtual float TextWidthMm(std::string_view gbk) = 0;
    // The footer of the page that is current when the page is closed, 6 points.
    virtual void PrintFooter(std::string_view gbk) = 0;
    virtual std::int32_t MmToPixelsX(std::uint8_t flag, double mm) = 0;
    virtual std::int32_t MmToPixelsY(std::uint8_t flag, double mm) = 0;
    virtual void Preview() = 0;

    // The files the last Print or Preview wrote, in page order; none before, and none for a
    // document that went to a printer.
    virtual std::vector<std::string> WrittenFiles() const { return {}; }
};

// The resolutions the models draw at, dots per inch. The finest keeps a raster A4 page within
// 160 MB (139 MB at 600 dpi, where 2400 dpi would take 2.2 GB).
inline constexpr std::int32_t kMinResolutionDpi = 72;
inline constexpr std::int32_t kMaxResolutionDpi = 600;

// What one report sets of where its document goes; anything unset comes from the settings.
struct TPrintDestination {
    std::optional<std::string> Output;  // pattern for printed and previewed files alike
    std::optional<std::string> Printer;
    std::optional<std::string> Server;       // print server; empty: the print library's own choice
    std::optional<std::int32_t> Resolution;  // kMinResolutionDpi..kMaxResolutionDpi

    bool Empty() const { return !Output && !Printer && !Server && !Resolution; }
};

// PRINT_MODEL numbers.
enum PrintModelKind : std::int32_t {
    kPrintModelPrinter = 0,
    kPrintModelPdf = 1,
    kPrintModelPng = 2,
    kPrintModelSvg = 3,
    kPrintModelTrace = 4,
};

}  // namespace qelprt

// A new model of the kind `printModel` names, owned by the caller, with the settings read
// afresh; null when the number names no model of this build. `reserved` is always 0.
QEL_EXPORT qelprt::TPrintModel* GetPrintModelEx(std::int32_t reserved, std::int32_t printModel);

// The same with the settings read afresh and then what `destination` sets put over them.
QEL_EXPORT qelprt::TPrintModel* GetPrintModelFor(std::int32_t printModel,
                                                 const qelprt::TPrintDestination& destination);

// The warnings of the settings a new model would read now: one for each value that cannot be
// used as given, naming the key, the value and its source, and saying what is used instead.
QEL_EXPORT std::vector<std::string> GetPrintSettingsWarnings();

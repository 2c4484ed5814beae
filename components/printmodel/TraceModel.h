// The trace print model (PRINT_MODEL 4): draws nothing and records every operation of the
// model and of its canvas, in call order, as JSON lines (docs/trace-format.md). Hosts compare
// traces to check their reports. Its metrics are fixed so that a trace depends on the report
// alone: A4, 300 dots per inch, and a font metric that needs no fonts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/Export.h"
#include "host/TPrintModel.h"
#include "printmodel/PageMetrics.h"
#include "printmodel/PrintSettings.h"

namespace qelprt {

inline constexpr double kTraceDpi = 300.0;
inline constexpr double kTracePixelsPerMm = kTraceDpi / kMmPerInch;
inline constexpr std::int32_t kTraceDefaultFontPoints = 8;
inline constexpr std::string_view kTraceDefaultFontName = "\xCB\xCE\xCC\xE5";  // 宋体
inline constexpr std::int32_t kTraceMaxFontPoints = 1000;

class TraceModel;

// The canvas of a TraceModel. Its font is the model's font.
class QEL_EXPORT TraceCanvas : public TCanvas {
public:
    void MoveTo(std::int32_t x, std::int32_t y) override;
    void LineTo(std::int32_t x, std::int32_t y) override;
    std::int32_t GetPenWidth() const override;
    void SetPenWidth(std::int32_t pixels) override;
    TColor GetPenColor() const override;
    void SetPenColor(TColor color) override;
    void SetFontName(std::string_view gbkName) override;
    std::int32_t GetFontSize() const override;
    void SetFontSize(std::int32_t points) override;
    void TextOut(std::int32_t x, std::int32_t y, std::string_view gbk) override;
    std::int32_t TextWidth(std::string_view gbk) override;
    std::int32_t TextHeight(std::string_view gbk) override;
    void Rectangle(std::int32_t left, std::int32_t top, std::int32_t right,
                   std::int32_t bottom) override;
    void StretchDraw(const TRect& dest, const TBitmap& bitmap) override;
    void ClipRect(const TRect& clip) override;
    void NoClip() override;

private:
    friend class TraceModel;
    explicit TraceCanvas(TraceModel& model) : model_(model) {}

    TraceModel& model_;
    std::int32_t penWidth_ = 1;
    TColor penColor_ = 0;
};

class QEL_EXPORT TraceModel : public TPrintModel {
public:
    // Keeps the trace in memory only: Print and Preview record their lines and write nothing.
    TraceModel();
    // Print writes the trace to settings.Output, Preview to settings.PreviewOutput and then
    // starts settings.PreviewCommand on it; the extension is "jsonl". Nothing is written
    // otherwise, so a model dropped after an error leaves no file.
    explicit TraceModel(PrintSettings settings);
    ~TraceModel() override;
    TraceModel(const TraceModel&) = delete;
    TraceModel& operator=(const TraceModel&) = delete;

    // The trace so far: JSON lines, each ended by '\n'.
    const std::string& Text() const { return trace_; }
    // The same, one element per line, without the '\n'.
    std::vector<std::string> Lines() const;
    // The file the last Print or Preview wrote; empty until then and in memory.
    const std::string& OutputPath() const { return outputPath_; }

    void Print() override;
    TCanvas& GetCanvas() override;
    TPrintScale GetScale() override;
    std::int32_t GetPageWidthMm() override;
    std::int32_t GetPageHeightMm() override;
    void SetLandscape(bool landscape) override;
    void SetFontSize(std::int32_t points) override;
    void SetFontName(std::string_view gbkName) override;
    void SetClosingValue(float value) override;
    void SetAlignment(std::uint8_t alignment) override;
    float GetY() override;
    void SetY(float y) override;
    void SetOpeningValue(float value) override;
    void BeginDoc() override;
    void EndDoc() override;
    void NewPage() override;
    void DrawGrid(float left, float top, float right, float bottom) override;
    void DrawSeparator(std::int32_t kind) override;
    TRect MmRect(float left, float top, float right, float bottom) override;
    void TextOutMm(std::string_view gbk, float x, float y) override;
    void DrawTextRect(std::string_view gbk, const TRect& rect, std::int32_t kind) override;
    float TextWidthMm(std::string_view gbk) override;
    void PrintFooter(std::string_view gbk) override;
    std::int32_t MmToPixelsX(std::uint8_t flag, double mm) override;
    std::int32_t MmToPixelsY(std::uint8_t flag, double mm) override;
    void Preview() override;
    std::vector<std::string> WrittenFiles() const override;

private:
    friend class TraceCanvas;

    void SetPointHeads();
    bool Landscape() const { return begun_ ? pageLandscape_ : pendingLandscape_; }
    void OpenPage(std::int32_t page);
    void SetFont(std::string_view op, std::int32_t points);
    std::int32_t ToPixels(std::string_view op, double mm) const;
    void Commit(const std::string& pattern);

    std::optional<PrintSettings> settings_;
    std::string trace_;
    TraceCanvas canvas_;
    std::string outputPath_;
    std::int32_t page_ = 0;
    bool begun_ = false;
    bool pendingLandscape_ = false;
    bool pageLandscape_ = false;
    float y_ = 0.0f;
    std::int32_t fontPoints_ = kTraceDefaultFontPoints;
    std::string fontName_{kTraceDefaultFontName};
    std::string footer_;  // GBK; the footer the open page will carry when it is closed
    // The lines of MoveTo and LineTo, their heads up to the x value made for the current page.
    struct PointLine {
        void SetHead(std::string_view op, std::int32_t page);
        void Append(std::string& out, std::int32_t x, std::int32_t y);
        // The head (at most 37 bytes), two numbers of up to 11, ,"y": and }\n.
        char buffer[72];
        std::size_t headSize = 0;
    };
    PointLine moveTo_;
    PointLine lineTo_;
};

// The fixed font metric, in half-ems: 1 for each byte below 0x80, 2 for each other character
// (a double-byte GBK character, or a single byte that starts none).
std::int64_t TraceTextHalfEms(std::string_view gbk);

}  // namespace qelprt

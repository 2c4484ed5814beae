// A print model double that writes each call as one line "Op arg arg", for tests of the driver
// and of errors raised in the middle of a report.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/TPrintModel.h"

namespace qelprt::test {

// Accepts every canvas call and keeps nothing: the setters leave the getters' fixed answers as
// they are, and text measures 0 wide and high. Drawing through GetCanvas therefore leaves no line
// in the CallLog.
class NullCanvas : public TCanvas {
public:
    void MoveTo(std::int32_t, std::int32_t) override {}
    void LineTo(std::int32_t, std::int32_t) override {}
    std::int32_t GetPenWidth() const override { return 1; }
    void SetPenWidth(std::int32_t) override {}
    TColor GetPenColor() const override { return 0; }
    void SetPenColor(TColor) override {}
    void SetFontName(std::string_view) override {}
    std::int32_t GetFontSize() const override { return 8; }
    void SetFontSize(std::int32_t) override {}
    void TextOut(std::int32_t, std::int32_t, std::string_view) override {}
    std::int32_t TextWidth(std::string_view) override { return 0; }
    std::int32_t TextHeight(std::string_view) override { return 0; }
    void Rectangle(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void StretchDraw(const TRect&, const TBitmap&) override {}
    void ClipRect(const TRect&) override {}
    void NoClip() override {}
};

// What a RecordingModel saw; it outlives the model, which the report releases.
struct CallLog {
    // In call order. RecordingServices adds its "create" and "page N" lines to the same list, so a
    // test can check how page routines and model calls interleave.
    std::vector<std::string> calls;
    // The texts given to PrintFooter, kept apart because calls holds only the bare operation name.
    std::vector<std::string> footers;
};

class RecordingModel : public TPrintModel {
public:
    explicit RecordingModel(CallLog& log) : log_(log) {}
    // Written straight to the log, not through Log, so before is not run here: an exception
    // leaving a destructor would end the program.
    ~RecordingModel() override { log_.calls.push_back("released"); }

    // Called before each operation is logged, with its name; a test may throw from it.
    std::function<void(const std::string&)> before;

    void Print() override { Log("Print"); }
    TCanvas& GetCanvas() override { return canvas_; }
    TPrintScale GetScale() override { return {}; }
    // A4 upright in millimetres, and still so after SetLandscape(true).
    std::int32_t GetPageWidthMm() override { return 210; }
    std::int32_t GetPageHeightMm() override { return 297; }
    void SetLandscape(bool landscape) override {
        Log(landscape ? "SetLandscape true" : "SetLandscape false");
    }
    void SetFontSize(std::int32_t points) override { Log("SetFontSize " + std::to_string(points)); }
    void SetFontName(std::string_view) override { Log("SetFontName"); }
    void SetClosingValue(float value) override { Log("SetClosingValue " + Number(value)); }
    void SetAlignment(std::uint8_t) override { Log("SetAlignment"); }
    // Stays 0 whatever SetY was given; neither call is logged.
    float GetY() override { return 0; }
    void SetY(float) override {}
    void SetOpeningValue(float value) override { Log("SetOpeningValue " + Number(value)); }
    void BeginDoc() override { Log("BeginDoc"); }
    void EndDoc() override { Log("EndDoc"); }
    void NewPage() override { Log("NewPage"); }
    void DrawGrid(float, float, float, float) override { Log("DrawGrid"); }
    void DrawSeparator(std::int32_t) override { Log("DrawSeparator"); }
    TRect MmRect(float, float, float, float) override { return {}; }
    void TextOutMm(std::string_view, float, float) override { Log("TextOutMm"); }
    void DrawTextRect(std::string_view, const TRect&, std::int32_t) override {
        Log("DrawTextRect");
    }
    float TextWidthMm(std::string_view) override { return 0; }
    void PrintFooter(std::string_view text) override {
        Log("PrintFooter");
        // Comes after Log, so when before throws, neither list gets an entry for this footer.
        log_.footers.emplace_back(text);
    }
    std::int32_t MmToPixelsX(std::uint8_t, double) override { return 0; }
    std::int32_t MmToPixelsY(std::uint8_t, double) override { return 0; }
    void Preview() override { Log("Preview"); }

private:
    // Shortens std::to_string's six decimals: 2.5 gives "2.500000", then "2.5"; 10 gives
    // "10.000000", then "10.", then "10". The point stops the stripping, so the zero of 10
    // survives.
    static std::string Number(float v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
        return s;
    }
    // The hook gets the whole line, arguments included, such as "SetFontSize 8". If it throws, the
    // line is not logged.
    void Log(const std::string& line) {
        if (before) before(line);
        log_.calls.push_back(line);
    }
    // A reference, so the log must still exist when the destructor writes "released".
    CallLog& log_;
    NullCanvas canvas_;
};

}  // namespace qelprt::test

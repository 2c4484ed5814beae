/*
 * Runs one report from the checks of its record to the finished document. RunReport refuses
 * unusable values, creates the model, composes the pages through RunFormatIndex or RunFormatList,
 * then prints or previews and keeps the names of the written files. Both ways end in DrawPage,
 * which calls the page drawer of the services; DrawPageOfFormat maps a format number to the job's
 * own page routine. The composing steps share the job's Model field, which is set only while
 * RunReport runs, so they work only inside it.
 */
#include <string>

#include "canvas/Gbk.h"
#include "host/HostText.h"
#include "job/TQelPrtDllClass.h"
#include "qelprt/error.hpp"

namespace qelprt {
namespace {

// Model points at the running report's model and at nothing once RunReport is left, on every
// path out of it.
class ModelInUse {
public:
    // The field is held by reference, so the job must outlive this guard.
    ModelInUse(TPrintModel*& field, TPrintModel* model) : field_(field) { field_ = model; }
    ~ModelInUse() { field_ = nullptr; }
    ModelInUse(const ModelInUse&) = delete;
    ModelInUse& operator=(const ModelInUse&) = delete;

private:
    TPrintModel*& field_;
};

[[noreturn]] void Refuse(const std::string& why) { throw QelError(QELPRT_E_DATA, why); }

}  // namespace

void TQelPrtDllClass::CheckPageValues() const {
    const std::string_view list = Text(Ecg->PageList);
    bool wavePages = false;
    if (list.empty()) {
        if (Ecg->PrintFormat < 0 || Ecg->PrintFormat > 5)
            Refuse("PrintFormat " + std::to_string(Ecg->PrintFormat) +
                   " is no page format (0 to 5), and PageList is empty");
        // Format 5 is the one format accepted without a Gain above 0.
        wavePages = Ecg->PrintFormat != 5;
    } else {
        // One usable digit is enough: "9,2" passes here, and RunFormatList then draws format 2
        // alone.
        if (list.find_first_of("012345") == std::string_view::npos)
            Refuse("PageList \"" + GbkToUtf8(list) +
                   "\" names no page: it takes the digits 0 to 5");
        // "5" alone leaves this false, while "35" makes it true and so needs a Gain above 0.
        wavePages = list.find_first_of("01234") != std::string_view::npos;
    }
    if (Ecg->SampleRate <= 0)
        Refuse("SampleRate " + std::to_string(Ecg->SampleRate) +
               " is no number of samples a second (above 0)");
    if (Ecg->UnitsPerMv <= 0)
        Refuse("UnitsPerMv " + std::to_string(Ecg->UnitsPerMv) +
               " is no number of sample units a millivolt (above 0)");
    if (wavePages && Ecg->Gain <= 0)
        Refuse(
            "Gain " + std::to_string(Ecg->Gain) +
            " is no gain: mm/mV above 0, or 15 for 10 mm/mV on the limb leads and 5 on the others");
}

void TQelPrtDllClass::RunReport() {
    // Both checks come before the model is made, so a refused record opens no document.
    CheckPageValues();
    CheckStartTime();
    std::unique_ptr<TPrintModel> model = services_.CreateModel(0, Info.PRINT_MODEL);
    if (!model)
        throw QelError(QELPRT_E_NO_MODEL, "PRINT_MODEL " + std::to_string(Info.PRINT_MODEL) +
                                              " names no print model of this build");
    // Declared after the model and so destroyed before it: Model is null by the time the model is
    // deleted.
    ModelInUse inUse(Model, model.get());

    // The view reads the host's own bytes, which must stay unchanged until the last page is drawn.
    std::string_view list = Text(Ecg->PageList);
    if (list.empty())
        RunFormatIndex(Ecg->PrintFormat);
    else
        RunFormatList(list);

    // Any other mode composes the document but neither prints nor previews it.
    switch (Info.OUTPUT_MODE) {
        case 0:
            Model->Print();
            break;
        case 1:
            Model->Preview();
            break;
        default:
            break;
    }
    // Taken now because the model is destroyed on return.
    FilesWritten = Model->WrittenFiles();
}

void TQelPrtDllClass::RunFormatIndex(std::int32_t format) {
    // Formats 1 to 4 are landscape, 0 and 5 upright; the setting counts for the pages opened next,
    // so it must precede BeginDoc.
    Model->SetLandscape(format != 0 && format <= 4);
    Model->SetOpeningValue(4.0f);
    Model->BeginDoc();
    PrintPageFooter();
    if (format >= 0 && format <= 5) DrawPage(format);
    Model->SetClosingValue(0.5f);
    Model->EndDoc();
}

// The digits are taken in their fixed order whatever their order in the list; each gives one
// page at most, and all other characters are ignored.
void TQelPrtDllClass::RunFormatList(std::string_view list) {
    auto has = [list](char digit) { return list.find(digit) != std::string_view::npos; };
    TPrintModel& m = *Model;

    m.SetLandscape(!has('0'));
    if (list == "5") m.SetLandscape(false);

    if (has('0')) {
        m.BeginDoc();
        PrintPageFooter();
        DrawPage(0);
        if (has('1')) {
            // The direction must change before NewPage, or the new page would open in that of the
            // page before.
            m.SetLandscape(true);
            m.NewPage();
            PrintPageFooter();
            DrawPage(1);
        }
        if (has('2')) {
            m.SetLandscape(true);
            PrintPageFooter();
            m.NewPage();
            DrawPage(2);
        }
        if (has('3')) {
            m.SetLandscape(true);
            PrintPageFooter();
            m.NewPage();
            DrawPage(3);
        }
        if (has('4')) {
            m.SetLandscape(true);
            m.NewPage();
            PrintPageFooter();
            DrawPage(4);
        }
        if (has('5')) {
            m.SetLandscape(false);
            m.NewPage();
            PrintPageFooter();
            DrawPage(5);
        }
        m.EndDoc();
    } else if (list != "5") {
        m.BeginDoc();
        if (has('1')) {
            m.SetLandscape(true);
            PrintPageFooter();
            DrawPage(1);
        }
        if (has('2')) {
            m.SetLandscape(true);
            PrintPageFooter();
            // Without format 1 this is the first page, already opened by BeginDoc, and a break
            // would leave a blank page before it.
            if (has('1')) m.NewPage();
            DrawPage(2);
        }
        if (has('3')) {
            m.SetLandscape(true);
            PrintPageFooter();
            if (has('1') || has('2')) m.NewPage();
            DrawPage(3);
        }
        if (has('4')) {
            m.SetLandscape(true);
            // List "4" draws on the first page; "14" breaks first and draws on the second.
            if (has('1') || has('2') || has('3')) m.NewPage();
            PrintPageFooter();
            DrawPage(4);
        }
        if (has('5')) {
            m.SetLandscape(false);
            m.NewPage();
            PrintPageFooter();
            DrawPage(5);
        }
        m.EndDoc();
    } else {
        m.BeginDoc();
        PrintPageFooter();
        DrawPage(5);
        m.EndDoc();
    }
}

void TQelPrtDllClass::DrawPage(int format) {
    // Both fields are set before the drawing, whose warnings name the page: for list "04", format
    // 4 is page 2.
    ++PageNumber;
    PageFormat = format;
    services_.DrawPage(*this, format);
}

void TQelPrtDllClass::DrawPageOfFormat(int format) {
    switch (format) {
        case 0:
            DrawPage12x1Portrait();
            break;
        case 1:
            DrawPage6x2();
            break;
        case 2:
            DrawPage3x4Rhythm3();
            break;
        case 3:
            DrawPage3x4Rhythm1();
            break;
        case 4:
            DrawPage12x1Landscape();
            break;
        case 5:
            DrawPageAverageBeats();
            break;
        default:
            break;
    }
}

}  // namespace qelprt

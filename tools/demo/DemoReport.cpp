// qelprt-demo: renders a report of a built-in synthetic recording through QelPrintTaskEx, as a
// workstation would call the library.
//   qelprt-demo [--model N] [--pages DIGITS] [--output-mode N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SyntheticEcg.h"
#include "qelprt/hostrt.h"
#include "qelprt/qelprt.h"

namespace {

// The texts of one report, released when it goes.
class Texts {
public:
    ~Texts() {
        for (QelString s : owned_) QelStrRelease(s);
    }
    // Makes a host string and notes it for release. A null result is passed on to the caller but
    // not noted, so the destructor releases only strings that were really made.
    QelString operator()(const char* utf8) {
        QelString s = QelStrFromUtf8(utf8);
        if (s != nullptr) owned_.push_back(s);
        return s;
    }

private:
    std::vector<QelString> owned_;
};

int Usage() {
    std::fprintf(stderr, "usage: qelprt-demo [--model N] [--pages DIGITS] [--output-mode N]\n");
    return 2;
}

}  // namespace

// Builds the signal, the lists and the two records, makes the one library call, then frees what it
// built. Returns 0 for a finished report, 1 for a failed one and 2 for a wrong command line.
int main(int argc, char** argv) {
    int model = 1;
    int outputMode = 0;
    std::string pages = "012345";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Each option takes a value, so a last argument with nothing after it is a usage error
        // whatever it says; the argv[++i] below therefore stays in range.
        if (i + 1 >= argc) return Usage();
        if (arg == "--model")
            model = std::atoi(argv[++i]);
        else if (arg == "--pages")
            pages = argv[++i];
        else if (arg == "--output-mode")
            outputMode = std::atoi(argv[++i]);
        else
            return Usage();
    }

    qeldemo::SyntheticEcg signal = qeldemo::MakeSyntheticEcg(10.0);
    Texts text;

    // The buffers point into signal's vectors, which must stay unchanged until the report is done.
    // Lengths are in bytes: 10 s at 500 samples a second are 5000 samples, so 10000. Entries 12 to
    // 17 stay value-initialized.
    std::vector<TLeadBuffer> leads(18);
    for (int k = 0; k < 12; ++k)
        leads[k] = {signal.leads[k].data(), static_cast<int32_t>(signal.leads[k].size() * 2)};
    // One average beat per lead, 60/72 s at 500 a second cut down to 416 samples, or 832 bytes.
    // This array comes from the host runtime, so it goes back through QelArrayRelease and not
    // delete.
    auto* beats = static_cast<TLeadBuffer*>(QelArrayNew(12, sizeof(TLeadBuffer)));
    for (int k = 0; k < 12; ++k)
        beats[k] = {signal.averages[k].data(), static_cast<int32_t>(signal.averages[k].size() * 2)};

    TStrings* columns = QelStringsNew();
    for (const char* heading : {"导联", "Q(mV)", "R(mV)", "S(mV)", "ST(mV)"})
        QelStringsAdd(columns, text(heading));
    TObjectList* rows = QelObjectListNew();
    // Keeps the row lists at hand, so that each can be freed by itself before the object list that
    // refers to them.
    std::vector<TStrings*> rowLists;
    for (const char* lead : {"I", "II", "V1", "V5"}) {
        TStrings* row = QelStringsNew();
        for (const char* cell : {lead, "-0.05", "1.10", "-0.20", "0.02"})
            QelStringsAdd(row, text(cell));
        QelObjectListAdd(rows, row);
        rowLists.push_back(row);
    }
    TMeasureTable table{};
    table.Title = text("测量值");
    table.Columns = columns;
    table.Rows = rows;
    TObjectList* tables = QelObjectListNew();
    // The list gets the address of a local variable, so table has to outlive the print call.
    QelObjectListAdd(tables, &table);

    TEcgRecord ecg{};
    ecg.PageList = text(pages.c_str());
    ecg.SampleRate = signal.sampleRate;
    ecg.StartTime = 0.0f;
    ecg.RhythmLead = 1;
    ecg.Gain = 10;
    ecg.UnitsPerMv = signal.unitsPerMv;
    ecg.HeartRate = text("72");
    ecg.PRInterval = text("160");
    ecg.QRSDuration = text("90");
    ecg.QT = text("380");
    ecg.QTc = text("416");
    ecg.PAxis = text("45");
    ecg.QRSAxis = text("60");
    ecg.TAxis = text("40");
    ecg.SV1 = text("0.85");
    ecg.RV5 = text("1.62");
    ecg.POn = signal.pOn;
    ecg.POff = signal.pOff;
    ecg.QRSOn = signal.qrsOn;
    ecg.QRSOff = signal.qrsOff;
    ecg.TOff = signal.tOff;
    ecg.Leads = leads.data();
    ecg.AvgBeats = beats;
    ecg.MeasureTables = tables;

    TestInfo info{};
    info.HOSPITAL_NAME = text("示范医院");
    info.PATIENT_NAME = text("张三");
    info.SEX = text("男");
    info.BIRTHDAY = text("1961-04-18");
    info.EXAM_TIME = text("2026-12-22 09:30:00");
    info.PRINT_TIME = text("2026-12-22 09:45");
    info.TREAD_ID = text("MZ20261222001");
    info.INHOSPITAL_ID = text("ZY0042");
    info.BED_NO = text("12");
    info.DEPARTMENT = text("心内科");
    info.CLINIC_IMPRESSION = text("胸闷待查");
    info.DIAGNOSIS = text("窦性心律\n正常心电图");
    info.CONFIRMER = text("李医生");
    info.CONFIRM_TIME = text("2026-12-22 10:00");
    info.SAVER = text("王护士");
    info.PRINT_MODEL = model;
    info.OUTPUT_MODE = outputMode;

    char message[512];
    int32_t code = QelPrintTaskEx(&ecg, info, message, sizeof message);

    // The records refer to these lists and arrays during the call, so they are freed only after
    // it, and before the result is looked at so that a failure frees them too. The strings go
    // last, when text is destroyed at the end of main.
    for (TStrings* row : rowLists) QelStringsFree(row);
    QelObjectListFree(rows);
    QelObjectListFree(tables);
    QelStringsFree(columns);
    QelArrayRelease(beats);

    if (code != QELPRT_OK) {
        std::fprintf(stderr, "qelprt-demo: the report failed (code %d): %s\n", code, message);
        return 1;
    }
    const char* output = std::getenv("QELPRT_OUTPUT");
    std::printf("qelprt-demo: report of pages \"%s\" finished with print model %d%s%s\n",
                pages.c_str(), model, output ? "; output pattern " : "", output ? output : "");
    return 0;
}

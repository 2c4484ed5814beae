#include "BenchRecord.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "job/TQelPrtDllClass.h"
#include "qelprt/hostrt.h"

namespace qelbench {
namespace {

// The demo's waves, copied so that the rate can change.
struct Wave {
    double at;      // seconds after the beat's start
    double width;   // standard deviation, seconds
    double height;  // mV in lead II
};

constexpr std::array<Wave, 5> kBeat = {{
    {0.20, 0.025, 0.15},
    {0.335, 0.008, -0.10},
    {0.36, 0.010, 1.20},
    {0.385, 0.009, -0.25},
    {0.62, 0.045, 0.30},
}};

constexpr std::array<std::array<double, 2>, 12> kLeadShape = {{
    {0.6, 0.7},
    {1.0, 1.0},
    {0.4, 0.3},
    {-0.8, -0.85},
    {0.1, 0.2},
    {0.7, 0.65},
    {0.3, -0.6},
    {0.6, -0.2},
    {0.8, 0.5},
    {0.9, 1.1},
    {0.8, 1.3},
    {0.7, 1.0},
}};

constexpr double kBeatSeconds = 60.0 / 72.0;

double BeatValue(double t, int lead) {
    double mv = 0;
    for (std::size_t w = 0; w < kBeat.size(); ++w) {
        const double d = (t - kBeat[w].at) / kBeat[w].width;
        const bool qrs = w >= 1 && w <= 3;
        mv += kBeat[w].height * kLeadShape[lead][qrs ? 1 : 0] * std::exp(-0.5 * d * d);
    }
    return mv;
}

std::int16_t ToUnits(double mv, int unitsPerMv) {
    return static_cast<std::int16_t>(std::clamp(std::lround(mv * unitsPerMv), -32768L, 32767L));
}

void SetMarks(Recording& r) {
    auto sample = [&](double s) { return static_cast<int>(s * r.sampleRate); };
    r.pOn = sample(0.15);
    r.pOff = sample(0.25);
    r.qrsOn = sample(0.32);
    r.qrsOff = sample(0.41);
    r.tOff = sample(0.74);
}

constexpr std::array<const char*, 12> kLeadNames = {"I",  "II", "III", "aVR", "aVL", "aVF",
                                                    "V1", "V2", "V3",  "V4",  "V5",  "V6"};

bool SameName(std::string a, std::string b) {
    auto lower = [](std::string& s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    lower(a);
    lower(b);
    return a == b;
}

std::string Folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

Recording SyntheticRecording(int rate, double seconds) {
    Recording r;
    r.name = "demo" + std::to_string(rate);
    r.sampleRate = rate;
    const int n = static_cast<int>(seconds * rate);
    const int beat = static_cast<int>(kBeatSeconds * rate);
    r.leads.assign(12, std::vector<std::int16_t>(n));
    r.averages.assign(12, std::vector<std::int16_t>(beat));
    for (int lead = 0; lead < 12; ++lead) {
        for (int i = 0; i < n; ++i) {
            const double t = std::fmod(static_cast<double>(i) / rate, kBeatSeconds);
            const double wander = 0.03 * std::sin(2 * M_PI * 0.3 * i / rate + lead);
            r.leads[lead][i] = ToUnits(BeatValue(t, lead) + wander, r.unitsPerMv);
        }
        for (int i = 0; i < beat; ++i)
            r.averages[lead][i] = ToUnits(BeatValue(static_cast<double>(i) / rate, lead), 1000);
    }
    SetMarks(r);
    return r;
}

Recording ReadWfdbRecording(const std::string& headerPath) {
    std::ifstream header(headerPath);
    if (!header) throw std::runtime_error("cannot open " + headerPath);
    std::string line;
    std::getline(header, line);
    std::istringstream first(line);
    Recording r;
    int signals = 0;
    long samples = 0;
    std::string rate;
    first >> r.name >> signals >> rate >> samples;
    r.sampleRate = std::atoi(rate.c_str());
    if (signals <= 0 || r.sampleRate <= 0 || samples <= 0)
        throw std::runtime_error(headerPath + ": no signals");

    std::string dataFile;
    int offset = 0;
    std::vector<std::string> names;
    double gain = 0;
    for (int s = 0; s < signals && std::getline(header, line); ++s) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream fields(line);
        std::string file, format, gainText, word, name;
        fields >> file >> format >> gainText;
        while (fields >> word) name = word;
        if (format.rfind("16", 0) != 0) throw std::runtime_error(headerPath + ": not format 16");
        const std::size_t plus = format.find('+');
        offset = plus == std::string::npos ? 0 : std::atoi(format.c_str() + plus + 1);
        dataFile = file;
        gain = std::atof(gainText.c_str());
        names.push_back(name);
    }
    if (static_cast<int>(names.size()) != signals)
        throw std::runtime_error(headerPath + ": too few signal lines");

    std::ifstream data(Folder(headerPath) + dataFile, std::ios::binary);
    if (!data) throw std::runtime_error("cannot open the signals of " + headerPath);
    std::vector<char> bytes((std::istreambuf_iterator<char>(data)), {});
    const std::size_t frame = static_cast<std::size_t>(signals) * 2;
    if (bytes.size() < static_cast<std::size_t>(offset) + frame * samples)
        throw std::runtime_error(headerPath + ": the signal file is too short");

    r.unitsPerMv = static_cast<int>(std::lround(gain > 0 ? gain : 200));
    r.leads.assign(12, std::vector<std::int16_t>(samples));
    for (int lead = 0; lead < 12; ++lead) {
        const auto at = std::find_if(names.begin(), names.end(), [&](const std::string& n) {
            return SameName(n, kLeadNames[lead]);
        });
        if (at == names.end())
            throw std::runtime_error(headerPath + ": no lead " + kLeadNames[lead]);
        const std::size_t column = static_cast<std::size_t>(at - names.begin()) * 2;
        for (long i = 0; i < samples; ++i) {
            const auto* p =
                reinterpret_cast<const unsigned char*>(bytes.data() + offset + frame * i + column);
            r.leads[lead][i] = static_cast<std::int16_t>(p[0] | p[1] << 8);
        }
    }
    const int beat = std::min<long>(static_cast<long>(kBeatSeconds * r.sampleRate), samples);
    r.averages.clear();
    for (const auto& lead : r.leads) r.averages.emplace_back(lead.begin(), lead.begin() + beat);
    SetMarks(r);
    return r;
}

HostReport::HostReport(const Recording& recording, const std::string& pages, int printModel,
                       int outputMode)
    : leads_(18) {
    for (int k = 0; k < 12; ++k)
        leads_[k] = {recording.leads[k].data(),
                     static_cast<std::int32_t>(recording.leads[k].size() * 2)};
    beats_ = static_cast<TLeadBuffer*>(QelArrayNew(12, sizeof(TLeadBuffer)));
    for (int k = 0; k < 12; ++k)
        beats_[k] = {recording.averages[k].data(),
                     static_cast<std::int32_t>(recording.averages[k].size() * 2)};

    columns_ = QelStringsNew();
    for (const char* heading : {"导联", "Q(mV)", "R(mV)", "S(mV)", "ST(mV)"})
        QelStringsAdd(columns_, Text(heading));
    rows_ = QelObjectListNew();
    for (const char* lead : {"I", "II", "V1", "V5"}) {
        TStrings* row = QelStringsNew();
        for (const char* cell : {lead, "-0.05", "1.10", "-0.20", "0.02"})
            QelStringsAdd(row, Text(cell));
        QelObjectListAdd(rows_, row);
        rowLists_.push_back(row);
    }
    table_ = std::make_unique<TMeasureTable>();
    *table_ = {};
    table_->Title = Text("测量值");
    table_->Columns = columns_;
    table_->Rows = rows_;
    tables_ = QelObjectListNew();
    QelObjectListAdd(tables_, table_.get());

    ecg.PageList = Text(pages.c_str());
    ecg.SampleRate = recording.sampleRate;
    ecg.RhythmLead = 1;
    ecg.Gain = 10;
    ecg.UnitsPerMv = recording.unitsPerMv;
    ecg.HeartRate = Text("72");
    ecg.PRInterval = Text("160");
    ecg.QRSDuration = Text("90");
    ecg.QT = Text("380");
    ecg.QTc = Text("416");
    ecg.PAxis = Text("45");
    ecg.QRSAxis = Text("60");
    ecg.TAxis = Text("40");
    ecg.SV1 = Text("0.85");
    ecg.RV5 = Text("1.62");
    ecg.POn = recording.pOn;
    ecg.POff = recording.pOff;
    ecg.QRSOn = recording.qrsOn;
    ecg.QRSOff = recording.qrsOff;
    ecg.TOff = recording.tOff;
    ecg.Leads = leads_.data();
    ecg.AvgBeats = beats_;
    ecg.MeasureTables = tables_;

    info.HOSPITAL_NAME = Text("示范医院");
    info.PATIENT_NAME = Text("张三");
    info.SEX = Text("男");
    info.BIRTHDAY = Text("1961-04-18");
    info.EXAM_TIME = Text("2026-12-22 09:30:00");
    info.PRINT_TIME = Text("2026-12-22 09:45");
    info.TREAD_ID = Text("MZ20261222001");
    info.INHOSPITAL_ID = Text("ZY0042");
    info.BED_NO = Text("12");
    info.DEPARTMENT = Text("心内科");
    info.CLINIC_IMPRESSION = Text("胸闷待查");
    info.DIAGNOSIS = Text("窦性心律\n正常心电图");
    info.CONFIRMER = Text("李医生");
    info.CONFIRM_TIME = Text("2026-12-22 10:00");
    info.SAVER = Text("王护士");
    info.PRINT_MODEL = printModel;
    info.OUTPUT_MODE = outputMode;
}

HostReport::~HostReport() {
    for (TStrings* row : rowLists_) QelStringsFree(row);
    QelObjectListFree(rows_);
    QelObjectListFree(tables_);
    QelStringsFree(columns_);
    QelArrayRelease(beats_);
    for (QelString s : texts_) QelStrRelease(s);
}

QelString HostReport::Text(const char* utf8) {
    QelString s = QelStrFromUtf8(utf8);
    if (s != nullptr) texts_.push_back(s);
    return s;
}

std::vector<std::string> PrintReport(const HostReport& host, int printModel,
                                     const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    static int serial = 0;
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about "r" + std::string.
    std::string prefix("r");
    prefix += std::to_string(++serial);
    prefix += '-';
    setenv("QELPRT_OUTPUT", (folder / (prefix + "{unique}.{ext}")).c_str(), 1);
    TestInfo info = host.info;
    info.PRINT_MODEL = printModel;
    info.OUTPUT_MODE = 0;
    qelprt::RunPrintTask(&host.ecg, info);
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> files;
    for (const fs::path& path : paths) {
        std::ifstream in(path, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        fs::remove(path);
    }
    return files;
}

}  // namespace qelbench

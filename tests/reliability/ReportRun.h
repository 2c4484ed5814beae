// Whole reports as a host makes them: a complete record whose every buffer is an allocation of
// exactly the size the record states (so that AddressSanitizer sees any read beyond it), run
// through QelPrintTaskEx into a folder of its own, with what it left there read back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qelprt/host/ECGClass.h"
#include "qelprt/hostrt.h"
#include "qelprt/qelprt.h"
#include "support/Files.h"
#include "support/HostRecords.h"
#include "support/TempDir.h"

namespace qelprt::test {

namespace fs = std::filesystem;

inline constexpr int kModelPdf = 1, kModelPng = 2, kModelSvg = 3, kModelTrace = 4;

// The models of this build besides the trace and the printer.
inline std::vector<int> DocumentModels() {
#ifdef QELPRT_HAVE_CAIRO
    return {kModelPdf, kModelPng, kModelSvg};
#else
    return {};
#endif
}

using Texts = std::vector<std::string>;
using Rows = std::vector<std::optional<Texts>>;

class FullRecord {
public:
    static constexpr int kRate = 500;
    static constexpr int kSeconds = 10;
    static constexpr int kLeads = 18;
    static constexpr int kBeatSamples = 600;

    FullRecord() : leads_(kLeads), samples_(kLeads) {
        for (int k = 0; k < kLeads; ++k) {
            samples_[k] = std::make_unique<std::int16_t[]>(kRate * kSeconds);
            for (int i = 0; i < kRate * kSeconds; ++i)
                samples_[k][i] = static_cast<std::int16_t>((k * 37 + i * 7) % 400 - 200);
            leads_[k] = {samples_[k].get(), kRate * kSeconds * 2};
        }
        TEcgRecord& ecg = records.ecg;
        ecg.PageList = records.Bytes("012345");
        ecg.SampleRate = kRate;
        ecg.RhythmLead = 1;
        ecg.Gain = 10;
        ecg.UnitsPerMv = 1000;
        ecg.HeartRate = records.Bytes("72");
        ecg.PRInterval = records.Bytes("160");
        ecg.QRSDuration = records.Bytes("96");
        ecg.QT = records.Bytes("380");
        ecg.QTc = records.Bytes("402");
        ecg.PAxis = records.Bytes("45");
        ecg.QRSAxis = records.Bytes("30");
        ecg.TAxis = records.Bytes("40");
        ecg.SV1 = records.Bytes("0.85");
        ecg.RV5 = records.Bytes("1.62");
        ecg.POn = 100, ecg.POff = 150, ecg.QRSOn = 200, ecg.QRSOff = 250, ecg.TOff = 450;
        ecg.Leads = leads_.data();
        SetAverageBeats(12, kBeatSamples * 2);
        AddTable("Measurements", Texts{"Lead", "P", "QRS"}, Rows{Texts{"I", "0.1", "1.2"}});

        TestInfo& info = records.info;
        info.INHOSPITAL_ID = records.Utf8("ZY-1002");
        info.TREAD_ID = records.Utf8("MZ-2001");
        info.PATIENT_NAME = records.Utf8("张三");
        info.BIRTHDAY = records.Utf8("1970-05-01");
        info.SEX = records.Utf8("男");
        info.BED_NO = records.Utf8("12");
        info.DEPARTMENT = records.Utf8("心内科");
        info.EXAM_TIME = records.Utf8("2026-12-22 09:30");
        info.PRINT_TIME = records.Utf8("2026-12-22 09:45");
        info.SAVER = records.Utf8("李四");
        info.CONFIRMER = records.Utf8("王五");
        info.CONFIRM_TIME = records.Utf8("2026-12-22 10:00");
        info.CLINIC_IMPRESSION = records.Utf8("胸闷");
        info.DIAGNOSIS = records.Utf8("窦性心律，正常心电图");
        info.HOSPITAL_NAME = records.Utf8("第一医院");
        info.PRINT_MODEL = kModelTrace;
    }
    ~FullRecord() {
        for (TStrings* list : strings_) QelStringsFree(list);
        for (TObjectList* list : objectLists_) QelObjectListFree(list);
        if (records.ecg.AvgBeats != nullptr)
            QelArrayRelease(const_cast<TLeadBuffer*>(records.ecg.AvgBeats));
    }
    FullRecord(const FullRecord&) = delete;
    FullRecord& operator=(const FullRecord&) = delete;

    // `count` average beats (0: none) of `lengthBytes` each, as the host's dynamic array.
    void SetAverageBeats(int count, std::int32_t lengthBytes) {
        if (records.ecg.AvgBeats != nullptr)
            QelArrayRelease(const_cast<TLeadBuffer*>(records.ecg.AvgBeats));
        auto* beats = static_cast<TLeadBuffer*>(QelArrayNew(count, sizeof(TLeadBuffer)));
        records.ecg.AvgBeats = beats;
        for (int k = 0; k < count; ++k) SetBeat(k, lengthBytes);
    }
    // Beat k gets a buffer of exactly lengthBytes bytes (one byte when that is not positive).
    void SetBeat(int k, std::int32_t lengthBytes) {
        const std::size_t bytes = lengthBytes > 0 ? static_cast<std::size_t>(lengthBytes) : 1;
        beatBuffers_.push_back(std::make_unique<std::uint8_t[]>(bytes));
        std::uint8_t* buffer = beatBuffers_.back().get();
        for (std::size_t i = 0; i + 1 < bytes; i += 2) {
            const auto s = static_cast<std::int16_t>(i % 300 - 150);
            std::memcpy(buffer + i, &s, sizeof s);
        }
        auto* beats = const_cast<TLeadBuffer*>(records.ecg.AvgBeats);
        beats[k] = {reinterpret_cast<const std::int16_t*>(buffer), lengthBytes};
    }

    // Lead k gets a buffer of exactly these samples, its Length stating their bytes.
    void SetLead(int k, const std::vector<std::int16_t>& samples) {
        samples_[k] = std::make_unique<std::int16_t[]>(std::max<std::size_t>(samples.size(), 1));
        std::copy(samples.begin(), samples.end(), samples_[k].get());
        leads_[k] = {samples_[k].get(), static_cast<std::int32_t>(samples.size() * 2)};
    }
    // Lead k gets `count` samples of the record's own pattern.
    void SetLeadLength(int k, int count) {
        std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) samples[i] = leads_[k].Samples[i % (kRate * kSeconds)];
        SetLead(k, samples);
    }
    void SetLeadEntry(int k, TLeadBuffer entry) { leads_[k] = entry; }
    // Leads becomes an array of exactly the first `count` entries, so that reading one more is
    // a read outside it.
    void KeepLeadEntries(int count) {
        exactLeads_ = std::make_unique<TLeadBuffer[]>(static_cast<std::size_t>(count));
        std::copy_n(leads_.begin(), count, exactLeads_.get());
        records.ecg.Leads = exactLeads_.get();
    }

    // A measurement table; nullopt headings or rows leave Columns or Rows null, a nullopt row
    // is a null entry of Rows.
    void AddTable(const std::string& title, const std::optional<Texts>& headings,
                  const std::optional<Rows>& rows) {
        auto table = std::make_unique<TMeasureTable>();
        table->Title = records.Utf8(title.c_str());
        if (headings) table->Columns = Strings(*headings);
        if (rows) {
            table->Rows = ObjectList();
            for (const std::optional<Texts>& row : *rows)
                QelObjectListAdd(table->Rows, row ? Strings(*row) : nullptr);
        }
        QelObjectListAdd(Tables(), table.get());
        tables_.push_back(std::move(table));
    }
    void AddNullTable() { QelObjectListAdd(Tables(), nullptr); }
    void ClearTables() { records.ecg.MeasureTables = nullptr; }

    HostRecords records;

private:
    TStrings* Strings(const Texts& texts) {
        TStrings* list = QelStringsNew();
        strings_.push_back(list);
        for (const std::string& text : texts) QelStringsAdd(list, records.Utf8(text.c_str()));
        return list;
    }
    TObjectList* ObjectList() {
        objectLists_.push_back(QelObjectListNew());
        return objectLists_.back();
    }
    TObjectList* Tables() {
        if (records.ecg.MeasureTables == nullptr) records.ecg.MeasureTables = ObjectList();
        return records.ecg.MeasureTables;
    }

    std::vector<TLeadBuffer> leads_;
    std::unique_ptr<TLeadBuffer[]> exactLeads_;
    std::vector<std::unique_ptr<std::int16_t[]>> samples_;
    std::vector<std::unique_ptr<std::uint8_t[]>> beatBuffers_;
    std::vector<std::unique_ptr<TMeasureTable>> tables_;
    std::vector<TStrings*> strings_;
    std::vector<TObjectList*> objectLists_;
};

// One page of a trace: its texts (UTF-8) and its polylines (a MoveTo and the LineTos after it).
struct TracePage {
    std::vector<std::string> texts;
    std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> lines;

    // Polylines of at least `points` points: the traces of samples, not pulses or ticks.
    std::size_t LinesOfAtLeast(std::size_t points) const {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const auto& l) { return l.size() >= points; });
    }
    std::size_t Count(const std::string& text) const {
        return std::count(texts.begin(), texts.end(), text);
    }
};

// Pages from 1; pages[0] holds what came before BeginDoc.
struct Trace {
    std::vector<TracePage> pages;
    std::string lastOp;

    std::size_t PageCount() const { return pages.empty() ? 0 : pages.size() - 1; }
};

// The members a test reads from a trace line, found by name: traces have tens of thousands of
// lines, too many for a general JSON parser in a sanitizer build.
class TraceLine {
public:
    explicit TraceLine(std::string_view line) : line_(line) {}

    // The op, which every line has first.
    std::string_view Op() const {
        constexpr std::string_view kStart = "{\"op\":\"";
        if (line_.substr(0, kStart.size()) != kStart) return {};
        const std::size_t end = line_.find('"', kStart.size());
        return line_.substr(kStart.size(), end - kStart.size());
    }
    std::string String(std::string_view name) const {
        std::size_t at = Find(name);
        std::string out;
        if (at >= line_.size() || line_[at] != '"') return out;
        for (++at; at < line_.size() && line_[at] != '"'; ++at) {
            if (line_[at] != '\\') {
                out += line_[at];
                continue;
            }
            const char e = line_[++at];
            if (e == 'u') {
                AppendUtf8(out, std::stoul(std::string(line_.substr(at + 1, 4)), nullptr, 16));
                at += 4;
            } else {
                out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
            }
        }
        return out;
    }
    std::int64_t Integer(std::string_view name) const {
        std::size_t at = Find(name);
        const bool negative = at < line_.size() && line_[at] == '-';
        std::int64_t value = 0;
        for (at += negative; at < line_.size() && line_[at] >= '0' && line_[at] <= '9'; ++at)
            value = value * 10 + (line_[at] - '0');
        return negative ? -value : value;
    }

private:
    std::size_t Find(std::string_view name) const {
        for (std::size_t at = line_.find(name); at != std::string_view::npos;
             at = line_.find(name, at + 1)) {
            const std::size_t end = at + name.size();
            if (at > 0 && line_[at - 1] == '"' && line_.substr(end, 2) == "\":") return end + 2;
        }
        return std::string_view::npos;
    }
    static void AppendUtf8(std::string& out, unsigned long c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    std::string_view line_;
};

inline Trace ParseTrace(std::string_view text) {
    Trace trace;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const TraceLine line(text.substr(start, end - start));
        start = end + 1;
        const auto page = static_cast<std::size_t>(line.Integer("page"));
        if (trace.pages.size() <= page) trace.pages.resize(page + 1);
        TracePage& p = trace.pages[page];
        const std::string_view op = line.Op();
        trace.lastOp = op;
        if (op == "TextOutMm" || op == "TextOut") p.texts.push_back(line.String("text"));
        if (op == "MoveTo") p.lines.emplace_back();
        if ((op == "MoveTo" || op == "LineTo") && !p.lines.empty())
            p.lines.back().emplace_back(line.Integer("x"), line.Integer("y"));
    }
    return trace;
}

// A report's code and message.
struct Printed {
    std::int32_t code = -1;
    std::string message;
};

// The record's report on one model, printed (OUTPUT_MODE 0) to the output pattern: through
// QelPrintTaskEx and the Output setting, or, given the number of lead entries, through
// QelPrintTaskOpt with that count and the pattern as its destination.
inline Printed PrintReport(FullRecord& record, int model, const fs::path& pattern,
                           std::optional<std::int32_t> leadCount = std::nullopt) {
    TestInfo info = record.records.info;
    info.PRINT_MODEL = model;
    info.OUTPUT_MODE = 0;
    char message[512];
    if (leadCount) {
        QelPrintOptions options{};
        options.Size = sizeof options;
        options.Given = QELPRT_GIVEN_LEAD_COUNT;
        options.LeadCount = *leadCount;
        const std::string destination = pattern.string();
        options.Destination = destination.c_str();
        const std::int32_t code =
            QelPrintTaskOpt(&record.records.ecg, info, &options, message, sizeof message);
        return {code, message};
    }
    ScopedEnv output("QELPRT_OUTPUT", pattern.c_str());
    const std::int32_t code = QelPrintTaskEx(&record.records.ecg, info, message, sizeof message);
    return {code, message};
}

struct Outcome : Printed {
    std::vector<fs::path> files;  // everything the report left in its folder
    std::vector<std::string> contents;
    Trace trace;  // of the trace model's file
};

// The record's report on one model, printed into a folder of its own, with the settings file
// holding `settings` (none when empty).
inline Outcome RunReport(FullRecord& record, int model, const std::string& settings = {},
                         std::optional<std::int32_t> leadCount = std::nullopt) {
    TempDir dir;
    ScopedEnv config("QELPRT_CONFIG_DIR", (dir.path() / "settings").c_str());
    if (!settings.empty()) {
        fs::create_directory(dir.path() / "settings");
        dir.Write("settings/qelsorvel.ini", settings);
    }
    ScopedEnv resolution("QELPRT_RESOLUTION", "72");
    Outcome outcome{PrintReport(record, model, dir.path() / "out/report-{unique}.{ext}", leadCount),
                    {},
                    {},
                    {}};
    for (const fs::path& file : FilesUnder(dir.path() / "out")) {
        outcome.files.push_back(fs::relative(file, dir.path()));
        outcome.contents.push_back(ReadFile(file));
    }
    if (model == kModelTrace && outcome.contents.size() == 1)
        outcome.trace = ParseTrace(outcome.contents[0]);
    return outcome;
}

}  // namespace qelprt::test

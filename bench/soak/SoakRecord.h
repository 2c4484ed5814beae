// The record the soak programs print: what a host passes for a complete report.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "qelprt/hostrt.h"
#include "qelprt/qelprt.h"

namespace qelsoak {

constexpr int kRate = 500;
constexpr int kSeconds = 10;

// The record of a host: twelve leads of ten seconds, average beats, one measurement table and
// the patient's texts. Everything it holds is released with it.
class Record {
public:
    Record() : leads_(18), samples_(18, std::vector<std::int16_t>(kRate * kSeconds)) {
        for (int k = 0; k < 18; ++k) {
            for (int i = 0; i < kRate * kSeconds; ++i)
                samples_[k][i] = static_cast<std::int16_t>(
                    600 * std::sin(2 * M_PI * i / kRate * 1.2 + k) * std::exp(-(i % 417) / 40.0));
            leads_[k] = {samples_[k].data(), kRate * kSeconds * 2};
        }
        ecg.PageList = Text("012345");
        ecg.SampleRate = kRate;
        ecg.RhythmLead = 1;
        ecg.Gain = 10;
        ecg.UnitsPerMv = 1000;
        ecg.HeartRate = Text("72");
        ecg.PRInterval = Text("160");
        ecg.QRSDuration = Text("96");
        ecg.QT = Text("380");
        ecg.QTc = Text("402");
        ecg.SV1 = Text("0.85");
        ecg.RV5 = Text("1.62");
        ecg.POn = 100, ecg.POff = 150, ecg.QRSOn = 200, ecg.QRSOff = 250, ecg.TOff = 450;
        ecg.Leads = leads_.data();
        beats_ = static_cast<TLeadBuffer*>(QelArrayNew(12, sizeof(TLeadBuffer)));
        for (int k = 0; k < 12; ++k) beats_[k] = {samples_[k].data(), 600 * 2};
        ecg.AvgBeats = beats_;

        columns_ = QelStringsNew();
        row_ = QelStringsNew();
        for (const char* c : {"Lead", "P", "QRS", "T"}) QelStringsAdd(columns_, Text(c));
        for (const char* c : {"II", "0.12", "1.45", "0.30"}) QelStringsAdd(row_, Text(c));
        rows_ = QelObjectListNew();
        QelObjectListAdd(rows_, row_);
        table_.Title = Text("Measurements");
        table_.Columns = columns_;
        table_.Rows = rows_;
        tables_ = QelObjectListNew();
        QelObjectListAdd(tables_, &table_);
        ecg.MeasureTables = tables_;

        info.PATIENT_NAME = Utf8("张三");
        info.SEX = Utf8("男");
        info.BIRTHDAY = Text("1970-05-01");
        info.EXAM_TIME = Text("2026-12-22 09:30");
        info.PRINT_TIME = Text("2026-12-22 09:45");
        info.DEPARTMENT = Utf8("心内科");
        info.DIAGNOSIS = Utf8("窦性心律，正常心电图");
        info.HOSPITAL_NAME = Utf8("第一医院");
    }
    ~Record() {
        QelObjectListFree(tables_);
        QelObjectListFree(rows_);
        QelStringsFree(row_);
        QelStringsFree(columns_);
        QelArrayRelease(beats_);
        for (QelString s : texts_) QelStrRelease(s);
    }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    TEcgRecord ecg{};
    TestInfo info{};

    // Host texts owned by the record.
    QelString Text(const char* ascii) { return texts_.emplace_back(QelStrFromCStr(ascii)); }
    QelString Utf8(const char* utf8) { return texts_.emplace_back(QelStrFromUtf8(utf8)); }
    QelString Bytes(const std::string& gbk) {
        return texts_.emplace_back(QelStrNew(gbk.data(), static_cast<std::int32_t>(gbk.size())));
    }

private:
    std::vector<TLeadBuffer> leads_;
    std::vector<std::vector<std::int16_t>> samples_;
    std::vector<QelString> texts_;
    TLeadBuffer* beats_ = nullptr;
    TStrings* columns_ = nullptr;
    TStrings* row_ = nullptr;
    TObjectList* rows_ = nullptr;
    TObjectList* tables_ = nullptr;
    TMeasureTable table_{};
};

}  // namespace qelsoak

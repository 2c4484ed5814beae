// The record the soak programs print: what a host passes for a complete report.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qelprt/hostrt.h"
#include "qelprt/qelprt.h"

namespace qelsoak {

constexpr int kRate = 500;
constexpr int kSeconds = 10;

// A text field of a host record and what it holds: the measurements ASCII, the patient UTF-8.
template <typename Host>
using TextOf = std::pair<QelString Host::*, const char*>;

constexpr TextOf<TEcgRecord> kMeasures[] = {
    {&TEcgRecord::HeartRate, "72"},   {&TEcgRecord::PRInterval, "160"},
    {&TEcgRecord::QRSDuration, "96"}, {&TEcgRecord::QT, "380"},
    {&TEcgRecord::QTc, "402"},        {&TEcgRecord::SV1, "0.85"},
    {&TEcgRecord::RV5, "1.62"},
};

constexpr TextOf<TestInfo> kPatient[] = {
    {&TestInfo::PATIENT_NAME, "张三"},
    {&TestInfo::SEX, "男"},
    {&TestInfo::BIRTHDAY, "1970-05-01"},
    {&TestInfo::EXAM_TIME, "2026-12-22 09:30"},
    {&TestInfo::PRINT_TIME, "2026-12-22 09:45"},
    {&TestInfo::DEPARTMENT, "心内科"},
    {&TestInfo::DIAGNOSIS, "窦性心律，正常心电图"},
    {&TestInfo::HOSPITAL_NAME, "第一医院"},
};

// The record of a host: twelve leads of ten seconds, average beats, one measurement table and
// the patient's texts. Everything it holds is released with it.
class Record {
public:
    Record() : leads_(18), samples_(18, std::vector<std::int16_t>(kRate * kSeconds)) {
        for (int k = 0; k < 18; ++k) {
            // A 1.2 Hz sine, shifted by k radians from lead to lead, under a decay that restarts
            // every 417 samples: 500 * 60 / 417 is about 72 restarts a minute, in step with the
            // HeartRate text. The amplitude stays within 600, so the cast to 16 bits loses only
            // the fraction.
            for (int i = 0; i < kRate * kSeconds; ++i)
                samples_[k][i] = static_cast<std::int16_t>(
                    600 * std::sin(2 * M_PI * i / kRate * 1.2 + k) * std::exp(-(i % 417) / 40.0));
            // The buffers were given their full size in the initializer list and must not be
            // resized later, since leads_ and beats_ keep raw pointers into them. The length is in
            // bytes: 5000 samples make 10000.
            leads_[k] = {samples_[k].data(), kRate * kSeconds * 2};
        }
        ecg.PageList = Text("012345");
        ecg.SampleRate = kRate;
        ecg.RhythmLead = 1;
        ecg.Gain = 10;
        ecg.UnitsPerMv = 1000;
        for (const auto& [field, text] : kMeasures) ecg.*field = Text(text);
        ecg.POn = 100, ecg.POff = 150, ecg.QRSOn = 200, ecg.QRSOff = 250, ecg.TOff = 450;
        ecg.Leads = leads_.data();
        beats_ = static_cast<TLeadBuffer*>(QelArrayNew(12, sizeof(TLeadBuffer)));
        // The average beats share the first 600 samples of twelve leads, 1200 bytes each, without
        // a copy; that reaches past TOff at 450.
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
        // The list is given the address of a member, so the record must stay where it was built.
        QelObjectListAdd(tables_, &table_);
        ecg.MeasureTables = tables_;

        for (const auto& [field, text] : kPatient) info.*field = Utf8(text);
    }
    // Goes from the outer lists to the inner ones and releases the texts last, after the lists
    // that were filled with them.
    ~Record() {
        QelObjectListFree(tables_);
        QelObjectListFree(rows_);
        QelStringsFree(row_);
        QelStringsFree(columns_);
        QelArrayRelease(beats_);
        for (QelString s : texts_) QelStrRelease(s);
    }
    // A copy would point into the other record's buffers and release its handles a second time.
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    TEcgRecord ecg{};
    TestInfo info{};

    // Host texts owned by the record.
    QelString Text(const char* ascii) { return texts_.emplace_back(QelStrFromCStr(ascii)); }
    QelString Utf8(const char* utf8) { return texts_.emplace_back(QelStrFromUtf8(utf8)); }
    // Passes bytes and length on as they are, so the caller does the encoding. The result may
    // overwrite a field of info: the text it replaces is still in texts_ and is released with the
    // record.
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

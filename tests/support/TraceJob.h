// A job drawing its pages on an in-memory trace model, with a record of 18 synthetic leads, so
// that a test can run one page routine and read back every operation it caused.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "job/TQelPrtDllClass.h"
#include "printmodel/TraceModel.h"
#include "support/HostRecords.h"
#include "support/JobServices.h"
#include "support/TempDir.h"

namespace qelprt::test {

using nlohmann::json;

class TraceJob {
public:
    static constexpr int kRate = 500;
    static constexpr int kSeconds = 12;

    TraceJob() : leads_(18), samples_(18) {
        for (int lead = 0; lead < 18; ++lead) {
            // Sample i of lead k is k * 10 + i mod 100: every sample names its lead and position.
            samples_[lead].resize(kRate * kSeconds);
            for (int i = 0; i < kRate * kSeconds; ++i)
                samples_[lead][i] = static_cast<std::int16_t>(lead * 10 + i % 100);
            leads_[lead] = {samples_[lead].data(), kRate * kSeconds * 2};
        }
        TEcgRecord& ecg = records.ecg;
        ecg.SampleRate = kRate;
        ecg.UnitsPerMv = 1000;
        ecg.Gain = 10;
        ecg.RhythmLead = 1;
        ecg.Leads = leads_.data();
        ecg.SV1 = records.Bytes("1.2");
        ecg.RV5 = records.Bytes("2.3");
        records.info.PRINT_MODEL = 4;
    }

    // The record then holds no samples of `lead`, as for a lead that was not recorded.
    void LeaveOut(int lead) { leads_[lead] = {}; }

    // A job over the record as it stands now, drawing on the trace model, its page opened.
    TQelPrtDllClass& Job(bool landscape) {
        job_ =
            std::make_unique<TQelPrtDllClass>(&records.ecg, records.info, RecordingServices(log_));
        model_ = std::make_unique<TraceModel>();
        model_->SetLandscape(landscape);
        model_->BeginDoc();
        job_->Model = model_.get();
        return *job_;
    }
    TraceModel& Model() { return *model_; }

    // Every line recorded so far, parsed; or those of one operation.
    std::vector<json> Ops(std::string_view op = {}) const {
        std::vector<json> out;
        for (const std::string& line : model_->Lines()) {
            json parsed = json::parse(line);
            if (op.empty() || parsed["op"] == op) out.push_back(std::move(parsed));
        }
        return out;
    }
    // The texts of all TextOutMm and TextOut lines, in order.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const json& line : Ops())
            if (line["op"] == "TextOutMm" || line["op"] == "TextOut") out.push_back(line["text"]);
        return out;
    }

    HostRecords records;
    ScopedEnv noSettings{"QELPRT_CONFIG_DIR", "/nonexistent-qelprt-config"};

private:
    std::vector<TLeadBuffer> leads_;
    std::vector<std::vector<std::int16_t>> samples_;
    CallLog log_;
    std::unique_ptr<TQelPrtDllClass> job_;
    std::unique_ptr<TraceModel> model_;
};

}  // namespace qelprt::test

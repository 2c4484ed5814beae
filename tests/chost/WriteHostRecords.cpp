// host_records_writer RECORD.hea OUTPUT [PICTURE]: the host records qelprint builds for the
// six-page report of a recording, with the demo's patient at fixed times (and the picture file
// given), written as a records file that the C host (c_host.c) reads back. Every build writes the
// same file for the same recording, so hosts of two builds print the same report from it.
//
// The file is lines of words; texts are the hex digits of their GBK bytes, "-" for null:
//   qelprt-host-records 1
//   ecg-int NAME VALUE            ecg-float StartTime VALUE       ecg-text NAME HEX
//   lead INDEX COUNT SAMPLE...    beats COUNT                     beat INDEX COUNT SAMPLE...
//   table TITLE                   column HEX                      row COUNT HEX...
//   info-text NAME HEX
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>

#include "formats/WfdbRecording.h"
#include "measure/Measure.h"
#include "qelprt/hostrt.h"
#include "report/DemoPatient.h"
#include "report/HostReport.h"
#include "report/Patient.h"

namespace {

using qelecg::kLeadCount;

constexpr const char* kFixedTime = "2026-12-24 10:30";

std::string Hex(QelString s) {
    if (s == nullptr) return "-";
    std::string hex;
    char digits[3];
    for (int32_t i = 0; i < QelStrLength(s); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(s[i]));
        hex += digits;
    }
    return hex;
}

void WriteSamples(std::ostream& out, const char* kind, int index, const TLeadBuffer& lead) {
    const int32_t count = lead.Length / 2;
    out << kind << ' ' << index << ' ' << count;
    for (int32_t i = 0; i < count; ++i) out << ' ' << lead.Samples[i];
    out << '\n';
}

void WriteStrings(std::ostream& out, const TStrings* list) {
    out << "row " << list->Count;
    for (int32_t i = 0; i < list->Count; ++i) out << ' ' << Hex(list->Items[i]);
    out << '\n';
}

void WriteRecords(std::ostream& out, const TEcgRecord& ecg, const TestInfo& info) {
    out << "qelprt-host-records 1\n";
    const std::pair<const char*, int32_t> ints[] = {{"SampleRate", ecg.SampleRate},
                                                    {"PrintFormat", ecg.PrintFormat},
                                                    {"RhythmLead", ecg.RhythmLead},
                                                    {"Gain", ecg.Gain},
                                                    {"UnitsPerMv", ecg.UnitsPerMv},
                                                    {"POn", ecg.POn},
                                                    {"POff", ecg.POff},
                                                    {"QRSOn", ecg.QRSOn},
                                                    {"QRSOff", ecg.QRSOff},
                                                    {"TOff", ecg.TOff}};
    for (const auto& [name, value] : ints) out << "ecg-int " << name << ' ' << value << '\n';
    char single[32];
    std::snprintf(single, sizeof single, "%.9g", static_cast<double>(ecg.StartTime));
    out << "ecg-float StartTime " << single << '\n';
    out << "ecg-text PageList " << Hex(ecg.PageList) << '\n';
    for (const qelecg::MeasureField& f : qelecg::MeasureFields())
        out << "ecg-text " << f.name << ' ' << Hex(ecg.*f.member) << '\n';

    for (int k = 0; k < kLeadCount; ++k)
        if (ecg.Leads[k].Samples != nullptr) WriteSamples(out, "lead", k, ecg.Leads[k]);
    if (ecg.AvgBeats != nullptr) {
        const int32_t beats = QelArrayLength(ecg.AvgBeats);
        out << "beats " << beats << '\n';
        for (int k = 0; k < beats; ++k) WriteSamples(out, "beat", k, ecg.AvgBeats[k]);
    }
    for (int32_t t = 0; ecg.MeasureTables != nullptr && t < ecg.MeasureTables->Count; ++t) {
        const auto* table = static_cast<const TMeasureTable*>(ecg.MeasureTables->Items[t]);
        out << "table " << Hex(table->Title) << '\n';
        for (int32_t c = 0; c < table->Columns->Count; ++c)
            out << "column " << Hex(table->Columns->Items[c]) << '\n';
        for (int32_t r = 0; r < table->Rows->Count; ++r)
            WriteStrings(out, static_cast<const TStrings*>(table->Rows->Items[r]));
    }

    for (const qelecg::TextField& f : qelecg::TextFields())
        if (info.*f.member != nullptr)
            out << "info-text " << f.name << ' ' << Hex(info.*f.member) << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: host_records_writer RECORD.hea OUTPUT [PICTURE]\n";
        return 2;
    }
    try {
        const qelecg::Recording rec = qelecg::ReadWfdbRecording(argv[1]);
        const qelecg::ReportWindow window = qelecg::ChooseWindow(rec, 0);
        const qelecg::Measurements m =
            qelecg::Measure(qelecg::WindowLeads(rec, window), rec.sampleRate);
        qelecg::PatientTexts patient = qelecg::DemoPatient();
        for (const char* field : {"EXAM_TIME", "CONFIRM_TIME", "PRINT_TIME"})
            patient.fields[field] = kFixedTime;
        if (argc == 4) patient.fields["PICTURE_FILE"] = argv[3];
        const qelecg::HostReport report(rec, window, m, patient, qelecg::ReportOptions{});
        std::ofstream out(argv[2], std::ios::binary);
        WriteRecords(out, report.ecg, report.info);
        out.close();
        if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& e) {
        std::cerr << "host_records_writer: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

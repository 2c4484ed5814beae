// EDF files made for the tests: the fixed and signal headers and the data records.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qelecg::test::edf {

// Describes one signal. The ranges are held as text and go into the header as given, so a test can
// also write values that are not numbers.
struct EdfSignal {
    explicit EdfSignal(std::string l, std::string d = "mV", std::string pMin = "-5",
                       std::string pMax = "5", std::string dMin = "-2048",
                       std::string dMax = "2047")
        : label(std::move(l)),
          dimension(std::move(d)),
          physicalMin(std::move(pMin)),
          physicalMax(std::move(pMax)),
          digitalMin(std::move(dMin)),
          digitalMax(std::move(dMax)) {}
    std::string label, dimension, physicalMin, physicalMax, digitalMin, digitalMax;
    // Has to be set by the test; at 0 the signal has a header but no data.
    int samplesPerRecord = 0;
    std::vector<int> samples;  // all records; past its end, 1 to 100 over and over
};

// Cuts or pads to the exact width. EDF finds its fields by position, so one byte too many would
// shift everything behind it.
inline std::string Field(const std::string& v, std::size_t width) {
    std::string f = v.substr(0, width);
    f.resize(width, ' ');
    return f;
}

// The header of an EDF file of the signals, `records` records of `duration` seconds; `patient`
// and `reserved` as EDF+ writes them.
inline std::string EdfHeader(const std::vector<EdfSignal>& signals, long records,
                             const std::string& duration, const std::string& patient = "X X X X",
                             const std::string& reserved = "") {
    std::string h =
        Field("0", 8) + Field(patient, 80) + Field("Startdate X", 80) + "24.12.26" + "09.30.05";
    // The header size is 256 bytes for the fixed part and 256 for each signal, for example 1024
    // for three signals.
    h += Field(std::to_string(256 * (signals.size() + 1)), 8) + Field(reserved, 44);
    h += Field(std::to_string(records), 8) + Field(duration, 8) +
         Field(std::to_string(signals.size()), 4);
    // EDF stores the signal headers field by field: all labels, then all dimensions, and so on.
    // The order of the calls below is the file layout, and their widths add up to 256.
    const auto each = [&](auto get, std::size_t width) {
        for (const EdfSignal& s : signals) h += Field(get(s), width);
    };
    each([](const EdfSignal& s) { return s.label; }, 16);
    each([](const EdfSignal&) { return std::string(); }, 80);
    each([](const EdfSignal& s) { return s.dimension; }, 8);
    each([](const EdfSignal& s) { return s.physicalMin; }, 8);
    each([](const EdfSignal& s) { return s.physicalMax; }, 8);
    each([](const EdfSignal& s) { return s.digitalMin; }, 8);
    each([](const EdfSignal& s) { return s.digitalMax; }, 8);
    each([](const EdfSignal&) { return std::string(); }, 80);
    each([](const EdfSignal& s) { return std::to_string(s.samplesPerRecord); }, 8);
    each([](const EdfSignal&) { return std::string(); }, 32);
    return h;
}

// The file: the header and the data records.
inline std::string Edf(const std::vector<EdfSignal>& signals, int records,
                       const std::string& duration, const std::string& patient = "X X X X",
                       const std::string& reserved = "") {
    std::string h = EdfHeader(signals, records, duration, patient, reserved);
    // In each record the signals follow one another, each with its full block of samples.
    for (int r = 0; r < records; ++r)
        for (const EdfSignal& s : signals)
            for (int j = 0; j < s.samplesPerRecord; ++j) {
                // The index counts through all records of this signal: with 50 samples a record,
                // the first of record 2 is number 100, which gives the default value 1.
                const std::size_t at = static_cast<std::size_t>(r * s.samplesPerRecord + j);
                const int v =
                    at < s.samples.size() ? s.samples[at] : static_cast<int>(at % 100) + 1;
                // Low byte first, in two's complement: -2048 is written as 00 F8.
                h += static_cast<char>(v & 0xFF);
                h += static_cast<char>((v >> 8) & 0xFF);
            }
    return h;
}

}  // namespace qelecg::test::edf

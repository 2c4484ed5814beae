// Small MUSE and aECG documents for the readers' tests, written from the values given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelecg::test::xmlfiles {

// Packs three bytes at a time into a 24-bit number and writes it as four 6-bit digits, without
// line breaks. "Hello" becomes "SGVsbG8=": the last group has only two bytes, so one pad character
// fills it. Empty input gives an empty string.
inline std::string Base64(const std::string& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to unsigned char matters where char is signed: a byte such as 0xff would
        // otherwise extend its sign over the bits above it.
        std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        // One byte left over gives two pad characters, two bytes give one.
        out += i + 1 < bytes.size() ? kAlphabet[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

struct MuseLead {
    std::string id;
    std::vector<std::int16_t> samples;
    // Numbers are held as text and written unchanged, so a test can also give a value that is not
    // a number.
    std::string perBit = "4.88";
    std::string units = "MICROVOLTS";
    std::string countTotal;  // the sample count when empty
};

// Writes each sample as two bytes, low byte first, to match the fixed LeadSampleSize of 2: -2 is
// 0xfffe and goes out as fe ff. A countTotal that is set replaces the true count, so the two can
// disagree.
inline std::string MuseLeadData(const MuseLead& lead) {
    std::string bytes;
    for (const std::int16_t s : lead.samples) {
        bytes += static_cast<char>(static_cast<std::uint16_t>(s) & 0xff);
        bytes += static_cast<char>(static_cast<std::uint16_t>(s) >> 8);
    }
    return "<LeadData><LeadSampleCountTotal>" +
           (lead.countTotal.empty() ? std::to_string(lead.samples.size()) : lead.countTotal) +
           "</LeadSampleCountTotal><LeadAmplitudeUnitsPerBit>" + lead.perBit +
           "</LeadAmplitudeUnitsPerBit><LeadAmplitudeUnits>" + lead.units +
           "</LeadAmplitudeUnits><LeadID>" + lead.id + "</LeadID><LeadSampleSize>2" +
           "</LeadSampleSize><WaveFormData>\n" + Base64(bytes) + "\n</WaveFormData></LeadData>";
}

// The text in more goes in unescaped right after the root opens, ahead of both waveforms. The
// Median waveform has no leads and keeps its base of 500; sampleBase changes the Rhythm one alone,
// which holds the leads.
inline std::string Muse(const std::vector<MuseLead>& leads, const std::string& more = "",
                        const std::string& sampleBase = "500") {
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE RestingECG SYSTEM "
        "\"restecg.dtd\">\n<RestingECG>" +
        more +
        "<Waveform><WaveformType>Median</WaveformType><SampleBase>500</SampleBase></Waveform>"
        "<Waveform><WaveformType>Rhythm</WaveformType><SampleBase>" +
        sampleBase + "</SampleBase><SampleExponent>0</SampleExponent>";
    for (const MuseLead& l : leads) doc += MuseLeadData(l);
    return doc + "</Waveform></RestingECG>\n";
}

struct AecgLead {
    std::string code;
    std::string digits;
    // Scale and origin are whole elements, so an empty string leaves the element out.
    std::string scale = "<scale value=\"2.5\" unit=\"uV\"/>";
    std::string origin = "<origin value=\"0\" unit=\"uV\"/>";
};

// Puts subject, as raw XML, between the effective time and the series. The time sequence comes
// first and the leads follow in the order given; the increment is in seconds, so 0.002 means 500
// Hz.
inline std::string Aecg(const std::vector<AecgLead>& leads, const std::string& subject = "",
                        const std::string& increment = "0.002") {
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- made by the tests -->\n"
        "<AnnotatedECG xmlns=\"urn:hl7-org:v3\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<effectiveTime><center value=\"20021122091000\"/></effectiveTime>" +
        subject +
        "<component><series><code code=\"RHYTHM\"/><component><sequenceSet>"
        "<component><sequence><code code=\"TIME_ABSOLUTE\"/><value xsi:type=\"GLIST_TS\">"
        "<head value=\"20021122091000.000\"/><increment value=\"" +
        increment + "\" unit=\"s\"/></value></sequence></component>";
    for (const AecgLead& l : leads)
        doc += "<component><sequence><code code=\"" + l.code + "\"/><value xsi:type=\"SLIST_PQ\">" +
               l.origin + l.scale + "<digits>" + l.digits +
               "</digits></value></sequence></component>";
    return doc + "</sequenceSet></component></series></component></AnnotatedECG>\n";
}

}  // namespace qelecg::test::xmlfiles

/*
 * Decodes an SCP-ECG record into a Recording. ScpFile first checks the record's length and
 * checksums and indexes its sections; ParseScpEcg then takes the patient data, Huffman tables,
 * lead list and rhythm from them in turn. Each report lead is decoded from its beginning, with
 * just the samples of the span kept, and a subtracted reference beat is added back before anything
 * is stored. The recording ends where its shortest recorded lead ends.
 */
#include "formats/ScpEcg.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "core/Errors.h"
#include "core/ReportWindow.h"
#include "formats/ByteCursor.h"
#include "formats/Crc16.h"
#include "formats/LeadSamples.h"
#include "formats/Readers.h"
#include "formats/ScpHuffman.h"

namespace qelecg::formats {
namespace {

constexpr std::size_t kSectionHeader = 16;

// Meant for 16-bit values: "0x", four digits and the terminator take 7 of the 8 bytes.
std::string Hex(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", v);
    return text;
}

}  // namespace

std::optional<int> scp::LeadOfCode(int code) {
    switch (code) {
        case 1:
            return I;
        case 2:
            return II;
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
            // Relies on V1 to V6 having consecutive indices: code 5 gives V1 + 2, which is V3.
            return V1 + (code - 3);
        case 9:
            return 15;  // V7
        case 11:
            return 12;  // V3R
        case 12:
            return 13;  // V4R
        case 13:
            return 14;  // V5R
        case 61:
            return III;
        case 62:
            return aVR;
        case 63:
            return aVL;
        case 64:
            return aVF;
        case 66:
            return 16;  // V8
        case 67:
            return 17;  // V9
        default:
            return std::nullopt;
    }
}

namespace {

// `body` is a view into the file's bytes, not a copy, so it is usable only while the caller keeps
// them.
struct Section {
    std::string_view body;  // after the 16-byte header
    std::string where;
};

// The checked sections of one record. Once constructed, what Find and Need return has passed its
// length and CRC tests; Find suits optional sections, Need those the decoding cannot do without.
// The bytes are not owned and must outlive the object.
class ScpFile {
public:
    ScpFile(std::string_view bytes, const std::string& path) : bytes_(bytes), path_(path) {
        ByteCursor file(bytes, path);
        const std::uint16_t crc = file.U16();
        const std::uint32_t length = file.U32();
        // The length must match exactly, so trailing bytes are refused as well as a cut file.
        if (length != bytes.size())
            file.Fail("the record says it is " + std::to_string(length) +
                      " bytes long; the file holds " + std::to_string(bytes.size()) +
                      (length > bytes.size() ? " (truncated?)" : ""));
        // The checksum covers everything after its own two bytes, the length field included.
        if (const std::uint16_t computed = CrcCcitt(bytes.substr(2)); computed != crc)
            file.Fail("bad CRC of the record: stored " + Hex(crc) + ", computed " + Hex(computed));
        // The pointer section directly follows the 6 bytes of CRC and length, hence byte 7 counted
        // from 1. No pointer gives its size, so 0 leaves that to its own header.
        const Section pointers = Read(0, 7, 0);
        // The last argument is the offset of this body in the file, 6 + 16 = 22.
        ByteCursor p(pointers.body, pointers.where, 6 + kSectionHeader);
        // A pointer is 10 bytes: 2 of id, 4 of size, 4 of index. A remainder too short for one is
        // ignored.
        while (p.Left() >= 10) {
            const std::uint16_t id = p.U16();
            const std::uint32_t size = p.U32(), index = p.U32();
            // Tested before the index, so the pointer of an absent section may hold 0 there.
            if (size == 0 || id > 11) continue;  // absent, or a section this reader does not use
            if (index == 0)
                p.Fail("section " + std::to_string(id) + " starts at byte 0; bytes count from 1");
            // The section is read and checked before the duplicate test, so a damaged second copy
            // is reported as damaged.
            if (!pointed_.emplace(id, Read(id, index, size)).second)
                p.Fail("section " + std::to_string(id) + " is pointed at twice");
        }
    }

    const Section* Find(int id) const {
        auto at = pointed_.find(id);
        return at == pointed_.end() ? nullptr : &at->second;
    }
    const Section& Need(int id) const {
        if (const Section* s = Find(id)) return *s;
        throw InputError(path_ + ": the record has no section " + std::to_string(id));
    }

private:
    // The section at byte `index` (from 1); `size` 0 takes the length from its header.
    Section Read(int id, std::uint32_t index, std::uint32_t size) const {
        const std::string where = path_ + ": section " + std::to_string(id);
        ByteCursor file(bytes_, where);
        // `index` must not be 0, or the subtraction wraps; the constructor has refused that before
        // calling.
        if (index - 1 > bytes_.size())
            file.Fail("starts at byte " + std::to_string(index) + ", past the end");
        file.Skip(index - 1);
        ByteCursor header(file.Take(std::min<std::size_t>(kSectionHeader, file.Left())), where,
                          index - 1);
        const std::uint16_t crc = header.U16();
        const std::uint16_t stored = header.U16();
        const std::uint32_t length = header.U32();
        if (stored != id) header.Fail("its header names section " + std::to_string(stored));
        // A length under 16 could not even cover the header that is cut off below. When a pointer
        // gives a size, both must agree.
        if (length < kSectionHeader || (size != 0 && length != size))
            header.Fail("its header says " + std::to_string(length) + " bytes, the pointer " +
                        std::to_string(size));
        ByteCursor whole(bytes_.substr(index - 1), where, index - 1);
        const std::string_view section = whole.Take(length);
        // As for the whole record, the two CRC bytes themselves are not part of the sum.
        if (const std::uint16_t computed = CrcCcitt(section.substr(2)); computed != crc)
            header.Fail("bad CRC: stored " + Hex(crc) + ", computed " + Hex(computed));
        return {section.substr(kSectionHeader), where};
    }

    std::string_view bytes_;
    std::string path_;
    // By section id, filled in the constructor and unchanged after it, so pointers from Find stay
    // valid as long as the object.
    std::map<int, Section> pointed_;
};

struct LeadRange {
    std::uint32_t first = 0;  // sample numbers from 1, both included
    std::uint32_t last = 0;
    int code = 0;
};

// The leads stand in the file's order. That position also selects a lead's bytes in sections 5 and
// 6, so entries must not be dropped or reordered here.
struct LeadDefinition {
    bool referenceBeatSubtracted = false;
    std::vector<LeadRange> leads;
};

// Every sample of a lead takes at least one bit of the file: a lead longer than that is no data.
LeadDefinition ReadLeads(const Section& s, std::size_t fileSize) {
    ByteCursor c(s.body, s.where);
    LeadDefinition d;
    const std::uint8_t count = c.U8();
    // Only the lowest bit of the flags byte is looked at.
    d.referenceBeatSubtracted = (c.U8() & 1) != 0;
    if (count == 0) c.Fail("no leads");
    for (int i = 0; i < count; ++i) {
        LeadRange r;
        // A first sample of at least 1 also keeps the later `first - 1` from wrapping.
        r.first = std::max<std::uint32_t>(c.U32(), 1);  // some writers count from 0
        r.last = c.U32();
        r.code = c.U8();
        if (r.last < r.first)
            c.Fail("lead " + std::to_string(i + 1) + " ends at sample " + std::to_string(r.last) +
                   " before it starts at " + std::to_string(r.first));
        // In a file of 1000 bytes a lead starting at sample 1 may end at 8008, as 8007 / 8 is
        // 1000; 8009 is refused. The division avoids multiplying the file size by 8.
        if ((r.last - r.first) / 8 > fileSize)
            c.Fail("lead " + std::to_string(i + 1) + " holds samples " + std::to_string(r.first) +
                   " to " + std::to_string(r.last) + ", more samples than a file of " +
                   std::to_string(fileSize) + " bytes holds");
        d.leads.push_back(r);
    }
    return d;
}

// Sections 5 and 6: amplitude and time steps, difference coding, then per lead its bytes.
struct SampleData {
    int nanovoltsPerUnit = 0;
    int microsecondsPerSample = 0;
    int differences = 0;
    std::vector<std::string_view> leads;
};

// Sections 5 and 6 share this layout. `rhythm` is true for section 6, where bimodal compression is
// refused; for section 5 that byte is read but not judged.
SampleData ReadSampleData(const Section& s, std::size_t leads, bool rhythm) {
    ByteCursor c(s.body, s.where);
    SampleData out;
    out.nanovoltsPerUnit = c.U16();
    out.microsecondsPerSample = c.U16();
    out.differences = c.U8();
    const std::uint8_t bimodal = c.U8();
    if (out.nanovoltsPerUnit == 0) c.Fail("an amplitude value multiplier of 0 nV");
    // Callers divide by the interval, for the sample rate and for the length of the reference
    // beat.
    if (out.microsecondsPerSample == 0) c.Fail("a sample interval of 0 us");
    if (out.differences > 2)
        c.Fail("difference coding " + std::to_string(out.differences) + " (0, 1 or 2)");
    if (rhythm && bimodal != 0) c.Fail("bimodal compression is not read by qelprint");
    std::vector<std::uint16_t> sizes(leads);
    // The sizes of all leads come before the first lead's data, so they need a loop of their own.
    for (std::uint16_t& size : sizes) size = c.U16();
    for (std::uint16_t size : sizes) out.leads.push_back(c.Take(size));
    return out;
}

// The values of one lead's bytes, raw 16-bit or Huffman coded, with the differences undone: at
// most `count`, one at a time.
class LeadValues {
public:
    // Null `tables` means raw 16-bit samples; otherwise the Huffman decoder is used and `raw_` is
    // left alone.
    LeadValues(std::string_view data, const std::vector<scp::HuffmanTable>* tables, int differences,
               std::size_t count, const ByteCursor& where)
        : raw_(data, where.Where()), differences_(differences), count_(count) {
        if (tables) huffman_.emplace(data, *tables, where);
    }

    // Returns false after `count` values or when the data runs out, whichever is first, so the
    // caller learns the real length by counting. The call must be repeated from the first value,
    // because each one builds on those before.
    bool Next(std::int32_t& value) {
        if (done_ == count_) return false;
        std::int64_t x = 0;
        if (huffman_) {
            std::int32_t v = 0;
            if (!huffman_->Next(v)) return false;
            x = v;
        } else {
            // A single byte left over at the end is no sample and is ignored.
            if (raw_.Left() < 2) return false;
            x = raw_.I16();
        }
        // Differences rebuilt in 64 bits and then clamped, so no data overflows them.
        if (differences_ == 1 && done_ >= 1) x += a_;
        // The first two values are stored plain. Stored 10, 12, 1 give 10, 12 and 1 + 2 * 12 - 10
        // = 15.
        if (differences_ == 2 && done_ >= 2) x += 2 * a_ - b_;
        x = std::clamp<std::int64_t>(x, INT32_MIN, INT32_MAX);
        // The older value must be moved on before `a_` is overwritten. The history holds the
        // clamped values, which keeps the next sum within 64 bits.
        b_ = a_;
        a_ = x;
        ++done_;
        value = static_cast<std::int32_t>(x);
        return true;
    }

private:
    ByteCursor raw_;
    std::optional<scp::HuffmanDecoder> huffman_;
    int differences_;
    std::size_t count_;
    std::size_t done_ = 0;
    // The last value returned and the one before it.
    std::int64_t a_ = 0, b_ = 0;
};

// A lead of the report as the span holds it: the samples of the record from `first`, and how
// many samples the lead's data held in all.
struct SpanLead {
    int lead = 0;
    std::size_t index = 0;  // in section 3
    std::vector<std::int32_t> samples;
    // Counted from the lead's own first sample over its whole data, not just the span.
    std::size_t decoded = 0;
    bool recorded = false;  // any sample not 0
};

// Adds the reference beat back where section 4 says it was subtracted (beats of type 0), in the
// span only: zones are taken in order and may not overlap, so the work follows the span.
void AddReferenceBeat(const ScpFile& file, const LeadDefinition& def, const SampleData& rhythm,
                      const std::vector<scp::HuffmanTable>* tables, std::size_t first,
                      std::vector<SpanLead>& leads) {
    const Section& s4 = file.Need(4);
    ByteCursor c(s4.body, s4.where);
    const std::uint16_t beatMs = c.U16();
    const std::uint16_t fiducial = c.U16();
    const std::uint16_t qrsCount = c.U16();
    const Section& s5 = file.Need(5);
    const SampleData beat = ReadSampleData(s5, def.leads.size(), false);
    // Beat and rhythm are added sample for sample, without resampling, so their intervals must be
    // the same.
    if (beat.microsecondsPerSample != rhythm.microsecondsPerSample)
        ByteCursor(s5.body, s5.where)
            .Fail("the reference beat's sample interval " +
                  std::to_string(beat.microsecondsPerSample) + " us differs from the rhythm's " +
                  std::to_string(rhythm.microsecondsPerSample));
    // Nor is either side rescaled: the sum is taken in raw units.
    if (beat.nanovoltsPerUnit != rhythm.nanovoltsPerUnit)
        c.Fail("the reference beat's amplitude multiplier differs from the rhythm's");
    // A beat of 600 ms at 2000 us a sample has 300 samples.
    const std::size_t beatSamples = static_cast<std::size_t>(beatMs) * 1000 /
                                    static_cast<std::size_t>(beat.microsecondsPerSample);
    std::vector<std::vector<std::int32_t>> beats;
    for (const SpanLead& lead : leads) {
        const ByteCursor where(s5.body, s5.where);
        // `beats` runs parallel to `leads`, while the data is picked by position in section 3,
        // because leads foreign to the report have been left out of `leads`.
        LeadValues values(beat.leads[lead.index], tables, beat.differences, beatSamples, where);
        std::vector<std::int32_t>& b = beats.emplace_back();
        for (std::int32_t v = 0; values.Next(v);) b.push_back(v);
    }
    struct Zone {
        std::uint32_t start, at, end;
    };
    std::vector<Zone> zones;
    for (std::uint16_t q = 0; q < qrsCount; ++q) {
        const std::uint16_t type = c.U16();
        const std::uint32_t start = c.U32(), at = c.U32(), end = c.U32();
        // The fields are read in any case to keep the cursor in step; beats of other types and
        // zones that end before they start are not used.
        if (type == 0 && start <= end) zones.push_back({start, at, end});
    }
    std::sort(zones.begin(), zones.end(),
              [](const Zone& a, const Zone& b) { return a.start < b.start; });
    // After sorting, comparing neighbours finds an overlap. Both ends belong to a zone, so one
    // starting on the sample where the last ends counts too.
    for (std::size_t z = 1; z < zones.size(); ++z)
        if (zones[z].start <= zones[z - 1].end)
            c.Fail("the subtraction zones of samples " + std::to_string(zones[z - 1].start) +
                   " to " + std::to_string(zones[z - 1].end) + " and " +
                   std::to_string(zones[z].start) + " to " + std::to_string(zones[z].end) +
                   " overlap");
    // A lead whose residual is all zeros holds its reference beat in the zones.
    for (std::size_t k = 0; k < leads.size(); ++k)
        leads[k].recorded = leads[k].recorded ||
                            (!zones.empty() && std::any_of(beats[k].begin(), beats[k].end(),
                                                           [](std::int32_t v) { return v != 0; }));
    // The span's length is taken from the first lead below; the leads all have the same number of
    // samples.
    if (leads.empty()) return;
    // `first` counts from 0, the zones from 1.
    const std::int64_t spanFirst = static_cast<std::int64_t>(first) + 1;  // sample numbers
    const std::int64_t spanLast =
        spanFirst + static_cast<std::int64_t>(leads[0].samples.size()) - 1;
    // Sorted zones that do not overlap are in order of their ends too, which this search needs. It
    // skips those that end before the span.
    auto zone = std::lower_bound(zones.begin(), zones.end(), spanFirst,
                                 [](const Zone& a, std::int64_t n) { return a.end < n; });
    for (; zone != zones.end() && zone->start <= spanLast; ++zone) {
        // Record sample n (from 1) takes beat sample n - at + fiducial: only where both exist.
        const std::int64_t shift = std::int64_t{fiducial} - zone->at;
        for (std::size_t k = 0; k < leads.size(); ++k) {
            // With the fiducial at 100 and a zone at 400, `shift` is -300: sample 301 takes the
            // first value of the beat, and a beat of 300 values reaches to 600. The limits keep
            // both indices below in bounds, and where they cross nothing is added.
            const std::int64_t from = std::max<std::int64_t>({zone->start, spanFirst, 1 - shift});
            const std::int64_t to = std::min<std::int64_t>(
                {zone->end, spanLast, static_cast<std::int64_t>(beats[k].size()) - shift});
            for (std::int64_t n = from; n <= to; ++n) {
                std::int32_t& x = leads[k].samples[static_cast<std::size_t>(n - spanFirst)];
                x = static_cast<std::int32_t>(std::clamp<std::int64_t>(
                    std::int64_t{x} + beats[k][static_cast<std::size_t>(n + shift - 1)], INT32_MIN,
                    INT32_MAX));
            }
        }
    }
}

}  // namespace

bool LooksLikeScpEcg(std::string_view head) {
    // The tag stands in the last 6 bytes of the pointer section's 16-byte header, which follows
    // the 6 bytes of CRC and length: 6 + 10 = 16.
    return head.size() >= 22 && head.substr(16, 6) == "SCPECG";
}

Recording ParseScpEcg(std::string_view bytes, const std::string& path, const TimeSpan& span) {
    const ScpFile file(bytes, path);
    Recording rec;
    rec.format = "SCP-ECG";
    rec.source = path;
    rec.name = std::filesystem::path(path).stem().string();

    if (const Section* s1 = file.Find(1)) scp::ReadPatientSection(s1->body, s1->where, rec);
    // Stays empty without a section 2, and the samples are then read as raw 16-bit values.
    std::optional<std::vector<scp::HuffmanTable>> tables;
    if (const Section* s2 = file.Find(2)) {
        ByteCursor c(s2->body, s2->where);
        tables = scp::ReadHuffmanTables(c);
    }
    const LeadDefinition def = ReadLeads(file.Need(3), bytes.size());
    const Section& s6 = file.Need(6);
    const SampleData rhythm = ReadSampleData(s6, def.leads.size(), true);
    // 2000 us give 500 Hz. An interval such as 3000 us gives 333.33 and is refused before sample
    // buffers are made.
    const double rate = 1e6 / rhythm.microsecondsPerSample;
    rec.sampleRate =
        CheckedSampleRate(rate, path + ": section 6: a sample interval of " +
                                    std::to_string(rhythm.microsecondsPerSample) + " us");

    // The report's leads, each decoded from its start, only the span's samples kept.
    std::size_t longest = 0;
    // `last` is a sample number of the record, so a lead that starts late still counts to its
    // place in the record.
    for (const LeadRange& r : def.leads) longest = std::max<std::size_t>(longest, r.last);
    const SampleRange range = SamplesOf(span, rate, longest);
    std::vector<SpanLead> leads;
    for (std::size_t k = 0; k < def.leads.size(); ++k) {
        const LeadRange& r = def.leads[k];
        const std::optional<int> lead = scp::LeadOfCode(r.code);
        const std::string which =
            "section 3: lead " + std::to_string(k + 1) + " (code " + std::to_string(r.code) + ")";
        // A lead left out here is not decoded, and its length does not limit the recording.
        if (!lead) {
            rec.warnings.push_back(path + ": " + which +
                                   " is no lead of the report and is left out");
            continue;
        }
        for (const SpanLead& other : leads)
            if (other.lead == *lead)
                throw InputError(path + ": " + which + ": lead " + std::string(kLeadNames[*lead]) +
                                 " appears a second time");
        SpanLead& out = leads.emplace_back();
        out.lead = *lead;
        out.index = k;
        // Starts as zeros of the span's length, so samples before the lead begins or after its
        // data ends stay 0.
        out.samples.assign(range.count, 0);
        const ByteCursor where(s6.body, s6.where);
        LeadValues values(rhythm.leads[k], tables ? &*tables : nullptr, rhythm.differences,
                          std::size_t{r.last} - r.first + 1, where);
        // Runs through all the data even when the span is short: differences build on the values
        // before them, and `decoded` and `recorded` describe the whole lead.
        for (std::int32_t v = 0; values.Next(v); ++out.decoded) {
            out.recorded = out.recorded || v != 0;
            const std::size_t n = r.first - 1 + out.decoded;  // of the record, from 0
            // The first comparison also protects the subtraction, which would wrap for samples
            // before the span.
            if (n >= range.first && n - range.first < range.count) out.samples[n - range.first] = v;
        }
    }
    // Must come before the leads are sorted into recorded and zero ones, since it can mark a lead
    // of all-zero residuals as recorded.
    if (def.referenceBeatSubtracted)
        AddReferenceBeat(file, def, rhythm, tables ? &*tables : nullptr, range.first, leads);

    // Leads of different lengths: the recording is as long as its shortest lead. A lead of
    // nothing but zeros was not recorded.
    std::size_t shortest = SIZE_MAX;
    std::vector<int> shortLeads, zeroLeads;
    std::string shortfall;
    for (const SpanLead& lead : leads) {
        if (!lead.recorded) {
            zeroLeads.push_back(lead.lead);
            continue;
        }
        const LeadRange& r = def.leads[lead.index];
        const std::size_t count = std::size_t{r.last} - r.first + 1;
        // Where the lead ends in the record: one starting at sample 101 with 4900 values ends at
        // 5000.
        shortest = std::min(shortest, r.first - 1 + lead.decoded);
        if (lead.decoded < count) {
            shortLeads.push_back(lead.lead);
            shortfall = path + ": section 6: lead data holds " + std::to_string(lead.decoded) +
                        " samples of the " + std::to_string(count) + " section 3 gives ";
        }
    }
    if (!shortLeads.empty())
        rec.warnings.push_back(shortfall + LeadList(shortLeads) + "; the rest is left out");
    // SIZE_MAX means that no lead was recorded. 0 is possible when a lead has a reference beat but
    // no rhythm data.
    if (shortest == SIZE_MAX || shortest == 0)
        throw InputError(path + ": the record holds no samples of the report's leads");
    rec.sampleCount = shortest;
    // With 5000 samples in the record, a range of 2000 from 4000 loads 1000. One from 6000 gives a
    // firstLoaded of 5000 and loads none.
    rec.firstLoaded = std::min(range.first, shortest);
    const std::size_t loaded = std::min(range.first + range.count, shortest) - rec.firstLoaded;

    // From nanovolts to microvolts a unit: 2500 becomes 2.5.
    const double microvolts = rhythm.nanovoltsPerUnit / 1000.0;
    for (SpanLead& lead : leads) {
        if (lead.recorded) {
            // `loaded` is at most the range's length, so this cuts the tail past the shortest lead
            // and never adds samples.
            lead.samples.resize(loaded);
            StoreLeadSamples(rec, lead.lead, lead.samples, microvolts, 0, path);
        }
        lead.samples = {};
    }
    WarnZeroLeads(rec, path, zeroLeads);
    return rec;
}

}  // namespace qelecg::formats

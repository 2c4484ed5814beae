#include "formats/ScpEcg.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "core/Errors.h"
#include "formats/ByteCursor.h"
#include "formats/Crc16.h"
#include "formats/LeadSamples.h"
#include "formats/ScpHuffman.h"

namespace qelecg::formats {
namespace {

constexpr std::size_t kSectionHeader = 16;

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

struct Section {
    std::string_view body;  // after the 16-byte header
    std::string where;
};

class ScpFile {
public:
    ScpFile(std::string_view bytes, const std::string& path) : bytes_(bytes), path_(path) {
        ByteCursor file(bytes, path);
        const std::uint16_t crc = file.U16();
        const std::uint32_t length = file.U32();
        if (length != bytes.size())
            file.Fail("the record says it is " + std::to_string(length) +
                      " bytes long; the file holds " + std::to_string(bytes.size()) +
                      (length > bytes.size() ? " (truncated?)" : ""));
        if (const std::uint16_t computed = CrcCcitt(bytes.substr(2)); computed != crc)
            file.Fail("bad CRC of the record: stored " + Hex(crc) + ", computed " + Hex(computed));
        const Section pointers = Read(0, 7, 0);
        ByteCursor p(pointers.body, pointers.where, 6 + kSectionHeader);
        while (p.Left() >= 10) {
            const std::uint16_t id = p.U16();
            const std::uint32_t size = p.U32(), index = p.U32();
            if (size == 0 || id > 11) continue;  // absent, or a section this reader does not use
            if (index == 0)
                p.Fail("section " + std::to_string(id) + " starts at byte 0; bytes count from 1");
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
        if (index - 1 > bytes_.size())
            file.Fail("starts at byte " + std::to_string(index) + ", past the end");
        file.Skip(index - 1);
        ByteCursor header(file.Take(std::min<std::size_t>(kSectionHeader, file.Left())), where,
                          index - 1);
        const std::uint16_t crc = header.U16();
        const std::uint16_t stored = header.U16();
        const std::uint32_t length = header.U32();
        if (stored != id) header.Fail("its header names section " + std::to_string(stored));
        if (length < kSectionHeader || (size != 0 && length != size))
            header.Fail("its header says " + std::to_string(length) + " bytes, the pointer " +
                        std::to_string(size));
        ByteCursor whole(bytes_.substr(index - 1), where, index - 1);
        const std::string_view section = whole.Take(length);
        if (const std::uint16_t computed = CrcCcitt(section.substr(2)); computed != crc)
            header.Fail("bad CRC: stored " + Hex(crc) + ", computed " + Hex(computed));
        return {section.substr(kSectionHeader), where};
    }

    std::string_view bytes_;
    std::string path_;
    std::map<int, Section> pointed_;
};

struct LeadRange {
    std::uint32_t first = 0;  // sample numbers from 1, both included
    std::uint32_t last = 0;
    int code = 0;
};

struct LeadDefinition {
    bool referenceBeatSubtracted = false;
    std::vector<LeadRange> leads;
};

// Every sample takes at least one bit of the file: sample numbers beyond that are not data.
LeadDefinition ReadLeads(const Section& s, std::size_t fileSize) {
    ByteCursor c(s.body, s.where);
    LeadDefinition d;
    const std::uint8_t count = c.U8();
    d.referenceBeatSubtracted = (c.U8() & 1) != 0;
    if (count == 0) c.Fail("no leads");
    for (int i = 0; i < count; ++i) {
        LeadRange r;
        r.first = std::max<std::uint32_t>(c.U32(), 1);  // some writers count from 0
        r.last = c.U32();
        r.code = c.U8();
        if (r.last < r.first)
            c.Fail("lead " + std::to_string(i + 1) + " ends at sample " + std::to_string(r.last) +
                   " before it starts at " + std::to_string(r.first));
        if (r.last / 8 > fileSize)
            c.Fail("lead " + std::to_string(i + 1) + " ends at sample " + std::to_string(r.last) +
                   ", more samples than a file of " + std::to_string(fileSize) + " bytes holds");
        d.leads.push_back(r);
    }
    return d;
}

// Sections 5 and 6: amplitude and time steps, difference coding, then per lead its bytes.
struct Samples {
    int nanovoltsPerUnit = 0;
    int microsecondsPerSample = 0;
    std::vector<std::vector<std::int32_t>> leads;
};

Samples ReadSamples(const Section& s, const std::vector<std::size_t>& counts,
                    const std::vector<scp::HuffmanTable>* tables, bool rhythm) {
    ByteCursor c(s.body, s.where);
    Samples out;
    out.nanovoltsPerUnit = c.U16();
    out.microsecondsPerSample = c.U16();
    const std::uint8_t differences = c.U8();
    const std::uint8_t bimodal = c.U8();
    if (out.nanovoltsPerUnit == 0) c.Fail("an amplitude value multiplier of 0 nV");
    if (out.microsecondsPerSample == 0) c.Fail("a sample interval of 0 us");
    if (differences > 2)
        c.Fail("difference coding " + std::to_string(differences) + " (0, 1 or 2)");
    if (rhythm && bimodal != 0) c.Fail("bimodal compression is not read by qelprint");
    std::vector<std::uint16_t> sizes(counts.size());
    for (std::uint16_t& size : sizes) size = c.U16();
    for (std::size_t k = 0; k < counts.size(); ++k) {
        const std::string_view data = c.Take(sizes[k]);
        std::vector<std::int32_t> v;
        if (tables) {
            v = scp::DecodeHuffman(data, *tables, counts[k], c);
        } else {
            v.resize(std::min(counts[k], data.size() / 2));
            ByteCursor raw(data, c.Where());
            for (std::int32_t& x : v) x = raw.I16();
        }
        // Differences rebuilt in 64 bits and then clamped, so no data overflows them.
        std::int64_t a = 0, b = 0;
        for (std::size_t i = 0; i < v.size(); ++i) {
            std::int64_t x = v[i];
            if (differences == 1 && i >= 1) x += a;
            if (differences == 2 && i >= 2) x += 2 * a - b;
            x = std::clamp<std::int64_t>(x, INT32_MIN, INT32_MAX);
            b = a;
            a = x;
            v[i] = static_cast<std::int32_t>(x);
        }
        out.leads.push_back(std::move(v));
    }
    return out;
}

// Adds the reference beat back where section 4 says it was subtracted (beats of type 0).
void AddReferenceBeat(const ScpFile& file, const LeadDefinition& def, const Samples& rhythm,
                      std::vector<std::vector<std::int32_t>>& leads,
                      const std::vector<scp::HuffmanTable>* tables) {
    const Section& s4 = file.Need(4);
    ByteCursor c(s4.body, s4.where);
    const std::uint16_t beatMs = c.U16();
    const std::uint16_t fiducial = c.U16();
    const std::uint16_t qrsCount = c.U16();
    std::vector<std::size_t> counts(def.leads.size());
    const Section& s5 = file.Need(5);
    {
        ByteCursor header(s5.body, s5.where);
        header.Skip(2);
        const std::uint16_t interval = header.U16();
        if (interval != rhythm.microsecondsPerSample)
            header.Fail("the reference beat's sample interval " + std::to_string(interval) +
                        " us differs from the rhythm's " +
                        std::to_string(rhythm.microsecondsPerSample));
        for (std::size_t& n : counts)
            n = static_cast<std::size_t>(beatMs) * 1000 / (interval ? interval : 1);
    }
    const Samples beat = ReadSamples(s5, counts, tables, false);
    if (beat.nanovoltsPerUnit != rhythm.nanovoltsPerUnit)
        c.Fail("the reference beat's amplitude multiplier differs from the rhythm's");
    for (std::uint16_t q = 0; q < qrsCount; ++q) {
        const std::uint16_t type = c.U16();
        const std::uint32_t start = c.U32(), at = c.U32(), end = c.U32();
        if (type != 0) continue;
        // Rhythm sample n (from 1) takes beat sample n - at + fiducial: only where both exist.
        const std::int64_t shift = std::int64_t{fiducial} - at;
        for (std::size_t k = 0; k < leads.size(); ++k) {
            const std::int64_t first = std::max<std::int64_t>({start, 1, 1 - shift});
            const std::int64_t last =
                std::min<std::int64_t>({end, static_cast<std::int64_t>(leads[k].size()),
                                        static_cast<std::int64_t>(beat.leads[k].size()) - shift});
            for (std::int64_t n = first; n <= last; ++n) {
                std::int32_t& x = leads[k][static_cast<std::size_t>(n - 1)];
                x = static_cast<std::int32_t>(std::clamp<std::int64_t>(
                    std::int64_t{x} + beat.leads[k][static_cast<std::size_t>(n + shift - 1)],
                    INT32_MIN, INT32_MAX));
            }
        }
    }
}

}  // namespace

bool LooksLikeScpEcg(std::string_view head) {
    return head.size() >= 22 && head.substr(16, 6) == "SCPECG";
}

Recording ParseScpEcg(std::string_view bytes, const std::string& path) {
    const ScpFile file(bytes, path);
    Recording rec;
    rec.format = "SCP-ECG";
    rec.source = path;
    rec.name = std::filesystem::path(path).stem().string();

    if (const Section* s1 = file.Find(1)) scp::ReadPatientSection(s1->body, s1->where, rec);
    std::optional<std::vector<scp::HuffmanTable>> tables;
    if (const Section* s2 = file.Find(2)) {
        ByteCursor c(s2->body, s2->where);
        tables = scp::ReadHuffmanTables(c);
    }
    const LeadDefinition def = ReadLeads(file.Need(3), bytes.size());
    std::vector<std::size_t> counts;
    for (const LeadRange& r : def.leads) counts.push_back(r.last - r.first + 1);
    const Samples rhythm = ReadSamples(file.Need(6), counts, tables ? &*tables : nullptr, true);
    std::vector<std::vector<std::int32_t>> leads = rhythm.leads;
    if (def.referenceBeatSubtracted)
        AddReferenceBeat(file, def, rhythm, leads, tables ? &*tables : nullptr);

    const double rate = 1e6 / rhythm.microsecondsPerSample;
    if (std::fabs(rate - std::round(rate)) > 1e-9)
        throw InputError(path + ": section 6: a sample interval of " +
                         std::to_string(rhythm.microsecondsPerSample) +
                         " us is not a whole number of samples per second");
    rec.sampleRate = static_cast<int>(std::lround(rate));

    const double microvolts = rhythm.nanovoltsPerUnit / 1000.0;
    std::vector<int> shortLeads;
    std::vector<int> zeroLeads;
    std::string shortfall;
    for (std::size_t k = 0; k < def.leads.size(); ++k) {
        const LeadRange& r = def.leads[k];
        const std::optional<int> lead = scp::LeadOfCode(r.code);
        const std::string which =
            "section 3: lead " + std::to_string(k + 1) + " (code " + std::to_string(r.code) + ")";
        if (!lead) {
            rec.warnings.push_back(path + ": " + which +
                                   " is no lead of the report and is left out");
            continue;
        }
        if (!rec.leads[*lead].empty())
            throw InputError(path + ": " + which + ": lead " + std::string(kLeadNames[*lead]) +
                             " appears a second time");
        if (leads[k].size() < counts[k]) {
            shortLeads.push_back(*lead);
            shortfall = path + ": section 6: lead data holds " + std::to_string(leads[k].size()) +
                        " samples of the " + std::to_string(counts[k]) + " section 3 gives ";
        }
        std::vector<std::int32_t> placed(r.first - 1, 0);
        placed.insert(placed.end(), leads[k].begin(), leads[k].end());
        if (!StoreLead(rec, *lead, placed, microvolts, 0, path)) zeroLeads.push_back(*lead);
    }
    WarnZeroLeads(rec, path, zeroLeads);
    if (!shortLeads.empty())
        rec.warnings.push_back(shortfall + LeadList(shortLeads) + "; the rest is left out");
    // Leads of different lengths: the recording is as long as its shortest lead.
    std::size_t shortest = SIZE_MAX;
    for (const auto& lead : rec.leads)
        if (!lead.empty()) shortest = std::min(shortest, lead.size());
    if (shortest == SIZE_MAX || shortest == 0)
        throw InputError(path + ": the record holds no samples of the report's leads");
    for (auto& lead : rec.leads)
        if (lead.size() > shortest) lead.resize(shortest);
    rec.sampleCount = shortest;
    return rec;
}

}  // namespace qelecg::formats

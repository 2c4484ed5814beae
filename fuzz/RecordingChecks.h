// What every reader's recording holds, for the readers' fuzz targets: a rate of the readers'
// range, samples, and leads of the recording's length; and a span read alone holds the samples
// the whole recording holds there.
#pragma once

#include <cstddef>

#include "FuzzSupport.h"
#include "core/Recording.h"
#include "formats/Readers.h"

namespace qelprt::fuzz {

// `shorterLeads`: a lead may hold fewer samples than the recording (EDF, whose signals may end
// early); else every lead held has all of them.
inline void CheckRecording(const qelecg::Recording& rec, bool shorterLeads = false) {
    Check(rec.sampleRate >= qelecg::formats::kMinSampleRate &&
              rec.sampleRate <= qelecg::formats::kMaxSampleRate,
          "a sample rate of the readers' range");
    Check(rec.sampleCount > 0, "a recording holds samples");
    for (const auto& lead : rec.leads)
        Check(shorterLeads ? lead.size() <= rec.sampleCount
                           : lead.empty() || lead.size() == rec.sampleCount,
              "no lead longer than the recording, none shorter but where the format allows it");
}

// `part` read from the same file for a span of `whole`. `sameLeads`: the span holds the leads the
// whole holds; else a lead may be missing where the span lies (all zeros there).
inline void CheckSpan(const qelecg::Recording& part, const qelecg::Recording& whole,
                      bool sameLeads) {
    Check(part.sampleCount == whole.sampleCount, "a span of the recording's length");
    for (std::size_t k = 0; k < part.leads.size(); ++k) {
        if (sameLeads)
            Check(part.leads[k].empty() == whole.leads[k].empty(), "the same leads in a span");
        if (part.leads[k].empty() || whole.leads[k].empty()) continue;
        Check(part.firstLoaded + part.leads[k].size() <= whole.leads[k].size(),
              "a span within the recording");
        for (std::size_t i = 0; i < part.leads[k].size(); ++i)
            Check(part.leads[k][i] == whole.leads[k][part.firstLoaded + i],
                  "a span holds the whole's samples");
    }
}

}  // namespace qelprt::fuzz

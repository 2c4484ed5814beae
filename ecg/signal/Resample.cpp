#include "signal/Resample.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace qelecg {

Recording Resampled(const Recording& rec, int rate) {
    if (rec.sampleRate == rate || rec.sampleRate <= 0) return rec;
    std::vector<int> present;
    for (int k = 0; k < kLeadCount; ++k)
        if (!rec.leads[k].empty()) present.push_back(k);
    const double ratio = static_cast<double>(rate) / rec.sampleRate;
    const auto atRate = [ratio](std::size_t n) {
        return static_cast<std::size_t>(std::llround(static_cast<double>(n) * ratio));
    };
    // Only the samples loaded, which may be a part of the record from firstLoaded on. The part
    // starts at the first sample that falls on a sample of the new rate, so that it lies on the
    // same grid as the whole record would; a part that ends where the record does still does so.
    const std::size_t step =
        static_cast<std::size_t>(rec.sampleRate / std::gcd(rate, rec.sampleRate));
    const std::size_t loaded = rec.LoadedSamples();
    const std::size_t skip = std::min((step - rec.firstLoaded % step) % step, loaded);
    const std::size_t first = rec.firstLoaded + skip, frames = loaded - skip;
    const std::size_t outFrames = atRate(first + frames) - atRate(first);

    Recording out = rec;
    out.sampleRate = rate;
    out.sampleCount = atRate(rec.sampleCount);
    out.firstLoaded = atRate(first);
    if (present.empty() || outFrames == 0) {
        for (auto& lead : out.leads) lead.clear();
        return out;
    }
    // All leads at once, interleaved, so that they stay aligned sample for sample.
    const std::size_t channels = present.size();
    std::vector<float> in(frames * channels), converted((outFrames + 16) * channels, 0.0f);
    for (std::size_t c = 0; c < channels; ++c) {
        const std::vector<std::int16_t>& lead = rec.leads[present[c]];
        for (std::size_t i = 0; i < frames && skip + i < lead.size(); ++i)
            in[i * channels + c] = static_cast<float>(lead[skip + i]);
    }
    SRC_DATA data{};
    data.data_in = in.data();
    data.input_frames = static_cast<long>(frames);
    data.data_out = converted.data();
    data.output_frames = static_cast<long>(outFrames + 16);
    data.src_ratio = ratio;
    if (const int error = src_simple(&data, SRC_SINC_BEST_QUALITY, static_cast<int>(channels)))
        throw std::runtime_error(std::string("cannot resample ") + rec.source + ": " +
                                 src_strerror(error));
    const std::size_t made = static_cast<std::size_t>(data.output_frames_gen);
    for (std::size_t c = 0; c < channels; ++c) {
        std::vector<std::int16_t>& lead = out.leads[present[c]];
        lead.assign(outFrames, 0);
        // The converter may end a sample or two short of the exact count: the last value holds.
        for (std::size_t i = 0; i < outFrames; ++i) {
            const float v = made == 0 ? 0.0f : converted[std::min(i, made - 1) * channels + c];
            lead[i] = static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
        }
    }
    return out;
}

}  // namespace qelecg

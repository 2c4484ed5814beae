// The XLI compression of the waveforms of Philips resting-ECG XML files (`parsedwaveforms`,
// after base64): one chunk a lead, each an 8-byte header (compressed size, a code, the first
// delta) and LZW codes of 10 bits whose output holds the lead's high bytes, then its low bytes,
// of deltas that are integrated once more with a second-difference predictor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qelecg::formats::xli {

// Chunks beyond this are refused: the files hold 12 leads and 4 spare channels.
inline constexpr std::size_t kMaxChunks = 64;
// A lead of more samples is refused (10 minutes at 1000 Hz), keeping memory bounded.
inline constexpr std::size_t kMaxSamplesPerLead = 600000;

// Decodes every chunk of `data` into `samplesPerLead` samples. A chunk that claims more bytes
// than remain, a stream whose codes end before the samples do, an LZW code not yet defined, or
// absurd sizes are an InputError.
std::vector<std::vector<std::int16_t>> Decode(std::string_view data, std::size_t samplesPerLead);

// The files store III, aVR, aVL and aVF (leads 2..5, in the order I II III aVR aVL aVF) as what
// remains after deriving them from I and II: this adds the derived part back, in place.
// Fewer than six leads, or leads of unequal length, are left as they are.
void RestoreLimbLeads(std::vector<std::vector<std::int16_t>>& leads);

}  // namespace qelecg::formats::xli

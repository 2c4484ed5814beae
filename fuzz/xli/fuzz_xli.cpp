// The XLI decoder: the first two bytes (little endian) are the samples a lead, the rest the
// decoded base64 of a `parsedwaveforms`. A stream it cannot use is an InputError; one it
// decodes gives 1 to kMaxChunks leads of exactly that many samples. The seeds are chunks of
// 129DYPRG.XML of ../shared/data/formats/philips (MIT, see its SOURCES.md).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "core/Errors.h"
#include "formats/Xli.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qelprt::fuzz::Check;
    namespace xli = qelecg::formats::xli;
    if (size < 2) return 0;
    const std::size_t samples = data[0] | (std::size_t{data[1]} << 8);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    try {
        auto leads = xli::Decode(bytes, samples);
        Check(!leads.empty() && leads.size() <= xli::kMaxChunks, "1 to kMaxChunks leads");
        for (const auto& lead : leads) Check(lead.size() == samples, "every lead as asked");
        xli::RestoreLimbLeads(leads);
        for (const auto& lead : leads) Check(lead.size() == samples, "restoring keeps sizes");
    } catch (const qelecg::InputError&) {
    }
    return 0;
}

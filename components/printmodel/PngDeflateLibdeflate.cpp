// ZlibStream over libdeflate at level 2 (its level 1 is slower here), for the builds without
// ISA-L: about as fast as zlib at level 2, for files a tenth smaller.
#include <libdeflate.h>

#include <cstring>
#include <vector>

#include "printmodel/PngDeflate.h"
#include "qelprt/error.hpp"

namespace qelprt {

namespace {

struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const noexcept { libdeflate_free_compressor(c); }
};

}  // namespace

struct ZlibStream::State {
    std::vector<unsigned char> in;
};

ZlibStream::ZlibStream(std::size_t total) : state_(std::make_unique<State>()) {
    state_->in.reserve(total);
}

ZlibStream::~ZlibStream() = default;

void ZlibStream::Add(const unsigned char* data, std::size_t size) {
    state_->in.insert(state_->in.end(), data, data + size);
}

std::string ZlibStream::Finish() {
    const std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(
        libdeflate_alloc_compressor(2));
    if (!compressor) throw QelError(QELPRT_E_MEMORY, "libdeflate cannot start a PNG page");
    const std::vector<unsigned char>& in = state_->in;
    std::string out(libdeflate_zlib_compress_bound(compressor.get(), in.size()), '\0');
    const std::size_t size =
        libdeflate_zlib_compress(compressor.get(), in.data(), in.size(), out.data(), out.size());
    if (size == 0) throw QelError(QELPRT_E_INTERNAL, "libdeflate cannot compress a PNG page");
    out.resize(size);
    state_->in = {};
    return out;
}

const char* ZlibStream::Name() { return "libdeflate level 2"; }

}  // namespace qelprt

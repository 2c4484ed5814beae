// ZlibStream over ISA-L's igzip at level 1: about five times as fast as zlib at level 2 on a
// page's rows, for files a fifth larger.
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "printmodel/PngDeflate.h"
#include "qelprt/error.hpp"

namespace qelprt {

struct ZlibStream::State {
    isal_zstream stream{};
    std::vector<std::uint8_t> levelBuffer = std::vector<std::uint8_t>(ISAL_DEF_LVL1_DEFAULT);
    std::string out;
    std::size_t used = 0;  // bytes of out written
};

ZlibStream::ZlibStream(std::size_t total) : state_(std::make_unique<State>()) {
    isal_zstream& s = state_->stream;
    isal_deflate_init(&s);
    s.level = 1;
    s.level_buf = state_->levelBuffer.data();
    s.level_buf_size = static_cast<std::uint32_t>(state_->levelBuffer.size());
    s.gzip_flag = IGZIP_ZLIB;
    s.flush = NO_FLUSH;
    // Pages compress to a tenth or less; the buffer grows when one does not.
    state_->out.resize(total / 8 + 4096);
}

ZlibStream::~ZlibStream() = default;

namespace {

void Deflate(isal_zstream& s, std::string& out, std::size_t& used) {
    for (;;) {
        if (used == out.size()) out.resize(out.size() * 2);
        s.next_out = reinterpret_cast<std::uint8_t*>(out.data()) + used;
        s.avail_out = static_cast<std::uint32_t>(out.size() - used);
        const int status = isal_deflate(&s);
        used = out.size() - s.avail_out;
        if (status != COMP_OK)
            throw QelError(QELPRT_E_INTERNAL,
                           "igzip cannot compress a PNG page: status " + std::to_string(status));
        const bool done = s.end_of_stream ? s.internal_state.state == ZSTATE_END : s.avail_in == 0;
        if (done) return;
    }
}

}  // namespace

void ZlibStream::Add(const unsigned char* data, std::size_t size) {
    isal_zstream& s = state_->stream;
    // avail_in is 32 bits wide.
    while (size > 0) {
        const std::size_t piece = std::min<std::size_t>(size, 1u << 30);
        s.next_in = const_cast<std::uint8_t*>(data);
        s.avail_in = static_cast<std::uint32_t>(piece);
        Deflate(s, state_->out, state_->used);
        data += piece;
        size -= piece;
    }
}

std::string ZlibStream::Finish() {
    isal_zstream& s = state_->stream;
    s.next_in = nullptr;
    s.avail_in = 0;
    s.end_of_stream = 1;
    Deflate(s, state_->out, state_->used);
    state_->out.resize(state_->used);
    return std::move(state_->out);
}

const char* ZlibStream::Name() { return "igzip level 1"; }

}  // namespace qelprt

// One zlib stream (RFC 1950) of the bytes given to it piece by piece, at a fast level of the
// deflate library chosen at configure time: ISA-L's igzip where Debian has it (amd64), else
// libdeflate, which buffers the input and compresses it whole.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace qelprt {

class ZlibStream {
public:
    // total: the number of bytes that will be given, for sizing the buffers.
    explicit ZlibStream(std::size_t total);
    ~ZlibStream();
    ZlibStream(const ZlibStream&) = delete;
    ZlibStream& operator=(const ZlibStream&) = delete;

    void Add(const unsigned char* data, std::size_t size);
    // The whole stream. Once only. Throws QelError(QELPRT_E_INTERNAL) when the library fails.
    std::string Finish();
    // "igzip level 1", "libdeflate level 2".
    static const char* Name();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qelprt

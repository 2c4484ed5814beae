/*
 * Allocates zeroed arrays behind a reference-counted header and hands out a pointer to the first
 * entry; length and release step back from that pointer to the header. A null array has length 0
 * and may be released.
 */
#include <cstdint>
#include <cstdlib>

#include "hostrt/HostBlock.h"
#include "qelprt/hostrt.h"

using qelprt::hostrt::BlockHeader;
using qelprt::hostrt::HeaderOf;

extern "C" {

void* QelArrayNew(int32_t count, int32_t entrySize) {
    if (count <= 0 || entrySize <= 0) return nullptr;
    std::size_t bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(entrySize);
    // No host array exceeds what a 32-bit host can address.
    if (bytes / static_cast<std::size_t>(entrySize) != static_cast<std::size_t>(count) ||
        bytes > INT32_MAX - sizeof(BlockHeader))
        return nullptr;
    // The Length field and the caller's single reference are set before the payload pointer leaves
    // this function.
    auto* header = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + bytes));
    if (header == nullptr) return nullptr;
    header->RefCount = 1;
    header->Length = count;
    return qelprt::hostrt::PayloadOf(header);
}

int32_t QelArrayLength(const void* array) { return array == nullptr ? 0 : HeaderOf(array)->Length; }

void QelArrayRelease(void* array) {
    if (array != nullptr && qelprt::hostrt::Release(HeaderOf(array))) std::free(HeaderOf(array));
}
}

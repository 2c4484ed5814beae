// The two-word header that host strings and dynamic arrays keep before their first byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelprt::hostrt {

struct BlockHeader {
    std::int32_t RefCount;  // -1: constant, never released
    std::int32_t Length;    // bytes of a string, entries of an array
};
static_assert(sizeof(BlockHeader) == 8);

// Payloads start 8 bytes after the header's start, so they keep malloc's alignment of 8.
inline BlockHeader* HeaderOf(const void* payload) {
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(payload)) -
                                          sizeof(BlockHeader));
}

inline void* PayloadOf(BlockHeader* header) { return reinterpret_cast<char*>(header + 1); }

inline void AddRef(BlockHeader* header) {
    if (__atomic_load_n(&header->RefCount, __ATOMIC_RELAXED) >= 0)
        __atomic_add_fetch(&header->RefCount, 1, __ATOMIC_RELAXED);
}

// True when the last reference went.
inline bool Release(BlockHeader* header) {
    if (__atomic_load_n(&header->RefCount, __ATOMIC_RELAXED) < 0) return false;
    return __atomic_sub_fetch(&header->RefCount, 1, __ATOMIC_ACQ_REL) == 0;
}

}  // namespace qelprt::hostrt

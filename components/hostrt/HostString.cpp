/*
 * Builds reference-counted byte strings with their length in a header before the text, converting
 * UTF-8 input to GBK where asked. Creation from C strings and from UTF-8 ends in QelStrNew, which
 * turns empty input into null. Null therefore stands for the empty string, and the length, count,
 * add and release functions accept it.
 */
#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostrt/HostBlock.h"
#include "qelprt/hostrt.h"

using qelprt::hostrt::BlockHeader;
using qelprt::hostrt::HeaderOf;

extern "C" {

QelString QelStrNew(const char* bytes, int32_t length) {
    if (length <= 0 || (bytes == nullptr)) return nullptr;
    // The extra byte holds a terminator, so the text can also be read as a C string; Length does
    // not count it.
    auto* header = static_cast<BlockHeader*>(
        std::malloc(sizeof(BlockHeader) + static_cast<std::size_t>(length) + 1));
    if (header == nullptr) return nullptr;
    header->RefCount = 1;
    header->Length = length;
    char* text = static_cast<char*>(qelprt::hostrt::PayloadOf(header));
    std::memcpy(text, bytes, static_cast<std::size_t>(length));
    text[length] = '\0';
    return text;
}

QelString QelStrFromCStr(const char* text) {
    if (text == nullptr) return nullptr;
    std::size_t length = std::strlen(text);
    if (length > INT32_MAX) return nullptr;
    return QelStrNew(text, static_cast<int32_t>(length));
}

QelString QelStrFromUtf8(const char* utf8) {
    if (utf8 == nullptr || *utf8 == '\0') return nullptr;
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    std::string out;
    char* in = const_cast<char*>(utf8);
    std::size_t inLeft = std::strlen(utf8);
    char buffer[256];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (done != static_cast<std::size_t>(-1)) continue;
        // The buffer filled up. Its output is already appended and iconv has advanced in and
        // inLeft, so the loop resumes there.
        if (errno == E2BIG) continue;
        // A character GBK lacks, or a broken UTF-8 sequence: one '?', then skip the
        // rest of that sequence.
        out.push_back('?');
        // A sequence cut off at the end of the input comes here too. Stepping at least one byte
        // guarantees that the loop ends.
        ++in;
        --inLeft;
        while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    if (out.size() > INT32_MAX) return nullptr;
    return QelStrNew(out.data(), static_cast<int32_t>(out.size()));
}

QelString QelStrAddRef(QelString s) {
    if (s != nullptr) qelprt::hostrt::AddRef(HeaderOf(s));
    return s;
}

void QelStrRelease(QelString s) {
    // Release reports false for constants, whose count is negative, so they are not freed.
    if (s != nullptr && qelprt::hostrt::Release(HeaderOf(s))) std::free(HeaderOf(s));
}

int32_t QelStrLength(QelString s) { return s == nullptr ? 0 : HeaderOf(s)->Length; }

int32_t QelStrRefCount(QelString s) {
    return s == nullptr ? 0 : __atomic_load_n(&HeaderOf(s)->RefCount, __ATOMIC_RELAXED);
}
}

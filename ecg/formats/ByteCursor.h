// Bounded little-endian reading of a binary file held in memory: every read past the end is an
// InputError naming the file, the part being read and the offset, never a read outside the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qelecg::formats {

class ByteCursor {
public:
    // `where` names the bytes in messages ("demo.scp: section 6").
    ByteCursor(std::string_view bytes, std::string where, std::size_t base = 0)
        : bytes_(bytes), where_(std::move(where)), base_(base) {}

    std::uint8_t U8() { return static_cast<std::uint8_t>(Take(1)[0]); }
    std::uint16_t U16() {
        const std::string_view b = Take(2);
        return static_cast<std::uint16_t>(Byte(b, 0) | Byte(b, 1) << 8);
    }
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    std::uint32_t U32() {
        const std::string_view b = Take(4);
        return Byte(b, 0) | Byte(b, 1) << 8 | Byte(b, 2) << 16 | Byte(b, 3) << 24;
    }
    std::string_view Take(std::size_t n) {
        if (n > Left())
            Fail("ends early: " + std::to_string(n) + " bytes wanted at offset " +
                 std::to_string(base_ + at_) + ", " + std::to_string(Left()) + " left");
        const std::string_view part = bytes_.substr(at_, n);
        at_ += n;
        return part;
    }
    void Skip(std::size_t n) { Take(n); }
    std::size_t Left() const { return bytes_.size() - at_; }
    std::size_t Offset() const { return at_; }
    const std::string& Where() const { return where_; }

    [[noreturn]] void Fail(const std::string& message) const;

private:
    static std::uint32_t Byte(std::string_view b, std::size_t i) {
        return static_cast<unsigned char>(b[i]);
    }
    std::string_view bytes_;
    std::string where_;
    std::size_t base_;  // the offset of bytes_ in the file, for messages
    std::size_t at_ = 0;
};

}  // namespace qelecg::formats

// Reads the text of one named section from an ELF image through a byte reader, so that the
// parser can be exercised on in-memory images as well as on files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qelprt::config {

// Random access to a fixed-size image. Read fails (returns false, leaves `out` unspecified)
// unless all of [offset, offset + length) lies inside the image.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    virtual bool Read(std::uint64_t offset, void* out, std::size_t length) const = 0;
};

class MemoryByteSource final : public ByteSource {
public:
    MemoryByteSource(const void* data, std::size_t size)
        : data_(static_cast<const unsigned char*>(data)), size_(size) {}
    explicit MemoryByteSource(std::string_view bytes)
        : MemoryByteSource(bytes.data(), bytes.size()) {}

    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, void* out, std::size_t length) const override;

private:
    const unsigned char* data_;
    std::size_t size_;
};

// A regular file read with pread; nothing is loaded up front. A path that cannot be opened,
// or is not a regular file, gives an empty source.
class FileByteSource final : public ByteSource {
public:
    explicit FileByteSource(const char* path);
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, void* out, std::size_t length) const override;

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Longest text ReadElfSectionText returns; longer sections are cut here.
inline constexpr std::size_t kMaxSectionText = 255;

// The bytes of the first section called `sectionName`, up to its first NUL and at most
// kMaxSectionText of them. "" for anything but a consistent little-endian ELF32/ELF64 image
// with such a section holding file data.
std::string ReadElfSectionText(const ByteSource& image, std::string_view sectionName);

}  // namespace qelprt::config

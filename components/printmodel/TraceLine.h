// One line of a trace: a JSON object appended to the trace text. The line is composed in a
// small buffer and appended in one piece, since a report makes hundreds of thousands of them.
// A line that is not ended (an argument that cannot be written raised an error) is taken back
// out, so the trace only ever holds whole lines.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "canvas/Gbk.h"
#include "host/TCanvas.h"
#include "qelprt/error.hpp"

namespace qelprt {

class TraceLine {
public:
    TraceLine(std::string& out, std::string_view op, std::int32_t page)
        : out_(out), start_(out.size()), op_(op) {
        Put("{\"op\":\"");
        Put(op);
        Put("\",\"page\":");
        Digits(page);
    }
    ~TraceLine() {
        if (!ended_) out_.resize(start_);
    }
    TraceLine(const TraceLine&) = delete;
    TraceLine& operator=(const TraceLine&) = delete;

    TraceLine& Int(std::string_view key, std::int64_t value) {
        Key(key);
        Digits(value);
        return *this;
    }
    TraceLine& Bool(std::string_view key, bool value) {
        Key(key);
        Put(value ? std::string_view("true") : std::string_view("false"));
        return *this;
    }
    // Shortest text that reads back as the same float or double.
    template <typename Real>
    TraceLine& Number(std::string_view key, Real value) {
        if (!std::isfinite(value)) {
            throw QelError(QELPRT_E_INTERNAL,
                           std::string(op_) + ": " + std::string(key) + " is not a finite number");
        }
        Key(key);
        Room(kNumberRoom);
        len_ = static_cast<std::size_t>(std::to_chars(buf_ + len_, buf_ + sizeof buf_, value).ptr -
                                        buf_);
        return *this;
    }
    // GBK text, written as a JSON string in UTF-8.
    TraceLine& Text(std::string_view key, std::string_view gbk) {
        Key(key);
        Put('"');
        Escaped(GbkToUtf8(gbk));
        Put('"');
        return *this;
    }
    // left, top, right, bottom at the top level of the line.
    TraceLine& Rect(const TRect& rect) {
        return Int("left", rect.left)
            .Int("top", rect.top)
            .Int("right", rect.right)
            .Int("bottom", rect.bottom);
    }
    TraceLine& BeginObject(std::string_view key) {
        Key(key);
        Put('{');
        first_ = true;
        return *this;
    }
    TraceLine& EndObject() {
        Put('}');
        first_ = false;
        return *this;
    }
    void End() {
        Put("}\n");
        Flush();
        ended_ = true;
    }

private:
    static constexpr std::size_t kNumberRoom = 32;

    void Flush() {
        out_.append(buf_, len_);
        len_ = 0;
    }
    void Room(std::size_t n) {
        if (len_ + n > sizeof buf_) Flush();
    }
    void Put(char c) {
        Room(1);
        buf_[len_++] = c;
    }
    void Put(std::string_view text) {
        Room(text.size());
        if (text.size() > sizeof buf_) {
            out_.append(text);
            return;
        }
        std::memcpy(buf_ + len_, text.data(), text.size());
        len_ += text.size();
    }
    void Key(std::string_view key) {
        Room(key.size() + 4);
        if (!first_) buf_[len_++] = ',';
        first_ = false;
        buf_[len_++] = '"';
        Put(key);
        Put("\":");
    }
    void Digits(std::int64_t value) {
        Room(kNumberRoom);
        len_ = static_cast<std::size_t>(std::to_chars(buf_ + len_, buf_ + sizeof buf_, value).ptr -
                                        buf_);
    }
    void Escaped(std::string_view utf8) {
        static constexpr char kHex[] = "0123456789abcdef";
        std::size_t plain = 0;  // start of the run of characters that need no escape
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            const auto byte = static_cast<unsigned char>(utf8[i]);
            if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
            Put(utf8.substr(plain, i - plain));
            plain = i + 1;
            switch (byte) {
                case '"':
                    Put("\\\"");
                    break;
                case '\\':
                    Put("\\\\");
                    break;
                case '\b':
                    Put("\\b");
                    break;
                case '\f':
                    Put("\\f");
                    break;
                case '\n':
                    Put("\\n");
                    break;
                case '\r':
                    Put("\\r");
                    break;
                case '\t':
                    Put("\\t");
                    break;
                default: {
                    const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
                    Put(std::string_view(escape, sizeof escape));
                }
            }
        }
        Put(utf8.substr(plain));
    }

    std::string& out_;
    std::size_t start_;
    std::string_view op_;
    char buf_[256];
    std::size_t len_ = 0;
    bool first_ = false;
    bool ended_ = false;
};

}  // namespace qelprt

// Text built in place, in a fixed array: the rescue and its lines run when
// memory has run out too, and then nothing may be allocated.
#pragma once

#include <limits.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

class PlainText {
  public:
    // Two paths and the words around them.
    static constexpr std::size_t CAPACITY = 2 * PATH_MAX + 256;

    void clear() {
        length_ = 0;
        cut_ = false;
    }
    PlainText& add(std::string_view text) {
        std::size_t room = CAPACITY - length_;
        if (text.size() > room) cut_ = true;
        std::size_t count = text.size() < room ? text.size() : room;
        std::memcpy(bytes_ + length_, text.data(), count);
        length_ += count;
        return *this;
    }
    PlainText& add(char ch) { return add(std::string_view(&ch, 1)); }
    PlainText& add_decimal(unsigned value) {
        char digits[12];
        std::size_t at = sizeof digits;
        do {
            digits[--at] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        return add(std::string_view(digits + at, sizeof digits - at));
    }
    // Sixteen lower-case hexadecimal digits.
    PlainText& add_hex(std::uint64_t value) {
        char digits[16];
        for (int i = 15; i >= 0; --i, value >>= 4)
            digits[i] = "0123456789abcdef"[value & 0xF];
        return add(std::string_view(digits, sizeof digits));
    }
    std::string_view view() const { return {bytes_, length_}; }
    const char* c_str() {
        bytes_[length_] = '\0';
        return bytes_;
    }
    bool empty() const { return length_ == 0; }
    // Something did not fit: the text is not what was asked for.
    bool cut() const { return cut_; }

  private:
    char bytes_[CAPACITY + 1];
    std::size_t length_ = 0;
    bool cut_ = false;
};

// CountedString: a byte string with a leading length byte and a fixed
// capacity of at most 255, the string type of every text, file name and
// message of the program. Positions are 1-based; assigning or appending past
// the capacity cuts the value at the capacity.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <int Capacity>
class CountedString {
    static_assert(Capacity >= 0 && Capacity <= 255, "a length byte holds at most 255");

  public:
    CountedString() = default;
    // Implicit on purpose: a literal or another CountedString can be passed
    // wherever a CountedString parameter is taken, cut to that capacity.
    constexpr CountedString(std::string_view value) {  // NOLINT(google-explicit-constructor)
        assign(value);
    }
    constexpr CountedString(const char* value) {  // NOLINT(google-explicit-constructor)
        assign(value);
    }
    CountedString(const std::string& value) {
        assign(value);
    }  // NOLINT(google-explicit-constructor)
    template <int Other>
    CountedString(const CountedString<Other>& other) {  // NOLINT(google-explicit-constructor)
        assign(other.view());
    }

    static constexpr int capacity() { return Capacity; }
    constexpr int length() const { return bytes_[0]; }
    constexpr bool empty() const { return bytes_[0] == 0; }

    // The length is clamped to 0..Capacity; characters that come into view
    // keep whatever the storage held, as with a length byte set by hand.
    void set_length(int length) {
        if (length < 0) length = 0;
        if (length > Capacity) length = Capacity;
        bytes_[0] = static_cast<std::uint8_t>(length);
    }

    // A loop rather than memcpy, so that tables of strings can be constexpr.
    constexpr void assign(std::string_view value) {
        std::size_t n = value.size() < static_cast<std::size_t>(Capacity)
                            ? value.size()
                            : static_cast<std::size_t>(Capacity);
        for (std::size_t i = 0; i < n; ++i)
            bytes_[i + 1] = static_cast<std::uint8_t>(value[i]);
        bytes_[0] = static_cast<std::uint8_t>(n);
    }

    void append(std::string_view value) {
        std::size_t room = static_cast<std::size_t>(Capacity - length());
        std::size_t n = value.size() < room ? value.size() : room;
        if (n > 0) std::memcpy(bytes_ + 1 + length(), value.data(), n);
        bytes_[0] = static_cast<std::uint8_t>(length() + static_cast<int>(n));
    }
    void append(std::uint8_t ch) {
        if (length() < Capacity) {
            bytes_[length() + 1] = ch;
            ++bytes_[0];
        }
    }
    template <int Other>
    void append(const CountedString<Other>& other) {
        append(other.view());
    }

    // Character at 1-based position 1..Capacity (positions past the length
    // are storage, as in the original string type).
    std::uint8_t& operator[](int position) { return bytes_[position]; }
    constexpr std::uint8_t operator[](int position) const { return bytes_[position]; }

    // Inserts ch before position (1..length+1); the last character falls off
    // when the string is full.
    void insert(int position, std::uint8_t ch) {
        if (position < 1 || position > length() + 1) return;
        int last = length() < Capacity ? length() + 1 : Capacity;
        for (int i = last; i > position; --i)
            bytes_[i] = bytes_[i - 1];
        if (position <= Capacity) bytes_[position] = ch;
        bytes_[0] = static_cast<std::uint8_t>(last);
    }
    // Deletes the character at position (1..length).
    void erase(int position) {
        // The length never exceeds Capacity; saying so here keeps GCC's
        // bounds analysis from assuming up to 255 characters once this is
        // inlined (a false -Warray-bounds at -O2).
        int n = length() < Capacity ? length() : Capacity;
        if (position < 1 || position > n) return;
        for (int i = position; i < n; ++i)
            bytes_[i] = bytes_[i + 1];
        bytes_[0] = static_cast<std::uint8_t>(n - 1);
    }

    // The text from position to its end, empty when position is beyond it.
    std::string_view tail(int position) const {
        if (position < 1 || position > length()) return {};
        return view().substr(static_cast<std::size_t>(position - 1));
    }

    std::string_view view() const {
        return {reinterpret_cast<const char*>(bytes_ + 1), static_cast<std::size_t>(length())};
    }
    std::string str() const { return std::string(view()); }
    const std::uint8_t* text() const { return bytes_ + 1; }
    std::uint8_t* text() { return bytes_ + 1; }

    template <int Other>
    bool operator==(const CountedString<Other>& other) const {
        return view() == other.view();
    }
    bool operator==(std::string_view other) const { return view() == other; }

  private:
    std::uint8_t bytes_[static_cast<std::size_t>(Capacity) + 1] = {};
};

// Concatenation into a capacity-255 string, cut at 255 like every message.
template <int A, int B>
CountedString<255> operator+(const CountedString<A>& a, const CountedString<B>& b) {
    CountedString<255> result(a);
    result.append(b.view());
    return result;
}

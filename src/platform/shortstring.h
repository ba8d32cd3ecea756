#pragma once
// A text of fixed capacity N: one length byte, then N character bytes, exactly
// N + 1 bytes. Bytes after the length carry no meaning but are kept as they
// are, because records holding such texts are written back byte for byte.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <int N>
struct ShortString {
    static_assert(N >= 1 && N <= 255);
    static constexpr int capacity = N;

    uint8_t len = 0;        // number of characters in use, 0 … N (a foreign file may hold more)
    uint8_t chars[N] = {};  // the characters; those after len are left as they were

    // The text, cut to the capacity when a damaged length byte claims more.
    std::string_view view() const {
        return {reinterpret_cast<const char*>(chars), std::min<size_t>(len, N)};
    }
    int length() const { return std::min<int>(len, N); }
    bool empty() const { return length() == 0; }

    // Replaces the text; a longer text is cut to the capacity. Bytes behind the
    // new text are left untouched.
    void assign(std::string_view text) {
        const size_t n = std::min<size_t>(text.size(), N);
        std::memcpy(chars, text.data(), n);
        len = static_cast<uint8_t>(n);
    }
    ShortString& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    std::string str() const { return std::string(view()); }
    // Character i (1-based, as the texts of the organiser are counted).
    uint8_t at(int i) const { return chars[i - 1]; }
};

static_assert(sizeof(ShortString<30>) == 31);

// A line of text as the organiser edits and stores it: at most 255 characters.
using LineText = ShortString<255>;

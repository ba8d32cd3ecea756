#pragma once
// UTF-8 code points: the one encoder and decoder of the program and its tools
// (code page 437, the exchange formats).

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

// UTF8-CPP's checks by the standard (its core only: no exceptions).
#include <utf8/core.h>

namespace utf8 {

// Appends the code point in UTF-8.
inline void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code point at pos, moving pos past it. A byte that starts no well-formed
// sequence by the standard (a stray continuation byte, a cut sequence, an
// overlong form, a surrogate, a code point above U+10FFFF) gives 0xFFFFFFFF
// and moves one byte.
inline char32_t next(std::string_view s, size_t& pos) {
    const char* it = s.data() + pos;
    uint32_t c = 0;
    if (internal::validate_next(it, s.data() + s.size(), c) != internal::UTF8_OK) {
        ++pos;
        return 0xFFFFFFFF;
    }
    pos = static_cast<size_t>(it - s.data());
    return c;
}

// Well-formed UTF-8 by the standard, as next() reads it.
// ASCII is well-formed whatever follows it: only the rest is checked sequence
// by sequence.
inline bool valid(std::string_view s) {
    const auto ascii = std::find_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; });
    return is_valid(ascii, s.end());
}

}  // namespace utf8

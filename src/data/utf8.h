#pragma once
// UTF-8 code points: the one encoder and decoder of the program and its tools
// (code page 437, the exchange formats).

#include <cstdint>
#include <string>
#include <string_view>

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

// The code point at pos, moving pos past it; a byte that starts no valid
// sequence gives 0xFFFFFFFF and moves one byte.
inline char32_t next(std::string_view s, size_t& pos) {
    const auto lead = static_cast<uint8_t>(s[pos]);
    const int length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
    if (length == 0 || pos + static_cast<size_t>(length) > s.size()) {
        ++pos;
        return 0xFFFFFFFF;
    }
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        const auto b = static_cast<uint8_t>(s[pos + static_cast<size_t>(k)]);
        if ((b >> 6) != 2) {
            ++pos;
            return 0xFFFFFFFF;
        }
        c = (c << 6) | (b & 0x3F);
    }
    pos += static_cast<size_t>(length);
    return c;
}

inline bool valid(std::string_view s) {
    size_t pos = 0;
    while (pos < s.size())
        if (next(s, pos) == 0xFFFFFFFF) return false;
    return true;
}

}  // namespace utf8

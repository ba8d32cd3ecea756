/*
 * Converts text between single-byte code page 437 and UTF-8, with bytes below 128 standing for
 * themselves and the upper half looked up in one array. Going out, each byte indexes the full
 * table and its character is encoded. Coming in, sequences are decoded one by one and the array is
 * searched backwards for the byte. Bytes turned into UTF-8 and back come out unchanged; the other
 * way can lose or replace characters.
 */
#include "data/cp437.h"

namespace {

// The upper half, bytes 128 … 255.
constexpr std::array<char32_t, 128> UpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Three bytes are enough because no character in the table lies above 0xFFFF. For example, 0xE9
// takes the middle branch and becomes C3 A9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The bytes of the UTF-8 sequence that lead starts; 0 for a byte that starts none.
int sequenceLength(uint8_t lead) {
    // A continuation byte (10xxxxxx) matches none of these patterns, so it gives 0 too.
    return lead < 0x80         ? 1
           : (lead >> 5) == 6  ? 2
           : (lead >> 4) == 14 ? 3
           : (lead >> 3) == 30 ? 4
                               : 0;
}

}  // namespace

const std::array<char32_t, 256> Cp437Characters = [] {
    std::array<char32_t, 256> table{};
    for (char32_t c = 0; c < 128; ++c) table[c] = c;
    for (size_t i = 0; i < UpperHalf.size(); ++i) table[128 + i] = UpperHalf[i];
    return table;
}();

std::optional<uint8_t> cp437ByteOf(char32_t c) {
    if (c < 128) return uint8_t(c);
    for (size_t i = 0; i < UpperHalf.size(); ++i)
        if (UpperHalf[i] == c) return uint8_t(128 + i);
    // These aliases work one way only: Greek beta goes in as 0xE1, which comes out again as
    // 0x00DF.
    switch (c) {
        case 0x03B2:
            return 0xE1;  // Greek beta: the set's beta is also its sharp s
        case 0x03BC:
            return 0xE6;  // Greek mu: the set has the micro sign
        case 0x2126:
            return 0xEA;  // ohm sign: Greek Omega
        default:
            return std::nullopt;
    }
}

std::string cp437ToUtf8(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (uint8_t b : bytes) appendUtf8(out, Cp437Characters[b]);
    return out;
}

std::string utf8ToCp437(std::string_view utf8) {
    std::string bytes;
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = uint8_t(utf8[i]);
        const int length = sequenceLength(lead);
        // The size test also keeps the loop below from reading past the end when the text stops
        // inside a sequence.
        if (length == 0 || i + size_t(length) > utf8.size()) {
            ++i;  // a stray byte
            continue;
        }
        // The mask strips the length bits from the lead: 0x1F for two bytes, 0x0F for three, 0x07
        // for four. A single byte is taken whole, since 0x3F would cut bit 6 from its letters.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            const auto next = uint8_t(utf8[i + size_t(k)]);
            valid = valid && (next >> 6) == 2;
            c = c << 6 | (next & 0x3F);
        }
        // After a bad sequence only the lead is skipped, so C3 41 loses C3 but still yields the A.
        i += valid ? size_t(length) : 1;
        if (!valid) continue;
        if (const std::optional<uint8_t> b = cp437ByteOf(c)) bytes += char(*b);
    }
    return bytes;
}

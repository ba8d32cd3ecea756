// The character set conversions, by the C library's iconv: one table of the 256
// characters of code page 437, made once.

#include "exchange/text.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <unordered_map>

#include "exchange/utf8.h"

namespace {

struct Cp437Table {
    std::array<char32_t, 256> character{};         // the Unicode character of each byte
    std::unordered_map<char32_t, uint8_t> byteOf;  // and back, for bytes 128 … 255
};

const Cp437Table& cp437() {
    static const Cp437Table table = [] {
        Cp437Table t;
        iconv_t cd = iconv_open("UTF-32LE", "CP437");
        for (int b = 0; b < 256; ++b) {
            char in = static_cast<char>(b);
            uint8_t out[4] = {};
            char* inp = &in;
            char* outp = reinterpret_cast<char*>(out);
            size_t inLeft = 1, outLeft = 4;
            char32_t c = static_cast<char32_t>(b < 128 ? b : '?');
            if (cd != reinterpret_cast<iconv_t>(-1) &&
                iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1))
                c = out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
            t.character[b] = c;
            if (b >= 128) t.byteOf[c] = static_cast<uint8_t>(b);
        }
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
        return t;
    }();
    return table;
}

}  // namespace

std::string fromCp437(std::string_view bytes) {
    const Cp437Table& t = cp437();
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes) utf8::append(out, t.character[static_cast<uint8_t>(b)]);
    return out;
}

std::string toCp437(std::string_view text, int& unmapped) {
    const Cp437Table& t = cp437();
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = utf8::next(text, pos);
        if (c == '\t') {
            out += ' ';
        } else if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else if (auto it = t.byteOf.find(c); it != t.byteOf.end()) {
            out += static_cast<char>(it->second);
        } else {
            out += '?';
            ++unmapped;
        }
    }
    return out;
}

std::string_view trimEnd(std::string_view text) {
    const size_t end = text.find_last_not_of(" \t");
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string_view trim(std::string_view text) {
    text = trimEnd(text);
    const size_t start = text.find_first_not_of(" \t");
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

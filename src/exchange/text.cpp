// The character set conversions, by the one code page 437 table of the data library.

#include "exchange/text.h"

#include "data/cp437.h"
#include "data/utf8.h"

std::string fromCp437(std::string_view bytes) {
    // A control code (a foreign note file can hold one) has no place in the
    // text of an exchange format, nor in a terminal's output: it goes out as "?".
    std::string text(bytes);
    for (char& c : text)
        if ((static_cast<uint8_t>(c) < 32 && c != '\t') || c == 127) c = '?';
    return cp437ToUtf8({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

std::string toCp437(std::string_view text, int& unmapped) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = utf8::next(text, pos);
        if (c == '\t') {
            out += ' ';
            continue;
        }
        const std::optional<uint8_t> byte = c >= 32 ? cp437ByteOf(c) : std::nullopt;
        if (byte && *byte != 127) {
            out += static_cast<char>(*byte);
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

std::string counted(long long n, std::string_view noun) {
    return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
}

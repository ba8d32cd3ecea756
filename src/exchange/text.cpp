// The character set conversions, by the one code page 437 table of the data library.

#include "exchange/text.h"

#include "data/cp437.h"
#include "data/utf8.h"

std::string fromCp437(std::string_view bytes) {
    // A control code (a foreign note file can hold one) has no place in the
    // text of an exchange format, nor in a terminal's output: it goes out as "?".
    // One pass into a string of the right size at least: every note line of
    // an export and a search comes through here.
    std::string text;
    text.reserve(bytes.size());
    const auto plain = [](char c) { return (c >= 32 && c < 127) || c == '\t'; };
    for (size_t at = 0; at < bytes.size();) {
        size_t end = at;
        while (end < bytes.size() && plain(bytes[end])) ++end;
        text.append(bytes.substr(at, end - at));  // the lower half is ASCII itself
        if (end == bytes.size()) break;
        const auto b = static_cast<uint8_t>(bytes[end]);
        if (b < 128)
            text += '?';
        else
            utf8::append(text, Cp437Characters[b]);
        at = end + 1;
    }
    return text;
}

std::string toCp437(std::string_view text, int& unmapped) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        // Printable ASCII, most of any text, is the same byte in the set.
        if (const auto b = static_cast<unsigned char>(text[pos]); b >= 32 && b < 127) {
            out += static_cast<char>(b);
            ++pos;
            continue;
        }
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

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

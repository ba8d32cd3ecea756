#pragma once
// Code page 437, the organiser's character set (what the 8 x 8 font draws and
// its files hold), mapped to and from Unicode by one table.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The Unicode character of each byte; bytes 0 … 127 are ASCII, control codes included.
extern const std::array<char32_t, 256> Cp437Characters;

// The byte of a character; none when the set does not have it. A few letters
// that look the same as one the set has are taken as that one.
std::optional<uint8_t> cp437ByteOf(char32_t c);

// Code page 437 text as UTF-8 (control codes, CR LF among them, kept).
std::string cp437ToUtf8(std::span<const uint8_t> bytes);

// UTF-8 text as code page 437 bytes; characters the set does not have, and
// broken UTF-8, are dropped.
std::string utf8ToCp437(std::string_view utf8);

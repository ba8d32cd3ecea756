// The code page 437 table against the C library's own converter, both ways.

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "data/cp437.h"

namespace {

// Checks the code page 437 conversion byte by byte, against iconv in one direction and as a round
// trip in the other. The round trip needs no system converter, so it also runs where the first
// test is skipped.
std::string toUtf8(std::string_view bytes) {
    return cp437ToUtf8(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// Every byte as the C library's converter gives it in UTF-8; empty when it has none.
std::string systemUtf8(uint8_t byte) {
    iconv_t cd = iconv_open("UTF-8", "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "";
    char in[1] = {char(byte)};
    char out[8] = {};
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = 1, outLeft = sizeof out;
    const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1);
    iconv_close(cd);
    // iconv has moved outPtr past the last byte it wrote, so the two pointers bound the result.
    return ok ? std::string(out, outPtr) : "";
}

TEST(Cp437, EveryByteIsTheCharacterTheSystemConverterGives) {
    // Without this probe a system lacking the converter would fail on every byte.
    if (systemUtf8('A') != "A") GTEST_SKIP() << "no CP437 converter";
    for (int byte = 0; byte < 256; ++byte) {
        const uint8_t b = uint8_t(byte);
        EXPECT_EQ(cp437ToUtf8(std::span<const uint8_t>(&b, 1)), systemUtf8(b)) << byte;
    }
}

TEST(Cp437, EveryByteComesBackFromItsUtf8) {
    for (int byte = 0; byte < 256; ++byte) {
        const std::string bytes(1, char(byte));
        EXPECT_EQ(utf8ToCp437(toUtf8(bytes)), bytes) << byte;
    }
}

TEST(Cp437, PrintedLinesKeepCrLf) { EXPECT_EQ(toUtf8("\x84\x94 ok\r\n"), "äö ok\r\n"); }

TEST(Cp437, LookalikesAndMissingCharacters) {
    // Several characters may share a byte: beta goes to 0xE1, which reads back as the German sharp
    // s.
    EXPECT_EQ(utf8ToCp437("β µ μ Ω Ω"), "\xe1 \xe6 \xe6 \xea \xea");
    EXPECT_EQ(utf8ToCp437("a€b"), "ab");
    EXPECT_EQ(utf8ToCp437("\xc3"), "");
}

}  // namespace

// UTF-8 well-formedness by the standard (Unicode table 3-7): what is refused
// and what is the shortest well-formed sequence next to it.

#include <gtest/gtest.h>

#include <string>

#include "data/utf8.h"

namespace {

// Runs one table of sequences through both utf8::valid and utf8::next, so that the two must agree
// on what is well formed. A code point is read whole; anything ill-formed yields 0xFFFFFFFF, which
// lies above 0x10FFFF and so cannot be mistaken for a character. The other tests read on past bad
// bytes and take code points through append and back.
struct Utf8Case {
    const char* what;
    std::string bytes;
    bool valid;
    char32_t first;  // the first code point next() reads (0xFFFFFFFF: none)
};

const Utf8Case utf8Cases[] = {
    {"ASCII", "A", true, U'A'},
    {"two bytes", "\xC3\xA4", true, 0xE4},
    {"three bytes", "\xE2\x82\xAC", true, 0x20AC},
    {"four bytes", "\xF0\x9F\x98\x80", true, 0x1F600},
    {"the last code point", "\xF4\x8F\xBF\xBF", true, 0x10FFFF},
    {"the last before the surrogates", "\xED\x9F\xBF", true, 0xD7FF},
    {"overlong slash in two bytes", "\xC0\xAF", false, 0xFFFFFFFF},
    {"overlong NUL in two bytes", "\xC0\x80", false, 0xFFFFFFFF},
    {"overlong in three bytes", "\xE0\x80\xAF", false, 0xFFFFFFFF},
    {"overlong in four bytes", "\xF0\x80\x80\xAF", false, 0xFFFFFFFF},
    {"a high surrogate", "\xED\xA0\x80", false, 0xFFFFFFFF},
    {"a low surrogate", "\xED\xBF\xBF", false, 0xFFFFFFFF},
    {"above U+10FFFF", "\xF4\x90\x80\x80", false, 0xFFFFFFFF},
    {"a five-byte lead", "\xF8\x88\x80\x80\x80", false, 0xFFFFFFFF},
    {"a stray continuation byte", "\x80", false, 0xFFFFFFFF},
    {"a cut sequence", "\xE2\x82", false, 0xFFFFFFFF},
};

TEST(Utf8, IsWellFormedByTheStandard) {
    for (const Utf8Case& c : utf8Cases) {
        EXPECT_EQ(utf8::valid(c.bytes), c.valid) << c.what;
        size_t pos = 0;
        EXPECT_EQ(utf8::next(c.bytes, pos), c.first) << c.what;
        // The cut sequence E2 82 moves pos by 1, not 2: reading resumes at the very next byte.
        EXPECT_EQ(pos, c.valid ? c.bytes.size() : 1u) << c.what;
    }
}

TEST(Utf8, AnIllFormedSequenceIsSkippedOneByteAtATime) {
    // The literal is split because b is a hexadecimal digit and would otherwise become part of the
    // \xAF escape.
    const std::string text =
        "a\xC0\xAF"
        "b";
    size_t pos = 0;
    std::u32string read;
    while (pos < text.size()) read += utf8::next(text, pos);
    EXPECT_EQ(read, (std::u32string{U'a', 0xFFFFFFFF, 0xFFFFFFFF, U'b'}));
}

TEST(Utf8, EveryCodePointComesBackFromItsBytes) {
    // Tries all values below 0x10000 and then each 97th, some 10,800 more, which keeps the loop
    // short. The odd step still varies the last byte.
    for (char32_t c = 0; c <= 0x10FFFF; c += (c < 0x10000 ? 1 : 97)) {
        // Surrogates have no well-formed encoding, so they cannot make the round trip.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string bytes;
        utf8::append(bytes, c);
        size_t pos = 0;
        ASSERT_EQ(utf8::next(bytes, pos), c);
        ASSERT_EQ(pos, bytes.size());
    }
}

}  // namespace

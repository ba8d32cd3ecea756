// The note file names read back into days, and the case folding of the search.

#include <gtest/gtest.h>

#include "exchange/notefiles.h"
#include "exchange/textsearch.h"

namespace {

TEST(NoteFileNames, GiveTheirDayOrTheTwoDaysThatShareThem) {
    struct Case {
        const char* name;
        std::vector<CivilDay> days;
    };
    const Case cases[] = {
        {"531994.dat", {{1994, 3, 5}}},
        {"12122026.dat", {{2026, 12, 12}}},
        {"1112025.dat", {{2025, 1, 11}, {2025, 11, 1}}},
        {"2122025.dat", {{2025, 2, 21}, {2025, 12, 2}}},
        {"3122025.dat", {{2025, 12, 3}}},  // 31 February is no day
        {"1102025.dat", {{2025, 10, 1}}},  // month 0 is none
        {"2921996.dat", {{1996, 2, 29}}},
        {"2921995.dat", {}},
        {"0531994.dat", {}},  // the organiser writes no leading zeros
        {"3221994.dat", {}},
        {"531994.DAT", {}},
        {"box.dat", {}},
        {"5394.dat", {}},
        {"123456789.dat", {}},
        {"53199a.dat", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(daysOfNoteFileName(c.name), c.days) << c.name;
}

TEST(TextMatcher, FoldsCaseAcrossTheLettersOfCodePage437) {
    struct Case {
        const char* query;  // UTF-8
        const char* line;   // code page 437
        bool found;
    };
    const Case cases[] = {
        {"\xc3\xa4iti", "\x8eITI", true},  // ä finds Ä
        {"\xc3\x84ITI", "\x84iti", true},  // and Ä finds ä
        {"\xc3\x85se", "\x86SE", true},    // Å, å
        {"\xc3\x87", "\x87", true},        // Ç, ç
        {"\xce\xa3", "\xe5", true},        // Σ, σ
        {"\xc3\xa9t\xc3\xa9", "\x90T\x82", true},
        {"cafe", "caf\x82", false},  // no folding of accents away
        {"sauna", "Sauna ", true},
        {"saunas", "Sauna ", false},
        {"\xe2\x82\xac", "\xe2\x82\xac", false},  // € has no code: nothing holds it
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextMatcher(c.query).foundIn(c.line), c.found) << c.query << " in " << c.line;
    EXPECT_FALSE(TextMatcher("\xe2\x82\xac").possible());
    EXPECT_EQ(foldCp437('Q'), 'q');
    EXPECT_EQ(foldCp437(0x99), 0x94);  // Ö, ö
}

}  // namespace

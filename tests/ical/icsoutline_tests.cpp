// The first pass over a calendar: the time zones real clients write are kept,
// only rules a library would expand without end are replaced; folding never
// cuts a character.

#include <gtest/gtest.h>

#include <string>

#include "exchange/icsoutline.h"
#include "support/casename.h"

namespace {

// Hand-made calendars with a single time zone rule go through outlineIcs, and the number of lines
// left shows whether the zone stayed or was taken out. Each ZoneCase pairs a rule with the outcome
// it must have. A separate test folds a long line with appendFolded, undoes the folding by hand,
// and checks that refolded changes nothing in text already folded.
struct ZoneCase {
    const char* name;
    const char* rule;
    bool kept;
};

// FREQ=YEARLY alone isn't enough: twelve hours or twelve months in one rule are refused too, as
// they give many changes a year. A list of days can be fine: of the 8th to the 14th only one is a
// Sunday.
const ZoneCase zoneCases[] = {
    {"last_sunday_of_march", "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", true},
    {"outlook_with_interval_and_week_start", "FREQ=YEARLY;WKST=MO;INTERVAL=1;BYMONTH=3;BYDAY=-1SU",
     true},
    {"second_sunday_as_a_week_of_days",
     "FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=8,9,10,11,12,13,14;BYDAY=SU", true},
    {"ended_rule", "FREQ=YEARLY;BYMONTH=4;BYDAY=1SU;UNTIL=20060402T070000Z", true},
    {"every_second", "FREQ=SECONDLY", false},
    {"monthly", "FREQ=MONTHLY;BYDAY=1SU", false},
    {"yearly_every_hour", "FREQ=YEARLY;BYHOUR=0,1,2,3,4,5,6,7,8,9,10,11", false},
    {"yearly_on_every_month", "FREQ=YEARLY;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12;BYDAY=SU", false},
};

class OutlineZone : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(OutlineZone, IsKeptWhenItsRulesAreYearly) {
    const std::string text = std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTIMEZONE\r\n") +
                             "TZID:Test/Zone\r\nBEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\n" +
                             "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nRRULE:" + GetParam().rule +
                             "\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\nEND:VCALENDAR\r\n";
    const IcsOutline outline = outlineIcs(text);
    ASSERT_TRUE(outline.ok()) << outline.error;
    EXPECT_EQ(outline.replacedZones.empty(), GetParam().kept);
    // The text has 12 lines, 9 of them from BEGIN:VTIMEZONE to END:VTIMEZONE; without those, 3
    // remain.
    EXPECT_EQ(outline.lines.size(), GetParam().kept ? 12u : 3u);
}

INSTANTIATE_TEST_SUITE_P(Rules, OutlineZone, ::testing::ValuesIn(zoneCases), caseName);

TEST(OutlineFolding, LinesAreFoldedAt75OctetsBetweenCharacters) {
    std::string line = "SUMMARY:";
    // With the 8 octets of SUMMARY: the line has 128. After those 8, 33 characters make 74 octets,
    // and half of the next would fill the 75th, so a cut by octets alone would split it.
    for (int i = 0; i < 60; ++i) line += "\xc3\xa4";  // ä, two octets each
    std::string folded;
    appendFolded(folded, line);
    size_t start = 0;
    std::string unfolded;
    // Each line, the last included, must end in CRLF, since the search for it is what moves start
    // on.
    while (start < folded.size()) {
        const size_t end = folded.find("\r\n", start);
        const std::string physical = folded.substr(start, end - start);
        EXPECT_LE(physical.size(), 75u);
        // A continuation line begins with the fold's space, so its text starts at index 1. In
        // UTF-8 the octets 0x80 to 0xBF, whose top two bits are 10, only continue a character.
        EXPECT_NE(static_cast<unsigned char>(physical[start == 0 ? 0 : 1]) & 0xC0, 0x80u)
            << "a continuation starts inside a character";
        unfolded += start == 0 ? physical : physical.substr(1);
        start = end + 2;
    }
    EXPECT_EQ(unfolded, line);
    EXPECT_EQ(refolded(folded), folded);
}

}  // namespace

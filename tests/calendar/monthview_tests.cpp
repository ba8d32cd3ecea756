// The month grid through dayvane-replay: the day numbers' places in the trace,
// the cursor's place in the pixels, for month turns, leap years and every limit
// of the cursor moves.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "shell/calendar_screen.h"
#include "support/casename.h"
#include "support/replay.h"

namespace {

// Drives one run of the month grid: the program starts on date, takes keys, and the month drawn
// last is compared with the other fields. The expected cell of each day is worked out from
// firstColumn and the day number alone. cursorDay is where the cursor stands after the last key.
struct GridCase {
    const char* name;
    const char* date;  // today
    const char* keys;  // typed before the snapshot
    const char* year;
    const char* monthName;
    int days;         // length of the month shown
    int firstColumn;  // column of its first day, 1 Monday … 7 Sunday
    int cursorDay;
};

// The first columns follow from each other: December 2026 starts in column 2 and has 31 days, 31 %
// 7 = 3, so January 2027 starts in column 5. The rows for 2100 expect 29 days in February, which
// moves March from column 1 to column 2. A refused move leaves the day as it was: 25 + 7 would be
// 32, 7 - 7 would be 0, and the 20th and 27th stand in column 7. The last row runs through 1, 2,
// 9, 16 and 15.
const GridCase gridCases[] = {
    {"December 2026 with the cursor on today", "2026-12-20", "", "2026", "DECEMBER", 31, 2, 20},
    {"PgDn turns to January of the next year", "2026-12-20", "{PgDn}", "2027", "JANUARY", 31, 5, 1},
    {"PgUp turns to December of the last year", "2027-01-05", "{PgUp}", "2026", "DECEMBER", 31, 2,
     1},
    {"November 2026 starts on a Sunday", "2026-12-20", "{PgUp}", "2026", "NOVEMBER", 30, 7, 1},
    {"March 2026 fills six rows", "2026-03-31", "", "2026", "MARCH", 31, 7, 31},
    {"starting on the 1st takes today's column", "2026-11-01", "", "2026", "NOVEMBER", 30, 7, 1},
    {"a year's round keeps the weekdays", "2026-12-20",
     "{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgUp}{PgDn}", "2027",
     "DECEMBER", 31, 3, 1},
    {"February 2100 has 29 days", "2100-02-10", "", "2100", "FEBRUARY", 29, 1, 10},
    {"so March 2100 starts a day later", "2100-02-10", "{PgDn}", "2100", "MARCH", 31, 2, 1},
    {"and back again", "2100-02-10", "{PgDn}{PgUp}", "2100", "FEBRUARY", 29, 1, 1},
    {"the month of today again has the cursor on day 1", "2026-12-20", "{PgDn}{PgUp}", "2026",
     "DECEMBER", 31, 2, 1},
    {"Right in column 7 stays", "2026-12-20", "{Right}", "2026", "DECEMBER", 31, 2, 20},
    {"Left moves one day back", "2026-12-20", "{Left}", "2026", "DECEMBER", 31, 2, 19},
    {"Right up to column 7 and no further", "2026-12-26", "{Right}{Right}", "2026", "DECEMBER", 31,
     2, 27},
    {"Right on the last day stays", "2026-12-31", "{Right}", "2026", "DECEMBER", 31, 2, 31},
    {"Left on day 1 stays", "2026-12-01", "{Left}", "2026", "DECEMBER", 31, 2, 1},
    {"Left in column 1 stays", "2026-12-07", "{Left}", "2026", "DECEMBER", 31, 2, 7},
    {"Down from 24 goes to 31", "2026-12-24", "{Down}", "2026", "DECEMBER", 31, 2, 31},
    {"Down from 25 stays", "2026-12-25", "{Down}", "2026", "DECEMBER", 31, 2, 25},
    {"Up from 7 stays", "2026-12-07", "{Up}", "2026", "DECEMBER", 31, 2, 7},
    {"Up from 8 goes to 1", "2026-12-08", "{Up}", "2026", "DECEMBER", 31, 2, 1},
    {"moves after a month turn start from day 1", "2026-12-20", "{PgDn}{Right}{Down}{Down}{Left}",
     "2027", "JANUARY", 31, 5, 15},
};

// googletest finds this overload through the argument's namespace and prints the case name in a
// failure instead of the struct's raw bytes.
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class MonthGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(MonthGrid, DayNumbersStandInTheirColumnsAndTheCursorOnItsDay) {
    const GridCase& c = GetParam();
    TempDir dir;
    ReplayOptions options;
    options.date = c.date;
    // The snapshot has to come before Esc, which ends the program.
    options.keys = std::string(c.keys) + "{shot grid}{Esc}";
    const ReplayResult run = runReplay(dir, options);
    ASSERT_EQ(run.status, 0) << run.err;

    // After a month turn the trace holds more than one drawn month, and only the last belongs to
    // the snapshot.
    const DrawnMonth month = lastDrawnMonth(run);
    EXPECT_EQ(month.year, c.year);
    EXPECT_EQ(month.monthName, c.monthName);
    // Stops the test on a wrong count, because the loop below indexes days by day - 1.
    ASSERT_EQ(static_cast<int>(month.days.size()), c.days);
    const Image page = run.shot("grid", 0);
    for (int day = 1; day <= c.days; ++day) {
        const TextEvent& drawn = month.days[day - 1];
        const Cell cell = cellOf(c.firstColumn, day);
        EXPECT_EQ(drawn.text, std::to_string(day));
        EXPECT_EQ(drawn.x, cell.baseX + 10) << "day " << day;
        EXPECT_EQ(drawn.y, cell.textY) << "day " << day;
        EXPECT_EQ(drawn.colour, 0);
        // Days other than the cursor's must show plain paper, so a cursor block left behind by a
        // move fails here too.
        if (day == c.cursorDay)
            EXPECT_TRUE(cursorOn(page, cell)) << "cursor not on day " << day;
        else
            EXPECT_TRUE(paperAt(page, cell)) << "day " << day << " is not plain";
    }
}

// googletest wants unique suffixes of letters, digits and underscores, so the case names with
// their spaces cannot be used directly.
INSTANTIATE_TEST_SUITE_P(Cases, MonthGrid, ::testing::ValuesIn(gridCases), caseName);

// The weekday header and the panel, once.
TEST(MonthGridHeader, LettersInLightBlueAndSundayInLightMagenta) {
    TempDir dir;
    const ReplayResult run = runReplay(dir, {.keys = "{shot grid}{Esc}"});
    ASSERT_EQ(run.status, 0);
    struct Letter {
        int x;
        const char* text;
        int colour;
    };
    // The letters stand 25 pixels apart, at 10 + 25 * column. T and S occur twice and are told
    // apart by x, Sunday's S by its colour 13 as well.
    const Letter letters[] = {{35, "M", 9},  {60, "T", 9},  {85, "W", 9},  {110, "T", 9},
                              {135, "F", 9}, {160, "S", 9}, {185, "S", 13}};
    const std::vector<TextEvent> texts = run.texts();
    for (const Letter& l : letters) {
        bool found = false;
        for (const TextEvent& t : texts)
            found |= t.page == 0 && t.x == l.x && t.y == 105 && t.text == l.text &&
                     t.colour == l.colour && t.font == "default";
        EXPECT_TRUE(found) << l.text << " at " << l.x;
    }
    const Image page = run.shot("grid", 0);
    EXPECT_EQ(page.at(23, 63), 0);  // the panel's outline
    EXPECT_EQ(page.at(213, 203), 0);
    EXPECT_EQ(page.at(24, 64), 15);  // its paper
}

}  // namespace

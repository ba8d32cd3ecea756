// Left open overnight: at midnight the date strip shows the new day and
// "today" moves, a new year moving the marks' slots with it.

#include <gtest/gtest.h>

#include "support/replay.h"

namespace {

// The word of box.dat for a day of December or January in slot 1, 2 or 3.
size_t word(int slot, int month, int day) { return (slot - 1) * 372 + (month - 1) * 31 + day - 1; }

TEST(Midnight, TheDateStripAndTodayMoveOnWhileANoteIsOpen) {
    TempDir dir;
    std::string marks(2232, '\0');
    marks[2 * word(2, 12, 31)] = 1;  // today: its note opens at start
    marks[2 * word(3, 1, 5)] = 1;    // 5 January of next year
    dir.put("box.dat", marks);
    dir.setYear("box.dat", 2026);
    dir.put("31122026.dat", "new year's eve\r\n");

    const ReplayResult run =
        runReplay(dir, {.keys = "{wait 61}{F2}{Esc}", .date = "2026-12-31", .time = "23:59"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.traceHas("text 0 405 20 0 default 1 Thursday 12.31.2026"));
    EXPECT_TRUE(run.traceHas("text 0 585 20 0 default 1 23:59"));  // the pause before the wait
    EXPECT_TRUE(run.traceHas("text 0 405 20 0 default 1 Friday 1.1.2027"));
    EXPECT_TRUE(run.traceHas("text 0 585 20 0 default 1 0:00"));

    // Stored as 2027 sees it: yesterday is last year's, 5 January this year's.
    std::string moved(2232, '\0');
    moved[2 * word(1, 12, 31)] = 1;
    moved[2 * word(2, 1, 5)] = 1;
    EXPECT_EQ(dir.read("box.dat"), moved);
}

// The day after, the calendar counts from the new today: 5 January, next
// year's at the start, is now this year's, and its mark is found.
TEST(Midnight, TheNewTodaysMarksAreFound) {
    TempDir dir;
    std::string marks(2232, '\0');
    marks[2 * word(3, 1, 5)] = 1;
    dir.put("box.dat", marks);
    dir.setYear("box.dat", 2026);
    dir.put("512027.dat", "first week\r\n");
    // After midnight: PgDn to January 2027, the cursor on the 1st; Down to the
    // 8th and three Lefts to the 5th.
    const ReplayResult run = runReplay(dir, {.keys = "{wait 61}{PgDn}{Down}{Left}{Left}{Left}s"
                                                     "{F2}{Esc}",
                                             .date = "2026-12-31",
                                             .time = "23:59"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.traceHas("text 0 260 70 0 default 1 first week"));
}

}  // namespace

// The biorhythm mode end to end through dayvane-replay: its page, the date
// entry with its form checks and field moves, the charts of one and two
// persons, Enter and Esc in the key loop, and a closing window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "biorhythm/curvepoints.h"
#include "support/replay.h"

namespace {

using namespace curvepoints;

// Today is Wednesday 15 July 2026: the month field starts as "07 2026 ".
// The snapshots live in the run's folder, which the test keeps.
ReplayResult runBiorhythmKeys(TempDir& dir, const std::string& keys) {
    return runReplay(dir, {.keys = keys, .date = "2026-07-15", .time = "10:00"});
}

// Empties the full month field from its first cell.
const std::string clearMonth = "{Del}{Del}{Del}{Del}{Del}{Del}{Del}{Del}";
// From a fresh entry: a first birthday (which moves on to field 2 by itself),
// then Up twice to the month field.
std::string toMonthField(const std::string& birthday) { return "b" + birthday + "{Up}{Up}"; }

// The texts drawn on page 1 at a point, in order.
std::vector<std::string> textsAt(const ReplayResult& run, int x, int y) {
    std::vector<std::string> found;
    for (const TextEvent& t : run.texts())
        if (t.page == 1 && t.x == x && t.y == y) found.push_back(t.text);
    return found;
}

// How many times the chart of a 31-day month has been drawn: its last day number.
int chartsOf31Days(const ReplayResult& run) { return run.count("text 1 613 110 0 default 1 31"); }

// Columns of the chart (x = 10 … 10 + 20 × days) without a pixel of the colour.
int columnsWithout(const Image& page, int colour, int days) {
    int empty = 0;
    for (int x = 10; x <= 10 + 20 * days; ++x) empty += page.count(x, 120, x, 270, colour) == 0;
    return empty;
}

size_t traceIndex(const std::vector<std::string>& lines, const std::string& line, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i] == line) return i;
    return lines.size();
}

TEST(BiorhythmMode, BuildsItsChartOnPageOneWhilePageZeroIsShown) {
    TempDir dir;
    const ReplayResult run = runBiorhythmKeys(dir, "{shot calendar}b{shot entry}{close}");
    ASSERT_EQ(run.status, 0);

    // Page 1 comes into view only once the empty chart of today's month is drawn,
    // and then gets its clock.
    const std::vector<std::string> lines = run.traceLines();
    const size_t b = traceIndex(lines, "key 98");
    const size_t lastDay = traceIndex(lines, "text 1 613 110 0 default 1 31", b);
    const size_t shown = traceIndex(lines, "page visual 1", b);
    ASSERT_LT(lastDay, lines.size());
    EXPECT_LT(lastDay, shown);
    for (size_t i = b; i < shown; ++i) EXPECT_NE(lines[i], "page active 0") << i;
    EXPECT_LT(traceIndex(lines, "text 1 585 20 0 default 1 10:00", shown), lines.size());
    EXPECT_LT(shown, traceIndex(lines, "shot entry"));

    for (int d = 1; d <= 31; ++d) {
        const int x = d < 10 ? 17 + 20 * (d - 1) : 13 + 20 * (d - 1);
        EXPECT_EQ(textsAt(run, x, 110), std::vector<std::string>{std::to_string(d)}) << d;
    }
    const Image entry = run.shot("entry", 1);
    EXPECT_EQ(entry.count(11, 121, 29, 194, 15), 19 * 74);  // the white chart area
    EXPECT_EQ(entry.count(30, 121, 30, 269, 7), 148);   // a grey day line, cut by the centre line
    EXPECT_EQ(entry.count(10, 120, 630, 120, 0), 621);  // the outline
    EXPECT_EQ(entry.count(10, 195, 630, 195, 0), 621);  // the centre line
    EXPECT_EQ(entry.count(631, 110, 634, 270, 3), 4 * 161);  // the cyan panel right of it
    EXPECT_EQ(entry.count(10, 120, 630, 270, 5), 0);         // no caret inside the chart
    EXPECT_EQ(entry.count(26, 73, 33, 74, 5), 16);           // the caret in field 1's first cell

    // The calendar page is not touched.
    EXPECT_EQ(run.shot("entry", 0).index, run.shot("calendar", 0).index);
}

struct FormCase {
    const char* name;
    std::string keys;  // from the calendar, up to the F2 that is to end the entry
    bool accepted;
};

TEST(BiorhythmMode, DateFieldsAreEditedAgainUntilTheirFormPasses) {
    const FormCase cases[] = {
        {"full birthday", "b01 05 1970{F2}", true},
        {"one-digit day and month", "b1 5 1970{F2}", false},
        {"dashes", "b01-05-1970{F2}", false},
        {"two-digit year", "b01 05 70{F2}", false},
        {"empty first field", "b{F2}", false},
        {"month 13", "b01 13 1970{F2}", false},
        {"month 00", "b01 00 1970{F2}", false},
        {"day beyond its month", "b31 02 1970{F2}", true},
        {"Esc typed in a field", "b01 05{Esc}1970{F2}", false},
        {"month field 05 1970", toMonthField("15 06 1960") + clearMonth + "05 1970{F2}", true},
        {"month field 5 1970", toMonthField("15 06 1960") + clearMonth + "5 1970{F2}", false},
        {"month field 13 2024", toMonthField("15 06 1960") + clearMonth + "13 2024{F2}", false},
        {"month field 00 2024", toMonthField("15 06 1960") + clearMonth + "00 2024{F2}", false},
        {"second birthday of wrong form", "b15 06 19601 1 1970{F2}", false},
        {"second birthday of blanks", "b15 06 1960   {F2}", true},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        // F2 again, and the window closing, end nothing more: a chart drawn a
        // second time (after the empty one) means the entry was accepted.
        TempDir dir;
        const ReplayResult run = runBiorhythmKeys(dir, c.keys + "{F2}{close}");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(chartsOf31Days(run), c.accepted ? 2 : 1);
    }
}

TEST(BiorhythmMode, EmptyFirstFieldCannotBeLeft) {
    TempDir dir;
    const ReplayResult run = runBiorhythmKeys(dir, "b{Enter}{Down}{Up}{F2}z{close}");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(textsAt(run, 26, 65), std::vector<std::string>{"z "});
    EXPECT_TRUE(textsAt(run, 26, 85).empty());
    EXPECT_EQ(textsAt(run, 216, 75), std::vector<std::string>{"07 2026 "});
}

TEST(BiorhythmMode, FieldsMoveOnWrapAroundAndTheFullMonthFieldTakesNoMore) {
    // A full birthday moves on to field 2 by itself; blanks there pass and are
    // dropped; Up in field 1 goes to field 3, where "1" is refused until a
    // character is deleted; Enter in field 3 goes to field 1.
    TempDir dir;
    const ReplayResult run =
        runBiorhythmKeys(dir, "b15 06 1970x{Bksp}{Up}{Up}1{Del}0{Enter}{Del}{close}");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(textsAt(run, 26, 85), (std::vector<std::string>{"x ", " "}));
    EXPECT_EQ(textsAt(run, 216, 75), (std::vector<std::string>{"07 2026 ", "7 2026 ", "07 2026 "}));
    const std::vector<std::string> first = textsAt(run, 26, 65);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), "5 06 1970 ");
    EXPECT_EQ(chartsOf31Days(run), 1);  // field 1 failed when the window closed
}

TEST(BiorhythmMode, OnePersonChartEnterAgainAndEscBackToTheCalendar) {
    // Born 15 06 1970, the 1st of July 1970 is day 17.
    TempDir dir;
    const std::string chart = toMonthField("15 06 1970") + clearMonth + "07 1970{F2}";
    const std::string keyLoop = "x{F2}{Up}{shot idle}{Enter}{F2}{shot again}";
    const ReplayResult run = runBiorhythmKeys(
        dir, "{shot calendar}" + chart + "{shot one}" + keyLoop + "{Esc}{shot back}{Esc}");
    ASSERT_EQ(run.status, 0);
    const Image one = run.shot("one", 1);
    for (int d = 1; d <= 32; ++d) {
        for (int c = 0; c < 3; ++c) {
            if (coveredByLaterCycle(c, 17, d)) continue;
            EXPECT_EQ(one.at(pointX(d), curveY(cycleSpecs[c], 17, d)), cycleSpecs[c].colour)
                << "cycle " << c << " day " << d;
        }
    }
    EXPECT_EQ(columnsWithout(one, 9, 31), 0);  // solid
    EXPECT_EQ(textsAt(run, 216, 75).back(), "07 1970 ");

    // Keys other than Enter and Esc do nothing; Enter opens the dates again with
    // their texts kept, and F2 draws the same chart.
    EXPECT_EQ(run.shot("idle", 1).index, one.index);
    const std::vector<std::string> lines = run.traceLines();
    const size_t idleStart = traceIndex(lines, "shot one");
    const size_t idleEnd = traceIndex(lines, "shot idle");
    for (size_t i = idleStart; i < idleEnd; ++i)
        EXPECT_NE(lines[i].rfind("text ", 0), 0u) << lines[i];
    EXPECT_EQ(run.shot("again", 1).index, one.index);
    EXPECT_EQ(chartsOf31Days(run), 3);

    // Esc: the calendar page, active and shown again with its clock, unchanged.
    const size_t back = traceIndex(lines, "shot again");
    const size_t active = traceIndex(lines, "page active 0", back);
    const size_t shown = traceIndex(lines, "page visual 0", back);
    const size_t clock = traceIndex(lines, "text 0 585 20 0 default 1 10:00", back);
    EXPECT_LT(active, shown);
    EXPECT_LT(shown, clock);
    EXPECT_LT(clock, traceIndex(lines, "shot back"));
    EXPECT_EQ(run.shot("back", 0).index, run.shot("calendar", 0).index);
}

TEST(BiorhythmMode, SecondPersonOverTheFirstAndAShorterMonthAfterALongerOne) {
    const std::string twoPersons = "b15 06 196001 01 1970" + clearMonth + "07 1970{F2}";
    TempDir dir, singleDir;
    const ReplayResult run =
        runBiorhythmKeys(dir, twoPersons + "{shot two}{Enter}{Up}" + clearMonth +
                                  "02 1970{F2}{shot february}{Esc}{Esc}");
    const ReplayResult single = runBiorhythmKeys(
        singleDir, toMonthField("15 06 1960") + clearMonth + "07 1970{F2}{shot one}{Esc}{Esc}");
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(single.status, 0);

    // Six curves: on the chart panel the second person's only add pixels of the
    // three colours.
    const Image two = run.shot("two", 1), one = single.shot("one", 1);
    int added = 0;
    for (int y = 105; y <= 280; ++y) {
        for (int x = 0; x < 640; ++x) {
            const uint8_t now = two.at(x, y);
            if (now == one.at(x, y)) continue;
            ++added;
            EXPECT_TRUE(now == 2 || now == 12 || now == 9) << x << "," << y;
            EXPECT_TRUE(x >= 10 && x <= 630 && y >= 120 && y <= 270) << x << "," << y;
            if (added > 2000) break;
        }
    }
    EXPECT_GT(added, 500);
    EXPECT_LT(added, 2000);

    // February 1970: 28 columns; the panel takes back days 29 to 31.
    const Image february = run.shot("february", 1);
    EXPECT_EQ(february.count(571, 110, 634, 270, 3), 64 * 161);
    EXPECT_EQ(february.count(10, 270, 570, 270, 0), 561);
    EXPECT_EQ(run.count("text 1 553 110 0 default 1 28"), 3);
    EXPECT_EQ(run.count("text 1 573 110 0 default 1 29"), 2);
}

TEST(BiorhythmMode, MonthBeforeABirthLeavesOutThatPersonsCurves) {
    const std::string month = clearMonth + "07 1970{F2}";
    // Born after July 1970: the grid only.
    TempDir aloneDir, secondDir;
    const ReplayResult alone =
        runBiorhythmKeys(aloneDir, toMonthField("01 01 1980") + month + "{shot chart}{Esc}{Esc}");
    // ... and with a second person born before it: only that person's, dotted.
    const ReplayResult second =
        runBiorhythmKeys(secondDir, "b01 01 198015 06 1970" + month + "{shot chart}{Esc}{Esc}");
    ASSERT_EQ(alone.status, 0);
    ASSERT_EQ(second.status, 0);
    EXPECT_EQ(chartsOf31Days(alone), 2);
    const Image empty = alone.shot("chart", 1);
    for (int colour : {2, 12, 9}) EXPECT_EQ(empty.count(10, 120, 630, 270, colour), 0) << colour;

    const Image dotted = second.shot("chart", 1);
    EXPECT_GT(columnsWithout(dotted, 9, 31), 150);
    EXPECT_LT(columnsWithout(dotted, 9, 31), 450);
    for (int d = 1; d <= 31; ++d)  // each day's segment starts with a drawn pixel
        EXPECT_EQ(dotted.at(pointX(d), curveY(cycleSpecs[2], 17, d)), 9) << d;
}

TEST(BiorhythmMode, ClosingTheWindowInTheKeyLoopEndsTheProgram) {
    TempDir dir;
    const ReplayResult run = runBiorhythmKeys(dir, "b15 06 1970{F2}{close}");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.traceHas("halt 0"));
    const std::vector<std::string> lines = run.traceLines();
    EXPECT_LT(traceIndex(lines, "close"),
              traceIndex(lines, "page visual 0", traceIndex(lines, "close")));
}

}  // namespace

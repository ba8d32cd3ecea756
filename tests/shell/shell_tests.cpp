// Start-up, the main loop and shutdown through dayvane-replay: the text-mode
// failures, the calendar screen, the key tables, the Info box and the banner.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/calendar_screen.h"
#include "support/buildpaths.h"
#include "support/replay.h"

namespace {

// The picture's source: what must show wherever no panel covers it.
Image sourcePicture() {
    // The path climbs two levels from the fixtures folder to reach the assets, so it depends on
    // where that folder lies.
    return readPng(std::string(testpaths::fixtures) + "/../../assets/kuva.png");
}

// Exact match on every field, so a text one pixel off or in another colour counts as missing. One
// match is enough: neither repeats nor drawing order are noticed.
bool hasText(const ReplayResult& run, int page, int x, int y, int colour, std::string_view font,
             int size, std::string_view text) {
    for (const TextEvent& t : run.texts())
        if (t.page == page && t.x == x && t.y == y && t.colour == colour && t.font == font &&
            t.size == size && t.text == text)
            return true;
    return false;
}

// Counts equal texts on both pages, whatever their place, font or colour. The local vector gives
// begin and end from the same list.
int textCount(const ReplayResult& run, std::string_view text) {
    const std::vector<TextEvent> texts = run.texts();
    return static_cast<int>(std::count_if(texts.begin(), texts.end(),
                                          [&](const TextEvent& t) { return t.text == text; }));
}

// Index of the first trace line equal to line, or -1.
int lineIndex(const std::vector<std::string>& lines, std::string_view line, int from = 0) {
    // A caller passes from to skip events before a known one; the result is still an index into
    // the whole trace. A from at or past the end gives -1.
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
        if (lines[i] == line) return i;
    return -1;
}

// One start-up failure: what goes to the replay as failRegister and also names the case in failure
// output.
struct RegistrationCase {
    const char* what;
    const char* report;  // the report line begins so, the library's reason follows
};

TEST(StartUp, AFailedRegistrationReportsInTextModeWithStatus1) {
    const RegistrationCase cases[] = {{"driver", "EGA-VGA : "}, {"font", "Triplex font : "}};
    for (const RegistrationCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const ReplayResult run = runReplay(dir, {.keys = "{Esc}", .failRegister = c.what});
        EXPECT_EQ(run.status, 1);
        const std::vector<std::string> lines = run.traceLines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], "textscreen ");
        const std::string report = std::string("textscreen ") + c.report;
        // Only the beginning is compared, as the reason's wording is the library's. substr on a
        // shorter line yields a shorter string, which simply compares unequal.
        EXPECT_EQ(lines[1].substr(0, report.size()), report);
        EXPECT_GT(lines[1].size(), report.size()) << "no reason given";
        EXPECT_EQ(lines[2], "halt 1");
        // No page was ever selected, so the program halted before it set up its screen pages.
        EXPECT_EQ(run.count("page"), 0);
    }
}

TEST(StartUp, AnyAdapterButEgaOrVgaIsRefusedAndTheKeyIsLeftUnread) {
    for (const char* adapter : {"cga", "mcga", "ega64", "egamono", "herc", "none"}) {
        SCOPED_TRACE(adapter);
        TempDir dir;
        // A key is supplied although none should be read: without one waiting, the zero count of
        // key lines below would prove nothing.
        const ReplayResult run = runReplay(dir, {.keys = "x", .adapter = adapter});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.traceHas("textscreen Works only in Ega or Vga"));
        EXPECT_EQ(run.count("key "), 0);
        EXPECT_TRUE(run.texts().empty());
    }
    // The other half of the rule: both accepted adapters print nothing in text mode and get as far
    // as a drawn calendar.
    for (const char* adapter : {"ega", "vga"}) {
        SCOPED_TRACE(adapter);
        TempDir dir;
        const ReplayResult run = runReplay(dir, {.keys = "{Esc}", .adapter = adapter});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.count("textscreen"), 0);
        EXPECT_EQ(lastDrawnMonth(run).monthName, "DECEMBER");
    }
}

// Page 1, still blank, is shown until the calendar on page 0 is complete; the
// note of today is then opened in view.
TEST(CalendarScreen, IsBuiltOnPage0WhilePage1IsShown) {
    TempDir dir;
    const ReplayResult run = runReplay(dir, {.keys = "{Esc}"});
    ASSERT_EQ(run.status, 0);
    const std::vector<std::string> lines = run.traceLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "page active 0");
    EXPECT_EQ(lines[1], "page visual 1");
    // lineIndex returns the first match, here the moment page 0 becomes visible. The grid line
    // must come before it and the note line after it.
    const int shown = lineIndex(lines, "page visual 0");
    const int grid = lineIndex(lines, "text 0 85 85 0 default 1 DECEMBER");
    const int note = lineIndex(lines, "text 0 260 70 0 default 1 No messages");
    ASSERT_GE(shown, 0);
    EXPECT_LT(grid, shown);
    EXPECT_LT(shown, note);
    // The two selections at the start and the one that shows page 0. A fourth would mean that
    // opening the note switched pages.
    EXPECT_EQ(run.count("page"), 3);
}

// No date is passed, so the expected texts rest on the replay's default day, 20 December 2026.
TEST(CalendarScreen, TextsStandInTheirPlaces) {
    TempDir dir;
    const ReplayResult run = runReplay(dir, {.keys = "{Esc}"});
    ASSERT_EQ(run.status, 0);
    struct Expected {
        int x, y, colour;
        const char* font;
        int size;
        const char* text;
    };
    // The title is expected twice, white at x 234 and black at 232, which gives it a shadow. Menu
    // items stand three blank 8-pixel characters apart: Show at 20 takes 4 + 3 characters, so New
    // is at 20 + 56 = 76.
    const Expected texts[] = {
        {234, -2, 15, "triplex", 4, "Dayvane"},
        {232, -2, 0, "triplex", 4, "Dayvane"},
        {20, 33, 0, "default", 1, "Show"},
        {76, 33, 0, "default", 1, "New"},
        {124, 33, 0, "default", 1, "Delete"},
        {196, 33, 0, "default", 1, "Print"},
        {260, 33, 0, "default", 1, "Info"},
        {470, 33, 0, "default", 1, "Cards  Biorhythm"},
        {405, 20, 0, "default", 1, "Sunday 12.20.2026"},
        {20, 337, 0, "default", 1, "PgDn - Next month     PgUp - Previous month    Esc - Quit"},
        {100, 70, 0, "default", 1, "2026"},
        {85, 85, 0, "default", 1, "DECEMBER"},
    };
    for (const Expected& e : texts)
        EXPECT_TRUE(hasText(run, 0, e.x, e.y, e.colour, e.font, e.size, e.text)) << e.text;
}

TEST(CalendarScreen, BarsPanelsAndThePictureShowInTheirColours) {
    TempDir dir;
    const ReplayResult run = runReplay(dir, {.keys = "{shot screen}{Esc}"});
    ASSERT_EQ(run.status, 0);
    const Image page = run.shot("screen", 0);
    const Image picture = sourcePicture();
    ASSERT_EQ(picture.width, 640);

    // The picture over brown, where no panel covers it: below the grid and
    // between the panels.
    int wrong = 0;
    // The picture is OR-ed onto brown, colour 6, so a picture pixel of 9 shows as 15 and one of 0
    // stays 6. Mismatches are summed and checked once, as a separate expectation for each pixel
    // could report 32500 failures for this area alone.
    for (int y = 204; y <= 333; ++y)
        for (int x = 0; x <= 249; ++x) wrong += page.at(x, y) != (picture.at(x, y) | 6);
    for (int y = 44; y <= 203; ++y)
        for (int x = 214; x <= 249; ++x) wrong += page.at(x, y) != (picture.at(x, y) | 6);
    EXPECT_EQ(wrong, 0);
    // Row 0 keeps the brown of the background, left and right of the title.
    EXPECT_EQ(page.count(0, 0, 229, 0, 6), 230);
    // count takes inclusive corners: columns 440 to 639 of a single row are 200 pixels.
    EXPECT_EQ(page.count(440, 0, 639, 0, 6), 200);

    struct Spot {
        int x, y, colour;
        const char* what;
    };
    // Single pixels chosen to tell neighbours apart. Where an underline is checked at two places,
    // the second lies just past its end, so a line drawn too long fails as well as a missing one.
    const Spot spots[] = {
        {4, 30, 0, "menu bar outline"},      {300, 37, 11, "menu bar"},
        {634, 346, 0, "status bar outline"}, {600, 340, 11, "status bar"},
        {465, 32, 10, "mode box"},           {470, 41, 0, "C underlined"},
        {534, 41, 0, "B underlined"},        {535, 41, 10, "B's line ends"},
        {20, 41, 0, "S underlined"},         {26, 41, 0, "S's line ends"},
        {401, 20, 15, "date strip"},         {10, 10, 7, "cursor corner"},
        {30, 20, 7, "cursor corner"},        {250, 50, 0, "note panel outline"},
        {630, 330, 0, "note panel outline"}, {400, 200, 15, "note panel"},
    };
    for (const Spot& s : spots) EXPECT_EQ(page.at(s.x, s.y), s.colour) << s.what;
    // 1 December 2026 is a Tuesday, hence column 2. For day 20 the slot is 1 + 19 = 20, giving
    // column 7 and row 3, so the cell is at x 175, y 150: a Sunday, as the date strip says.
    EXPECT_TRUE(cursorOn(page, cellOf(2, 20)));
}

TEST(MainLoop, EscSavesTheMarksShowsTheBannerAndEndsWithStatus0) {
    TempDir dir;
    const ReplayResult run = runReplay(dir, {.keys = "{Esc}"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(dir.exists("box.dat"));
    EXPECT_TRUE(hasText(run, 0, 100, 100, 14, "triplex", 8, "QUILLMONT"));
    const std::vector<std::string> lines = run.traceLines();
    // Guards the index size - 2, which would wrap round on a trace of fewer than two lines.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "delay 1500");
    EXPECT_EQ(lines.back(), "halt 0");

    const Image banner = run.finalPage(0);
    // Column 0 from row 0 to 349 is 350 pixels, all in the line colour, so the lines leave no gap
    // at the left edge.
    EXPECT_EQ(banner.count(0, 0, 0, 349, 5), 350);  // every line starts at the left edge
    EXPECT_EQ(banner.at(639, 0), 5);
    EXPECT_EQ(banner.at(639, 1), 3);  // the line of row 1 has dropped to row 2 there
    // The lines spread out towards the right, where about half of the 350 rows, some 175, are hit.
    // The bounds leave room for how the slanted lines are rounded.
    const int rightEdge = banner.count(639, 0, 639, 349, 5);
    EXPECT_GT(rightEdge, 150);  // about every second row
    EXPECT_LT(rightEdge, 200);
}

TEST(MainLoop, AWindowCloseEndsTheProgramTheNormalWay) {
    // The close is sent once to the main loop and once while the Info box is open. The box answers
    // no key but Enter, so the second case shows that a close still gets through.
    for (const char* keys : {"{close}", "i{close}"}) {
        SCOPED_TRACE(keys);
        TempDir dir;
        const ReplayResult run = runReplay(dir, {.keys = keys});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(dir.exists("box.dat"));
        EXPECT_TRUE(run.traceHas("delay 1500"));
        EXPECT_TRUE(hasText(run, 0, 100, 100, 14, "triplex", 8, "QUILLMONT"));
    }
}

struct CommandCase {
    const char* keys;
    const char* sign;  // a trace line the command leaves
};

// Esc is appended to the keys of each case, so a case has to return to the main loop by itself: F2
// ends the new note, Enter the Info box and the first Esc the card file.
TEST(MainLoop, LowerCaseLettersAreCommandsToo) {
    const CommandCase cases[] = {
        {"s", "text 0 260 70 0 default 1 No messages"},  // again, after the start-up's
        {"n{F2}", "text 0 400 55 5 default 1 F2 - Save"},
        {"d", "sound 20"},  // no note to delete
        {"i{Enter}", "text 0 310 110 14 triplex 4  Dayvane 3.0"},
        {"c{Esc}", "text 1 232 -2 0 triplex 4 Card file"},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.keys);
        TempDir dir;
        const ReplayResult run = runReplay(dir, {.keys = std::string(c.keys) + "{Esc}"});
        EXPECT_EQ(run.status, 0);
        // Start-up already draws the same line for s, so one occurrence would not show that the
        // command ran; two do. Going through string_view compares the characters, not the
        // pointers.
        const int expected = std::string_view(c.keys) == "s" ? 2 : 1;
        EXPECT_GE(run.count(c.sign), expected);
    }
}

TEST(MainLoop, OtherKeysAreIgnoredWithoutASound) {
    TempDir plainDir, ignoredDir;
    const ReplayResult plain = runReplay(plainDir, {.keys = "{shot after}{Esc}"});
    // Both shots are taken before Esc, which draws the banner over page 0. The ignored keys must
    // leave the same number of texts and identical pixels on both pages, the hidden one included.
    const ReplayResult ignored = runReplay(
        ignoredDir, {.keys = "x1 z?{Tab}{Bksp}{Enter}{#200}{#0}{F2}{Del}{ext 59}{ext 71}{ext 79}"
                             "{shot after}{Esc}"});
    ASSERT_EQ(ignored.status, 0);
    EXPECT_EQ(ignored.count("sound"), 0);
    EXPECT_EQ(ignored.texts().size(), plain.texts().size());
    EXPECT_EQ(ignored.shot("after", 0).index, plain.shot("after", 0).index);
    EXPECT_EQ(ignored.shot("after", 1).index, plain.shot("after", 1).index);
}

TEST(InfoBox, ShowsTheNoticeAndReactsOnlyToEnter) {
    TempDir dir;
    const ReplayResult run =
        runReplay(dir, {.keys = "i{Esc}x{Up}{ext 13}{PgDn}{shot open}{Enter}{shot closed}{Esc}"});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(textCount(run, "QUILLMONT"), 1);
    // PgDn was swallowed by the box, for the last month drawn is still the one from the start.
    EXPECT_EQ(lastDrawnMonth(run).monthName, "DECEMBER");

    const Image open = run.shot("open", 0);
    EXPECT_EQ(open.at(305, 100), 0);  // outlined in the resting black
    EXPECT_EQ(open.at(306, 240), 5);
    EXPECT_EQ(open.at(307, 240), 13);
    EXPECT_EQ(open.at(538, 120), 13);
    EXPECT_EQ(open.at(320, 240), 5);
    const Image closed = run.shot("closed", 0);
    // Columns 305 to 540 and rows 100 to 250, both inclusive, are 236 by 151 pixels: the whole box
    // with its outline has gone back to the note panel's white.
    EXPECT_EQ(closed.count(305, 100, 540, 250, 15), 236 * 151);  // blank, no outline
    EXPECT_TRUE(cursorOn(closed, cellOf(2, 20)));                // Up did not move it

    EXPECT_TRUE(hasText(run, 0, 310, 110, 14, "triplex", 4, " Dayvane 3.0"));
    // The notice has two blocks, with row 190 left empty between them.
    const int rows[] = {150, 160, 170, 180, 200, 210, 220};
    for (int y : rows) {
        int lines = 0;
        for (const TextEvent& t : run.texts()) {
            if (t.page != 0 || t.x != 315 || t.y != y) continue;
            ++lines;
            EXPECT_EQ(t.colour, 14);
            EXPECT_EQ(t.font, "default");
            // At 8 pixels a character, 27 characters from x 315 end at 315 + 216 = 531, inside the
            // box, whose fill is still seen at 538.
            EXPECT_LE(t.text.size(), 27u) << t.text;
            EXPECT_FALSE(t.text.empty());
        }
        // Exactly one text per row: none means a line is missing, two would be drawn over each
        // other.
        EXPECT_EQ(lines, 1) << "y " << y;
    }
}

// The card file and biorhythm screens are built on page 1; page 0 is left as it is.
TEST(ModeScreens, TheCardFileScreenIsDrawnOnPage1AndShownBeforeThePile) {
    TempDir dir;
    const ReplayResult run =
        runReplay(dir, {.keys = "{shot before}c{shot cards}{Esc}{shot back}{Esc}"});
    ASSERT_EQ(run.status, 0);
    const std::vector<std::string> lines = run.traceLines();
    // 99 is the code of a small c. The two page selections must follow the key directly: page 0
    // stays in view while page 1 becomes the one drawn on.
    const int key = lineIndex(lines, "key 99");
    ASSERT_GE(key, 0);
    EXPECT_EQ(lines[key + 1], "page visual 0");
    EXPECT_EQ(lines[key + 2], "page active 1");
    // The trace writes the two arrow characters as escapes, so the literal needs doubled
    // backslashes to match that text.
    const int status =
        lineIndex(lines, "text 1 20 337 0 default 1 \\x18\\x19 - Scroll cards     Esc - Quit", key);
    // The search has to begin at the key, because page 1 is also made visible at start-up. From 0
    // it would find that earlier line, and the comparison with the status text would fail.
    const int shown = lineIndex(lines, "page visual 1", key);
    ASSERT_GE(status, 0);
    EXPECT_LT(status, shown);
    EXPECT_TRUE(hasText(run, 1, 234, -2, 15, "triplex", 4, "Card file"));
    const char* items[] = {"New", "Change", "Delete", "Print"};
    // The same spacing as in the calendar's menu: New takes 3 + 3 characters of 8 pixels, so
    // Change begins at 20 + 48 = 68.
    const int itemX[] = {20, 68, 140, 212};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(hasText(run, 1, itemX[i], 33, 0, "default", 1, items[i])) << items[i];

    const Image cards = run.shot("cards", 1);
    EXPECT_EQ(cards.at(300, 48), 0);  // the card at the back
    EXPECT_EQ(cards.at(550, 148), 0);
    EXPECT_EQ(cards.at(144, 230), 0);  // the front card
    EXPECT_EQ(cards.at(147, 232), 13);
    EXPECT_EQ(cards.at(391, 328), 13);
    EXPECT_EQ(cards.at(4, 30), 0);
    EXPECT_EQ(cards.at(300, 37), 11);

    // Page 0 is compared pixel by pixel at three moments: before the card file opens, while it is
    // shown and after the return.
    const Image before = run.shot("before", 0);
    EXPECT_EQ(run.shot("cards", 0).index, before.index);
    EXPECT_EQ(run.shot("back", 0).index, before.index);
}

struct BiorhythmCase {
    const char* date;
    const char* dateLine;
    const char* monthAndYear;
};

TEST(ModeScreens, TheBiorhythmScreenIsDrawnOnPage1) {
    // The dates cover the two ways a month is written: the date line has no leading zero, while
    // the month field pads to two digits, so March is 3 in one and 03 in the other.
    const BiorhythmCase cases[] = {
        {"2026-12-20", "Sunday 12.20.2026", "12 2026 "},
        {"2026-03-14", "Saturday 3.14.2026", "03 2026 "},
        {"2026-10-01", "Thursday 10.1.2026", "10 2026 "},
    };
    for (const BiorhythmCase& c : cases) {
        SCOPED_TRACE(c.date);
        TempDir dir;
        // The run ends in the biorhythm's date entry, when the keys run out.
        const ReplayResult run =
            runReplay(dir, {.keys = "{shot before}b{shot bio}", .date = c.date});
        const std::vector<std::string> lines = run.traceLines();
        // 98 is the code of a small b. No exit status is asserted here, since the run stops for
        // want of keys and not by quitting.
        const int key = lineIndex(lines, "key 98");
        ASSERT_GE(key, 0);
        EXPECT_EQ(lines[key + 1], "page visual 0");
        EXPECT_EQ(lines[key + 2], "page active 1");

        EXPECT_TRUE(hasText(run, 1, 232, -2, 0, "triplex", 4, "Biorhytmh"));
        EXPECT_TRUE(hasText(run, 1, 18, 50, 0, "default", 1, "Birthday"));
        EXPECT_TRUE(hasText(run, 1, 176, 60, 0, "default", 1, "Month and year"));
        EXPECT_TRUE(hasText(run, 1, 216, 75, 0, "default", 1, c.monthAndYear));
        EXPECT_TRUE(hasText(run, 1, 405, 20, 0, "default", 1, c.dateLine));
        EXPECT_TRUE(hasText(run, 1, 10, 34, 0, "default", 1,
                            "F2 - Draw curves   Enter - Dates   Esc - Quit"));
        EXPECT_TRUE(hasText(run, 1, 150, 300, 2, "default", 1, "Physical"));
        EXPECT_TRUE(hasText(run, 1, 274, 300, 12, "default", 1, "Emotional"));
        EXPECT_TRUE(hasText(run, 1, 400, 300, 9, "default", 1, "Intellectual"));
        EXPECT_TRUE(
            hasText(run, 1, 20, 337, 0, "default", 1, "Type the date(s) in the form  dd mm yyyy"));

        const Image bio = run.shot("bio", 1);
        EXPECT_EQ(bio.at(9, 50), 3);    // behind the birthday fields
        EXPECT_EQ(bio.at(301, 87), 3);  // behind the month field
        EXPECT_EQ(bio.at(10, 60), 0);   // a field's outline
        EXPECT_EQ(bio.at(282, 86), 0);
        EXPECT_EQ(bio.at(130, 295), 0);  // the legend box
        EXPECT_EQ(bio.at(131, 296), 15);
        EXPECT_EQ(bio.at(5, 105), 0);  // the chart panel's outline
        // The shot of page 0 taken in the date entry must equal the one from before the key, so
        // building this screen drew nothing on the calendar's page.
        EXPECT_EQ(run.shot("bio", 0).index, run.shot("before", 0).index);
    }
}

}  // namespace

// The frames of the three mode screens: picture, title, menu bar, status line
// and the empty panels that each mode fills.

#include <string>

#include "biorhythm/biorhythm.h"
#include "calendar/calendar.h"
#include "platform/graph.h"
#include "shell/shell.h"
#include "shell/shellparts.h"

namespace {

// Items 1 … 5 are the calendar's menu, 6 … 9 the card file's; the first letter
// of each is its key.
constexpr const char* menuItems[10] = {"",     "Show", "New",    "Delete", "Print",
                                       "Info", "New",  "Change", "Delete", "Print"};
constexpr const char* dayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};

void showPagesFor(ModeScreen mode) {
    if (mode == CalendarScreen) {
        SetActivePage(0);
        SetVisualPage(1);  // the blank page stays on show until the calendar is complete
    } else {
        SetVisualPage(0);
        SetActivePage(1);
    }
}

void drawBackground() {
    SetFillStyle(SolidFill, 6);
    Bar(0, 0, 640, 350);
    loadPicture(0, 0, OrPut, "KUVA.frc");
}

void drawBars() {
    SetColor(0);
    SetFillStyle(SolidFill, 11);
    Bar3D(4, 30, 634, 43, 0, false);    // menu bar
    Bar3D(4, 334, 634, 346, 0, false);  // status bar
}

// Black with a white shadow 2 pixels to its right.
void drawTitle(ModeScreen mode) {
    const char* title = mode == CalendarScreen   ? "Dayvane"
                        : mode == CardFileScreen ? "Card file"
                                                 : "Biorhytmh";
    SetTextStyle(TriplexFont, HorizDir, 4);
    SetColor(15);
    OutTextXY(234, -2, title);
    SetColor(0);
    OutTextXY(232, -2, title);
    SetTextStyle(DefaultFont, HorizDir, 1);
}

// Each item with its first letter underlined, 24 pixels between items.
void drawMenu(int first, int last) {
    int x = 20;
    for (int i = first; i <= last; ++i) {
        const std::string_view item = menuItems[i];
        OutTextXY(x, 33, item);
        Line(x, 41, x + 6, 41);
        x += 8 * static_cast<int>(item.size()) + 24;
    }
}

void drawDateStrip(uint16_t weekday, uint16_t month, uint16_t day, uint16_t year) {
    Bar(400, 19, 630, 27);
    OutTextXY(405, 20, dateLine(weekday, month, day, year));
}

}  // namespace

// The calendar page's date strip shows today again, on page 0 whichever page
// is active, in the resting colours; what was set is put back.
void showToday() {
    const int activePage = GetActivePage();
    FillSettingsType fill;
    GetFillSettings(fill);
    const int colour = GetColor();
    if (activePage != 0) SetActivePage(0);
    SetFillStyle(SolidFill, White);
    SetColor(Black);
    drawDateStrip(calendar.todayWeekday, calendar.todayMonth, calendar.todayDay,
                  calendar.todayYear);
    SetFillStyle(fill.pattern, fill.color);
    SetColor(colour);
    if (activePage != 0) SetActivePage(activePage);
}

namespace {

void drawCalendarScreen() {
    SetFillStyle(SolidFill, 10);
    Bar(460, 31, 633, 42);  // the mode box at the right end of the menu bar
    SetFillStyle(SolidFill, 15);
    OutTextXY(470, 33, "Cards  Biorhythm");
    MoveTo(470, 41);
    LineRel(8, 0);
    MoveTo(526, 41);
    LineRel(8, 0);

    // Until the first drawMonth these still hold today's date.
    drawDateStrip(calendar.weekdayColumn, calendar.shownMonth, calendar.cursorDay,
                  calendar.shownYear);
    OutTextXY(20, 337, "PgDn - Next month     PgUp - Previous month    Esc - Quit");

    makeCursorImage();
    Bar3D(250, 50, 630, 330, 0, false);  // the note panel
    drawMonth();
    // The corner where the cursor block was made.
    SetFillStyle(SolidFill, 7);
    Bar(10, 10, 30, 20);
    SetFillStyle(SolidFill, 15);

    SetVisualPage(0);
    showNote();
}

void drawCardFileScreen() {
    OutTextXY(20, 337, "\x18\x19 - Scroll cards     Esc - Quit");
    SetFillStyle(SolidFill, 15);
    SetVisualPage(1);  // the pile is seen being drawn

    // 14 cards from (300, 48) to (144, 230), each 12 pixels left of and 14 below
    // the one before.
    for (int card = 0; card < 14; ++card) {
        const int x = 300 - 12 * card;
        const int y = 48 + 14 * card;
        Bar3D(x, y, x + 250, y + 100, 0, false);
    }
    SetColor(13);
    Rectangle(147, 232, 391, 328);
    SetColor(0);
}

// "07 2026 ": the month with a leading zero, the year, a space after each.
std::string monthAndYearText() {
    std::string text;
    if (calendar.todayMonth < 10) text += '0';
    text += std::to_string(calendar.todayMonth) + ' ' + std::to_string(calendar.todayYear) + ' ';
    return text;
}

void drawBiorhythmScreen() {
    SetFillStyle(SolidFill, 3);
    Bar3D(5, 105, 635, 280, 0, false);  // the chart panel
    Bar(8, 49, 122, 98);                // behind the birthday fields
    Bar(174, 60, 302, 88);              // behind the month field

    SetFillStyle(SolidFill, 15);
    Bar3D(10, 60, 120, 76, 0, false);     // first birthday
    Bar3D(10, 80, 120, 96, 0, false);     // second birthday
    Bar3D(200, 70, 282, 86, 0, false);    // month and year
    Bar3D(130, 295, 510, 310, 0, false);  // legend
    Bar(400, 19, 630, 27);
    OutTextXY(18, 50, "Birthday");
    OutTextXY(176, 60, "Month and year");

    biorhythm.dateText[3].assign(monthAndYearText());
    OutTextXY(216, 75, biorhythm.dateText[3].view());
    OutTextXY(405, 20,
              dateLine(calendar.todayWeekday, calendar.todayMonth, calendar.todayDay,
                       calendar.todayYear));
    OutTextXY(10, 34, "F2 - Draw curves   Enter - Dates   Esc - Quit");

    SetColor(2);
    OutTextXY(150, 300, "Physical");
    SetColor(12);
    OutTextXY(274, 300, "Emotional");
    SetColor(9);
    OutTextXY(400, 300, "Intellectual");
    SetColor(0);
    OutTextXY(20, 337, "Type the date(s) in the form  dd mm yyyy");
}

}  // namespace

std::string dateLine(uint16_t weekday, uint16_t month, uint16_t day, uint16_t year) {
    std::string line = weekday < 7 ? dayNames[weekday] : "";
    line += ' ' + std::to_string(month) + '.' + std::to_string(day) + '.' + std::to_string(year);
    return line;
}

void drawModeScreen(ModeScreen mode) {
    showPagesFor(mode);
    drawBackground();
    drawBars();
    drawTitle(mode);
    if (mode == CalendarScreen) drawMenu(1, 5);
    if (mode == CardFileScreen) drawMenu(6, 9);

    switch (mode) {
        case CalendarScreen:
            drawCalendarScreen();
            break;
        case CardFileScreen:
            drawCardFileScreen();
            break;
        case BiorhythmScreen:
            drawBiorhythmScreen();
            break;
        default:
            break;
    }
}

// The month grid left of the note panel and its day cursor: a block of 21 x 11
// pixels put with XOR, moved by the arrows, carried to the next or previous
// month by PgDn and PgUp.

#include <string>

#include "calendar/calendar.h"
#include "platform/dos.h"
#include "platform/graph.h"

CalendarState calendar;

namespace {

constexpr const char* monthNames[13] = {"",        "JANUARY",  "FEBRUARY", "MARCH",  "APRIL",
                                        "MAY",     "JUNE",     "JULY",     "AUGUST", "SEPTEMBER",
                                        "OCTOBER", "NOVEMBER", "DECEMBER"};

constexpr int columnWidth = 25;  // a grid column is 25 pixels wide; column c starts at 25 c
constexpr int rowHeight = 15;    // a grid row is 15 pixels high; row 1 has its text at y 120
constexpr int firstRowY = 120;

void xorCursor() {
    if (calendar.cursorImage.empty()) return;  // not made yet
    PutImage(calendar.cursorX, calendar.cursorY, calendar.cursorImage.data(), XORPut);
}

// 0 and 7 both stand for Sunday while stepping back.
void stepColumnBack(unsigned days) {
    for (unsigned i = 0; i < days; ++i) {
        if (calendar.weekdayColumn == 0) calendar.weekdayColumn = 7;
        --calendar.weekdayColumn;
    }
    if (calendar.weekdayColumn == 0) calendar.weekdayColumn = 7;
}

// Every year divisible by 4 is a leap year, the century years included.
uint16_t monthLength(uint16_t year, uint16_t month) {
    if (month == 2) return year % 4 == 0 ? 29 : 28;
    if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
    return 31;
}

void drawHeading() {
    SetColor(9);
    OutTextXY(35, 105, "M");
    OutTextXY(60, 105, "T");
    OutTextXY(85, 105, "W");
    OutTextXY(110, 105, "T");
    OutTextXY(135, 105, "F");
    OutTextXY(160, 105, "S");
    SetColor(13);
    OutTextXY(185, 105, "S");
    SetColor(0);
    OutTextXY(100, 70, std::to_string(calendar.shownYear));
    OutTextXY(85, 85, monthNames[calendar.shownMonth]);
}

void frameMarkedDay(int baseX, int textY) {
    SetColor(MarkedDayFrame);
    Rectangle(baseX + 6, textY - 3, baseX + 28, textY + 9);
    SetColor(0);
}

void placeCursor(int day, int baseX, int textY) {
    if (calendar.firstDraw) {
        if (day != calendar.todayDay) return;
        calendar.cursorX = static_cast<int16_t>(baseX + 7);
        calendar.cursorY = static_cast<int16_t>(textY - 2);
        xorCursor();
        calendar.cursorDay = calendar.todayDay;
        calendar.firstDraw = false;
    } else if (day == 1) {
        calendar.cursorX = static_cast<int16_t>(baseX + 7);
        calendar.cursorY = firstRowY - 2;
        xorCursor();
    }
}

void drawDays() {
    const int slot = yearSlot(calendar.shownYear);  // 0: two or more years away, no marks
    int textY = firstRowY;
    for (int day = 1; day <= calendar.daysInMonth; ++day) {
        const int baseX = columnWidth * calendar.weekdayColumn;
        OutTextXY(baseX + 10, textY, std::to_string(day));
        if (slot != 0 && dayMarks.mark[slot - 1][calendar.shownMonth - 1][day - 1] != 0)
            frameMarkedDay(baseX, textY);
        placeCursor(day, baseX, textY);
        if (calendar.weekdayColumn == 7) {
            calendar.weekdayColumn = 0;
            textY += rowHeight;
        }
        ++calendar.weekdayColumn;
    }
}

}  // namespace

// A white block at (10, 10), copied and then put over itself, which leaves a
// black patch there until the first drawMonth puts it back.
void makeCursorImage() {
    const int x1 = calendar.cursorX, y1 = calendar.cursorY;
    const int x2 = x1 + 20, y2 = y1 + 10;
    SetFillStyle(SolidFill, 15);
    Bar(x1, y1, x2, y2);
    calendar.cursorImage = allocateBlock(ImageSize(x1, y1, x2, y2));
    GetImage(x1, y1, x2, y2, calendar.cursorImage.data());
    xorCursor();
}

// weekdayColumn comes in as the column of the first day of the month after the
// one that was on show (today's weekday before the first drawing) and goes out
// as the column of the first day after the month now shown.
void drawMonth() {
    xorCursor();
    Bar3D(23, 63, 213, 203, 0, false);
    calendar.daysInMonth = monthLength(calendar.shownYear, calendar.shownMonth);
    if (calendar.firstDraw) stepColumnBack(calendar.cursorDay - 1u);
    if (calendar.backStep) {
        stepColumnBack(calendar.daysInMonth);
        calendar.backStep = false;
    }
    calendar.cursorDay = 1;
    drawHeading();
    drawDays();
}

void startCalendar() {
    GetDate(calendar.todayYear, calendar.todayMonth, calendar.todayDay, calendar.todayWeekday);
    calendar.shownYear = calendar.todayYear;
    calendar.shownMonth = calendar.todayMonth;
    calendar.cursorDay = calendar.todayDay;
    calendar.weekdayColumn = calendar.todayWeekday;
    calendar.cursorX = 10;  // where makeCursorImage builds the block
    calendar.cursorY = 10;
    calendar.firstDraw = true;
    calendar.backStep = false;
}

void moveToday() {
    uint16_t year = 0, month = 0, day = 0, weekday = 0;
    GetDate(year, month, day, weekday);
    if (year != calendar.todayYear) shiftMarks(dayMarks, year - calendar.todayYear);
    calendar.todayYear = year;
    calendar.todayMonth = month;
    calendar.todayDay = day;
    calendar.todayWeekday = weekday;
}

void showNextMonth() {
    if (calendar.shownMonth == 12) {
        calendar.shownMonth = 1;
        ++calendar.shownYear;
    } else {
        ++calendar.shownMonth;
    }
    drawMonth();
}

// The column goes from the first of the month after the shown one back to the
// first of the shown one; drawMonth then steps back over the month before.
void showPreviousMonth() {
    stepColumnBack(calendar.daysInMonth);
    calendar.backStep = true;
    if (calendar.shownMonth == 1) {
        calendar.shownMonth = 12;
        --calendar.shownYear;
    } else {
        --calendar.shownMonth;
    }
    drawMonth();
}

void moveCursor(uint8_t scanCode) {
    int dx = 0, dy = 0, dDay = 0;
    switch (scanCode) {
        case ScanRight:
            if (calendar.cursorX < 182 && calendar.cursorDay < calendar.daysInMonth)
                dx = 25, dDay = 1;
            break;
        case ScanLeft:
            if (calendar.cursorX > 32 && calendar.cursorDay > 1) dx = -25, dDay = -1;
            break;
        case ScanDown:
            if (calendar.cursorDay + 6 < calendar.daysInMonth) dy = 15, dDay = 7;
            break;
        case ScanUp:
            if (calendar.cursorDay > 7) dy = -15, dDay = -7;
            break;
        default:
            break;
    }
    if (dDay == 0) return;
    xorCursor();
    calendar.cursorX = static_cast<int16_t>(calendar.cursorX + dx);
    calendar.cursorY = static_cast<int16_t>(calendar.cursorY + dy);
    calendar.cursorDay = static_cast<uint16_t>(calendar.cursorDay + dDay);
    xorCursor();
}

#pragma once
// The calendar: the month grid with its day cursor, the table of marked days
// and the note commands of the cursor day.

#include <cstdint>
#include <vector>

#include "data/daymarks.h"
#include "platform/graph.h"

// Today's date, the month on show and the day cursor. Dates are unsigned,
// cursor coordinates signed.
struct CalendarState {
    uint16_t todayYear = 0;     // the system date, read once at start-up
    uint16_t todayMonth = 0;    // 1 … 12
    uint16_t todayDay = 0;      // 1 … 31
    uint16_t todayWeekday = 0;  // 0 = Sunday … 6 = Saturday
    uint16_t shownYear = 0;     // the month on show
    uint16_t shownMonth = 0;    // 1 … 12
    uint16_t cursorDay = 0;     // the day under the cursor, 1 … daysInMonth
    // 1 = Monday … 7 = Sunday: the column of the first of the month after the shown one
    uint16_t weekdayColumn = 0;
    uint16_t daysInMonth = 0;  // length of the shown month, 28 … 31
    int16_t cursorX = 0;       // top left pixel of the cursor block
    int16_t cursorY = 0;
    std::vector<uint8_t> cursorImage;  // 21 x 11 raster block of colour 15, made once
    // The next drawMonth finds today's column and puts the cursor on today.
    bool firstDraw = false;
    // The next drawMonth follows PgUp and steps the column back over the new month.
    bool backStep = false;
};
extern CalendarState calendar;

// The colour of the frame around a day that has a note.
inline constexpr Colour MarkedDayFrame = Magenta;

// Today's date from the clock, and its month on show with the cursor on today
// once the first drawMonth has run. Called once, at start-up.
void startCalendar();
// The system date has moved on while the program runs: today becomes that date
// (the month on show and the cursor stay), and a new year moves the marks' slots
// as loading a file of an earlier year does.
void moveToday();
// The cursor block, made once at (10, 10) before the first drawMonth.
void makeCursorImage();
// The month grid of the shown month, the cursor on today (the first time) or on day 1.
void drawMonth();
// PgDn and PgUp: the next or the previous month, the cursor on day 1.
void showNextMonth();
void showPreviousMonth();
// An arrow key: the cursor by a day or a week, within the month.
void moveCursor(uint8_t scanCode);

// The marks of the days of last, this and next year, relative to todayYear.
extern DayMarks dayMarks;

// 1 last year, 2 this year, 3 next year (relative to todayYear), 0 any other.
int yearSlot(uint16_t year);
// The shown year has a slot and the cursor day's mark is exactly 1.
bool dayHasNote();
void loadDayMarks();
void saveDayMarks();

// The note commands of the cursor day.
void showNote();
void newNote();
void deleteNote();
void printNote();

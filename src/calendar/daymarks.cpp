// The calendar's table of marked days, kept in box.dat.

#include "calendar/calendar.h"

DayMarks dayMarks;

int yearSlot(uint16_t year) { return dayMarksSlot(year, calendar.todayYear); }

bool dayHasNote() {
    const int slot = yearSlot(calendar.shownYear);
    if (slot == 0) return false;
    if (calendar.shownMonth < 1 || calendar.shownMonth > 12) return false;
    if (calendar.cursorDay < 1 || calendar.cursorDay > 31) return false;
    return dayMarks.mark[slot - 1][calendar.shownMonth - 1][calendar.cursorDay - 1] == 1;
}

void loadDayMarks() { stopOnFault(loadDayMarksFile(dayMarks, calendar.todayYear)); }

// The table is relative to the year the run started in.
void saveDayMarks() { stopOnFault(saveDayMarksFile(dayMarks, calendar.todayYear)); }

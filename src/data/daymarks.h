#pragma once
// The marks of the days of last, this and next year that have a note, and their
// file box.dat: 1116 little-endian words, slot by slot, month by month, 31 days
// each, relative to the year of the file's last-write date.

#include <cstdint>
#include <string_view>

#include "platform/files.h"

// The marks of every day of last, this and next year: 0 no note, 1 a note.
struct DayMarks {
    uint16_t mark[3][12][31] = {};  // [year slot − 1][month − 1][day − 1]
};

inline constexpr const char* DayMarksFileName = "box.dat";

// 1 last year, 2 this year, 3 next year (relative to todayYear), 0 any other.
int dayMarksSlot(int year, int todayYear);

// Moves the table forward by that many years: this year's marks become last
// year's and so on. A negative number moves it back the same way (this year's
// marks become next year's); two or more years away, nothing is kept.
void shiftMarks(DayMarks& marks, int years);

// Reads box.dat of the current folder into marks, moved forward to todayYear
// when the file is dated in an earlier year. A missing file is an empty table;
// one that is there but cannot be opened for reading and writing is run-time
// error 5 (access refused) or 100 (any other failure). One that opens must hold
// the whole table (run-time error 100 if not). Returns the fault, none when read.
FileFault loadDayMarksFile(DayMarks& marks, int todayYear);
// Replaces box.dat with marks, a table relative to tableYear. The file is dated
// by the host's clock, and the table is stored moved to that year so that the
// two agree (a run that went past New Year, a clock set back). Faults as replaceFile's.
FileFault saveDayMarksFile(const DayMarks& marks, int tableYear);

// What the user can do about a run-time error of the named file: for a box.dat
// that cannot be read whole (run-time error 100), the command that keeps it
// aside and makes the marks anew from the note files; empty for any other.
std::string_view marksRepairAdvice(int code, std::string_view fileName);

// The marks of the days of last, this and next year that have a note, and their
// file box.dat: 1116 little-endian words, slot by slot, month by month, 31 days
// each, relative to the year of the file's last-write date.

#include <cstring>

#include "calendar/calendar.h"
#include "platform/dos.h"
#include "platform/files.h"

DayMarks dayMarks;

namespace {

constexpr const char* marksFileName = "box.dat";
constexpr size_t markCount = 3 * 12 * 31;
constexpr size_t marksFileSize = 2 * markCount;  // 2232 bytes

using Slot = uint16_t[12][31];

void copySlot(Slot& to, const Slot& from) { std::memcpy(to, from, sizeof(Slot)); }
void clearSlot(Slot& slot) { std::memset(slot, 0, sizeof(Slot)); }

// Moves the table forward by that many years: this year's marks become last
// year's and so on; a slot is read before it is overwritten. A negative number
// moves it back the same way (this year's marks become next year's).
void shiftMarks(DayMarks& marks, int years) {
    Slot* slot = marks.mark;
    if (years == 1) {
        copySlot(slot[0], slot[1]);
        copySlot(slot[1], slot[2]);
        clearSlot(slot[2]);
    } else if (years == 2) {
        copySlot(slot[0], slot[2]);
        clearSlot(slot[1]);
        clearSlot(slot[2]);
    } else if (years == -1) {
        copySlot(slot[2], slot[1]);
        copySlot(slot[1], slot[0]);
        clearSlot(slot[0]);
    } else if (years == -2) {
        copySlot(slot[2], slot[0]);
        clearSlot(slot[1]);
        clearSlot(slot[0]);
    } else if (years != 0) {
        clearSlot(slot[0]);
        clearSlot(slot[1]);
        clearSlot(slot[2]);
    }
}

void decodeMarks(const uint8_t* bytes, DayMarks& marks) {
    uint16_t* word = &marks.mark[0][0][0];
    for (size_t i = 0; i < markCount; ++i)
        word[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

void encodeMarks(const DayMarks& marks, uint8_t* bytes) {
    const uint16_t* word = &marks.mark[0][0][0];
    for (size_t i = 0; i < markCount; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(word[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(word[i] >> 8);
    }
}

}  // namespace

static_assert(sizeof(DayMarks) == marksFileSize);

int yearSlot(uint16_t year) {
    const int today = calendar.todayYear;
    if (year == today) return 2;
    if (year == today + 1) return 3;
    if (year == today - 1) return 1;
    return 0;
}

bool dayHasNote() {
    const int slot = yearSlot(calendar.shownYear);
    if (slot == 0) return false;
    if (calendar.shownMonth < 1 || calendar.shownMonth > 12) return false;
    if (calendar.cursorDay < 1 || calendar.cursorDay > 31) return false;
    return dayMarks.mark[slot - 1][calendar.shownMonth - 1][calendar.cursorDay - 1] == 1;
}

// Only forward: a file dated later than today (the clock was set back) is taken
// as it is.
void shiftDayMarks(int fileYear) {
    if (calendar.todayYear > fileYear) shiftMarks(dayMarks, calendar.todayYear - fileYear);
}

// A file that cannot be opened for reading and writing is no file: an empty
// table. One that opens must hold the whole table (run-time error 100 if not).
void loadDayMarks() {
    DosFile file;
    if (!file.openReadWrite(marksFileName)) {
        dayMarks = DayMarks{};
        return;
    }
    uint8_t bytes[marksFileSize];
    file.readExact(bytes, sizeof bytes);
    decodeMarks(bytes, dayMarks);
    const int fileYear = file.lastWriteYear();
    file.close();
    shiftDayMarks(fileYear);
}

// The table is relative to the year the run started in, but the file will be
// dated with the year of the save; a run that went past New Year (or whose
// clock was set back) stores the table shifted to that year so the two agree.
void saveDayMarks() {
    uint16_t year, month, day, weekday;
    GetDate(year, month, day, weekday);
    DayMarks stored = dayMarks;
    shiftMarks(stored, year - calendar.todayYear);

    uint8_t bytes[marksFileSize];
    encodeMarks(stored, bytes);
    replaceFile(marksFileName, bytes);
}

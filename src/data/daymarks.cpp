/*
 * Keeps a three-year table of note marks in step with the calendar, in memory and on disk. The
 * table carries no year of its own: a loaded one counts from todayYear, a stored one from the year
 * its file was last written. Loading therefore decodes the words and shifts them forward by the
 * years since that date, while saving shifts a copy to the host clock's year before encoding it.
 */
#include "data/daymarks.h"

#include <cstddef>
#include <cstring>

#include "platform/files.h"
#include "platform/host.h"

namespace {

constexpr size_t markCount = 3 * 12 * 31;
constexpr size_t marksFileSize = 2 * markCount;  // 2232 bytes

// Decoding and encoding walk the table as one flat run of words, which holds only while the struct
// has no padding and no other field.
static_assert(sizeof(DayMarks) == marksFileSize);

using Slot = uint16_t[12][31];

void copySlot(Slot& to, const Slot& from) { std::memcpy(to, from, sizeof(Slot)); }
void clearSlot(Slot& slot) { std::memset(slot, 0, sizeof(Slot)); }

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

int dayMarksSlot(int year, int todayYear) {
    if (year == todayYear) return 2;
    if (year == todayYear + 1) return 3;
    if (year == todayYear - 1) return 1;
    return 0;
}

// A slot is read before it is overwritten.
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

// Only forward: a file dated later than today (the clock was set back) is taken
// as it is.
FileFault loadDayMarksFile(DayMarks& marks, int todayYear) {
    DosFile file;
    if (!file.openReadWrite(DayMarksFileName)) {
        // Only a missing file is an empty table. Marks that are there but cannot
        // be read are a fault, rather than be replaced by none at the next save.
        if (!file.missing()) return file.openFault();
        marks = DayMarks{};
        return {};
    }
    uint8_t bytes[marksFileSize];
    if (!file.readExact(bytes, sizeof bytes)) return file.fault();
    decodeMarks(bytes, marks);
    // The year is asked for before the close, and a fault it leaves is returned before the year is
    // used.
    const int fileYear = file.lastWriteYear();
    if (file.fault() || !file.close()) return file.fault();
    // A file of 2024 loaded in 2026 shifts by 2, so its next-year marks (2025) land in the
    // last-year slot.
    if (todayYear > fileYear) shiftMarks(marks, todayYear - fileYear);
    return {};
}

FileFault saveDayMarksFile(const DayMarks& marks, int tableYear) {
    DayMarks stored = marks;
    // A table of 2025 saved on 1 January 2026 shifts by 1, one saved with the clock back in 2024
    // by -1. Only the copy moves, so the caller's table stays relative to tableYear.
    shiftMarks(stored, host().now().year - tableYear);
    uint8_t bytes[marksFileSize];
    encodeMarks(stored, bytes);
    return replaceFile(DayMarksFileName, bytes);
}

std::string_view marksRepairAdvice(int code, std::string_view fileName) {
    if (code != 100 || fileName != DayMarksFileName) return {};
    return "The day marks (box.dat) are damaged. To keep the file as box.dat.damaged and make "
           "the marks anew from the note files, run:\n\n    dayvane-data marks rebuild";
}

// box.dat as the program loads it at start-up; the table loaded, saved and
// loaded again is the same table.

#include <cstring>

#include "data/daymarks.h"
#include "fuzzhost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enterFuzzFolder();
    putInput(DayMarksFileName, data, size);
    const int year = fuzzHostYear();
    // A file the organiser would stop on ends the case: there is nothing to compare.
    DayMarks marks;
    if (loadDayMarksFile(marks, year) || saveDayMarksFile(marks, year)) return 0;
    DayMarks again;
    if (loadDayMarksFile(again, year)) return 0;
    if (std::memcmp(&marks, &again, sizeof marks) != 0) __builtin_trap();
    return 0;
}

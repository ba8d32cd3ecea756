// box.dat as the program loads it at start-up; the table loaded, saved and
// loaded again is the same table.

#include <cstring>

#include "data/daymarks.h"
#include "fuzzhost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enterFuzzFolder();
    putInput(DayMarksFileName, data, size);
    const int year = fuzzHostYear();
    try {
        DayMarks marks;
        loadDayMarksFile(marks, year);
        saveDayMarksFile(marks, year);
        DayMarks again;
        loadDayMarksFile(again, year);
        if (std::memcmp(&marks, &again, sizeof marks) != 0) __builtin_trap();
    } catch (const FuzzHalt&) {
    }
    return 0;
}

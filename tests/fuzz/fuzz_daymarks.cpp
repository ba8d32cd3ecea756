// box.dat as the program loads it at start-up.

#include "data/daymarks.h"
#include "fuzzhost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enterFuzzFolder();
    putInput(DayMarksFileName, data, size);
    try {
        DayMarks marks;
        loadDayMarksFile(marks, 2026);
    } catch (const FuzzHalt&) {
    }
    return 0;
}

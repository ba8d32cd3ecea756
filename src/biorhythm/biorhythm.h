#pragma once
// The biorhythm chart of one or two birthdays over a chosen month.

#include <cstdint>

#include "platform/shortstring.h"

struct BiorhythmState {
    ShortString<255> dateText[4];  // [1], [2]: birthdays "dd mm yyyy" ([2] empty: one person); [3]: the month "mm yyyy"; [0] unused
    int16_t targetYear = 0;        // year of the chosen month
    int32_t dayCount = 0;          // day count of the person drawn last: the 1st of the month, birthday = day 1
    bool leapFlag = false;         // the chosen month's year is a leap year
    bool biorhythmDone = false;    // Esc was pressed in the mode's key loop
};
extern BiorhythmState biorhythm;

// The biorhythm mode, after drawModeScreen(3); returns with page 0 active and shown.
void runBiorhythm();

#pragma once
// The biorhythm chart of one or two birthdays over a chosen month.

#include <cstdint>

#include "platform/shortstring.h"

// The mode's state; nothing of it outlives one visit to the mode.
struct BiorhythmState {
    // [1], [2]: the birthdays "dd mm yyyy" ([2] empty: no second person);
    // [3]: the chosen month "mm yyyy"; [0] unused.
    ShortString<255> dateText[4];
    int16_t targetYear = 0;      // year of the chosen month
    int32_t dayCount = 0;        // the person drawn last: the 1st of the month's day, birthday = 1
    bool leapFlag = false;       // the chosen month's year is a leap year
    bool biorhythmDone = false;  // Esc was pressed in the mode's key loop
};
extern BiorhythmState biorhythm;

// The biorhythm mode, once the shell has drawn the biorhythm screen; returns with page 0 active and
// shown.
void runBiorhythm();

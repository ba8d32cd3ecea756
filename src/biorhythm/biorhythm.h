#pragma once
// The biorhythm chart of one or two birthdays over a chosen month.

// The biorhythm mode, after drawModeScreen(3); returns with page 0 active and shown.
void runBiorhythm();

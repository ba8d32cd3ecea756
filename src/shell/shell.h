#pragma once
// The application shell: start-up, the calendar's main loop and shutdown, the
// three mode screens and the background picture.

#include <cstdint>
#include <string_view>

#include "platform/graph.h"

enum ModeScreen : int { CalendarScreen = 1, CardFileScreen = 2, BiorhythmScreen = 3 };

// The whole program: registration, start-up, the main loop, shutdown. Ends by
// halting with the exit status.
[[noreturn]] void runDayvane();

// Builds the screen of a mode: the calendar on page 0 (shown once complete), the
// card file and biorhythm screens on page 1 while page 0 stays shown.
void drawModeScreen(ModeScreen mode);

// Draws the picture file's four strips on the active page so that its point
// (h5, h0) falls on (x, y), in the given put mode. A missing or short file is a
// run-time error.
void loadPicture(int16_t x, int16_t y, PutMode mode, std::string_view name);

#pragma once
// The shell's own parts: start-up, the main loop, the Info box and the exit
// banner. Other folders use shell.h only.

#include <cstdint>
#include <string>
#include <string_view>

struct ShellState {
    bool quitRequested = false;  // Esc in the main loop; the loop ends after that key
};
extern ShellState shell;

// Start-up, in this order; the registrations and the adapter check end the
// program on failure.
void registerDriver();
void registerFont();
[[noreturn]] void abortRegistration(std::string_view name, std::string_view separator);
void startGraphics();
[[noreturn]] void refuseAdapter();

// The calendar's key loop, until Esc (or a window close) sets quitRequested.
void runMainLoop();
// Saves the marks, shows the banner for 1.5 s, leaves graphics mode, status 0.
[[noreturn]] void shutDown();

// The Info box over the note panel; returns after Enter (or a window close).
void showInfo();
// The banner of the program's maker on the active page; returns at once.
void showExitBanner();

// "Sunday 12.20.2026": the day name, then month, day and year.
std::string dateLine(uint16_t weekday, uint16_t month, uint16_t day, uint16_t year);
// Draws today's date in the calendar page's date strip again.
void showToday();

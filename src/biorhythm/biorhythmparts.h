#pragma once
// The operations of the biorhythm mode that its own files share with each other
// (and its tests reach); the rest of the program only calls runBiorhythm.

#include <cstdint>

#include "biorhythm/biorhythm.h"

// Where a date field stands: its left edge and text x, the right limit for the
// line editor, and its text line.
struct FieldPlace {
    int16_t x;
    int16_t right;
    int16_t y;
};
// Fields 1 and 2, the birthdays "dd mm yyyy"; field 3, the month "mm yyyy".
inline constexpr FieldPlace BiorhythmField[4] = {
    {0, 0, 0}, {26, 114, 65}, {26, 114, 85}, {216, 280, 75}};

// Resets the state for a fresh entry into the mode and draws the empty chart of
// the month in dateText[3].
void initBiorhythm();
// Lets the user edit the three fields until F2 in one that passes its check.
// True when the dates were so accepted; false only when the window was asked to
// close while the field being edited did not pass.
bool enterDates();
// Checks the form of field n (1 … 3) and clears lineEditor.fieldDone when it
// fails; an all-blank field 2 is made empty (no second person).
void checkDateField(int n);

// Sets targetYear and dayCount for person 1 or 2, and leapFlag when the chosen
// month's year is a leap year.
void countDays(int person);
// The empty grid of the month in dateText[3]; leaves the chart viewport set.
void drawChart();
// The day counts, the grid and the curves of one or two persons, then the
// full-screen resting drawing state.
void computeAndDraw();
// The three curves of person 1 (solid) or 2 (dotted), for the dayCount just
// counted, into the chart viewport; none when dayCount is negative.
void drawCurves(int person);

// The number of days of month m (1 … 12) as the chart counts them; February has
// 29 when leap is set. Any other m counts 31.
int chartMonthDays(int month, bool leap);
// The cycle day (1 … period) of the 1st of the month for a dayCount of 0 or more.
int cycleDayOfFirst(int32_t dayCount, int period);
// The decimal value of the digits at positions from … from + count - 1 (1-based)
// of a checked date text; a missing or non-digit position counts as 0.
int16_t dateTextNumber(const ShortString<255>& text, int from, int count);

#pragma once
// Screen widgets every mode uses: the one-line text editor, the message boxes
// with their ready-made notices, the printer status, the beep and the clock.

#include <cstdint>
#include <vector>

#include "platform/shortstring.h"

// The line editor's state; one field is edited at a time.
struct LineEditorState {
    LineText editBuffer;  // the text being edited
    int16_t caretX = 0;   // x of the caret's cell: where the next typed character goes
    int16_t left = 0;     // the field's left x (its text starts here)
    int16_t right = 0;    // the field's right limit
    int16_t y = 0;        // the field's text line (the current point's y at the call)
    // Result flags, kept until the next editLine call.
    bool fieldDone = false;     // always true on return; a caller clears it to edit the field again
    bool editFinished = false;  // the field was left with F2
    bool editWentUp = false;    // the field was left with Up
};
extern LineEditorState lineEditor;

// Edits one line in place at the current point's y, from x = left, bounded by
// right; the caller has drawn the initial text. Returns when the field is left
// with Enter, Down, Up, F2 or by running into its end; the flags tell which. A
// closing window leaves the field as F2 does, so the form finishes and is saved.
void editLine(LineText& result, const LineText& initial, int left, int right);

// The one saved-image slot of the open message box.
struct MessageBoxState {
    std::vector<uint8_t> messageBoxImage;  // the pixels under the open box; empty when none is open
};
extern MessageBoxState messageBox;

// Saves the rectangle's pixels and draws a light green box outlined in the
// current colour; the fill stays solid light green.
void openMessageBox(int x1, int y1, int x2, int y2);
// Puts the saved pixels back and makes solid white the fill.
void closeMessageBox(int x1, int y1, int x2, int y2);

enum YesNoQuestion : int { AskDelete = 1, AskOverwrite = 2 };
// Asks "Delete? (Y/N)" or "Overwrite? (Y/N)"; true for yes. A closing window
// answers no.
bool askYesNo(YesNoQuestion question);
// "File not found!" until a key is waiting; the key is left for the next read.
void showFileNotFound();
// Reads one key for a box that waits: a character, or 0 for an extended key
// (whose scan code is read too, so it never reaches the next reader).
uint8_t readBoxKey();

// The printer status is exactly 0x90.
bool printerReady();
// Where the "Printer is not ready" box opens: over the calendar's note panel,
// or over the card pile.
enum class PrinterBoxPlace { NotePanel, CardPile };
// "Printer is not ready" until Esc; every other key is read and dropped.
void showPrinterNotReady(PrinterBoxPlace place);

// The sign of a request that cannot be carried out: 20 Hz for 50 ms.
void beep();

// The clock in the title strip: draws hours and minutes on the active page when
// the minute differs from the one drawn last.
struct ClockState {
    uint16_t lastClockMinute = 0xFFFF;  // minute drawn last, 0 … 59; 0xFFFF: reset, none drawn
    uint32_t lastClockDate = 0;         // the date the clock last saw, YYYYMMDD; 0 none yet
    // Run when the clock sees that the date has moved on (midnight, in a program
    // left open): set by the shell, which moves "today" with it.
    void (*onNewDay)() = nullptr;
};
extern ClockState clockState;
void showClock();
// The next showClock draws whatever the minute.
void resetClock();

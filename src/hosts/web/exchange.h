#pragma once
// The page's export and import of notes and cards: the exchange rules of
// dayvane-data, run on the program's data folder while the program waits.
// iCalendar text is read and written by the page's calendar module (calendar/,
// the same libical and codec as dayvane-data's, in a worker); the program
// takes its day entries and imports them by the rules. vCard and CSV are the
// rules' entirely.
// Each function is called from the page's script (page/exchange.js) and answers
// with text that stays valid until the next call.

#include "platform/host.h"

// The host the program runs on, put back after each piece of work.
void setExchangeProgramHost(Host* host);

extern "C" {

// The cards as vCard (3.0, or 4.0 when vcard4) or as CSV.
const char* dayvaneExportCards(int csv, int vcard4);
// The noted days' events as dayvane-data's export makes them (a day's
// appointments timed events, the rest of its note one all-day event), as
// JSON: {prodid, events: [{year, month, day, startMinute (-1: all day),
// endMinute (-1: none), noteLine (0: none), uid, summary, location,
// description, stamp}]}.
const char* dayvaneExportNoteEvents();

// The month the calendar shows, as the SVG of the page dayvane-data prints
// (A4, its notes; the page has no contacts' birthdays).
const char* dayvanePrintMonthSvg();

// The size of the largest calendar the reader takes (MaxIcsBytes).
double dayvaneIcsMaxBytes();
// The window of days an import fills, as JSON {first, last} (yyyymmdd).
const char* dayvaneIcsWindow();
// An import of a calendar's day entries, as the calendar module read them, in
// steps, so that the page's thread is never held for long: cleared; the block
// of entries (eventblock.h) copied to the answer of dayvaneIcsBlock (its size
// given), and each skip reason given; then an import (or only a count, dryRun)
// started, stepped until the step answers 0 (each takes entries for about
// budgetMs), and ended: its report line, or the error of the step that failed
// (a block cut short, a file that cannot be read). Nothing else may run on the
// folder from the start to the end; the notes and marks are written at the
// end, as dayvane-data writes them. The block and the reasons stay for another
// import of the same calendar.
void dayvaneIcsClear();
char* dayvaneIcsBlock(int size);
void dayvaneIcsSkipped(const char* reason, int count);
const char* dayvaneIcsImportStart(int dryRun);
int dayvaneIcsImportStep(double budgetMs);
const char* dayvaneIcsImportEnd();

// Imports the cards of a vCard or CSV text; the report line.
const char* dayvaneImportCards(int csv, const char* text, int dryRun);

// Whether the last answer was an error (its text then says what is wrong).
int dayvaneExchangeFailed();
}

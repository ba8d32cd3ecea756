#pragma once
// The page's export and import of notes and cards: the exchange rules of
// dayvane-data, run on the program's data folder while the program waits. The
// page parses and writes the iCalendar text with its own library (libical is
// not there in a browser) and hands the rules plain items; what of them lands
// in the window, and in which notes, is the rules'; vCard and CSV are theirs
// entirely.
// Each function is called from the page's script (page/exchange.js) and answers
// with text that stays valid until the next call.

#include "platform/host.h"

// The host the program runs on, put back after each piece of work.
void setExchangeProgramHost(Host* host);

extern "C" {

// The cards as vCard (3.0, or 4.0 when vcard4) or as CSV.
const char* dayvaneExportCards(int csv, int vcard4);
// The noted days' events as JSON: {prodid, events: [{year, month, day, uid,
// summary, description, stamp}]}.
const char* dayvaneExportNoteEvents();

// The month the calendar shows, as the SVG of the page dayvane-data prints
// (A4, its notes; the page has no contacts' birthdays).
const char* dayvanePrintMonthSvg();

// The page's iCalendar text folded as dayvane-data folds it.
const char* dayvaneIcsRefolded(const char* text);

// An import of a calendar: the file's bytes through the first pass (an error
// with its line, or JSON {first, last, stop, maxSteps, maxOccurrences,
// eventLines, replacedZones, text}: the window's days and the day after it as
// yyyymmdd, the expansion's limits, the text the page's reader parses); then each
// VEVENT of that text as an item and its times (kind 0 DTSTART, 1 DTEND, 2
// RECURRENCE-ID, 3 an occurrence's start, 4 an EXDATE; seconds -1 for a date),
// the page's notices, and the finish with the report line. The window rule and
// the import rules are the program's, as in dayvane-data.
const char* dayvaneIcsOutline(const char* bytes, int size);
// The size of the largest file the first pass takes (MaxIcsBytes).
double dayvaneIcsMaxBytes();
void dayvaneIcsItem(int line, const char* uid, const char* summary, const char* location,
                    const char* description, double stamp, int cancelled, int recurring);
void dayvaneIcsTime(int kind, int year, int month, int day, int seconds, const char* zone,
                    int hasInstant, double instant);
// The last item's expansion reached MaxExpansionSteps.
void dayvaneIcsExpansionCut();
// Where the last item's rule is expanded from, and to: JSON {ended, until,
// count, year, month, day, seconds} (count -1: none; until yyyymmdd, 0: none;
// ended also when the rule is not to be followed).
const char* dayvaneIcsExpansionStart(const char* frequency, int interval, int count, int byParts,
                                     int dayParts);
void dayvaneIcsNotice(int line, const char* text);
const char* dayvaneImportItemsFinish(int dryRun);
// What the last import's reading told, one "line N: …" a line.
const char* dayvaneImportNotices();

// Imports the cards of a vCard or CSV text; the report line.
const char* dayvaneImportCards(int csv, const char* text, int dryRun);

// Whether the last answer was an error (its text then says what is wrong).
int dayvaneExchangeFailed();
}

#pragma once
// The page's export and import of notes and cards: the exchange rules of
// dayvane-data, run on the program's data folder while the program waits. The
// page reads and writes the iCalendar text itself (libical is not there in a
// browser) and hands the rules plain events; vCard and CSV are the rules' own.
// Each function is called from the page's script (page/exchange.js) and answers
// with text that stays valid until the next call.

#include "platform/host.h"

// The host the program runs on, put back after each piece of work.
void setExchangeProgramHost(Host* host);

extern "C" {

// The cards as vCard (3.0, or 4.0 when vcard4) or as CSV.
const char* dayvaneExportCards(int csv, int vcard4);
// The noted days' events as a JSON array of {year, month, day, uid, summary,
// description, stamp}.
const char* dayvaneExportNoteEvents();

// An import of events: begun, given each event and each count of events the
// page's reader left out, and finished with the report line.
void dayvaneImportEventsBegin();
void dayvaneImportEvent(int year, int month, int day, int startMinute, const char* uid,
                        const char* summary, const char* location, const char* description,
                        double stamp);
void dayvaneImportSkipped(const char* reason, int count);
const char* dayvaneImportEventsFinish(int dryRun);

// Imports the cards of a vCard or CSV text; the report line.
const char* dayvaneImportCards(int csv, const char* text, int dryRun);

// Whether the last answer was an error (its text then says what is wrong).
int dayvaneExchangeFailed();
}

#pragma once
// The day notes as calendar events: what a noted day gives out (the agenda, a
// VEVENT) and how events come into the notes (the import rules).

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "exchange/calendarevent.h"
#include "exchange/folder.h"
#include "exchange/report.h"

// Characters of a note line: the line editor's field from x 260 to x 628, 8
// pixels a character.
inline constexpr int NoteLineWidth = (628 - 260) / 8;

struct NotedDay {
    CivilDay day;
    NoteText note;
};

// The days from first to last (within the window) that have a note: marked,
// and their file there. The marks must be loaded. A note that cannot be read
// is the folder's error, and ends the list.
std::vector<NotedDay> notedDays(OpenFolder& folder, CivilDay first, CivilDay last);

// The note's lines in UTF-8 with trailing blanks and trailing empty lines dropped.
std::vector<std::string> shownLines(const NoteText& note);

// The PRODID of the notes' calendar, whichever codec writes it.
inline constexpr const char* NotesProdId = "-//Dayvane//dayvane-data//EN";

// "dayvane-20261224": the UID of a noted day's event.
std::string noteUid(CivilDay day);

// The all-day event of a noted day: SUMMARY the first non-blank line, trimmed;
// DESCRIPTION the lines after that one up to the last non-blank one, trailing
// blanks trimmed, joined by newlines (empty when there are none); DTSTAMP the
// file's last write.
CalendarEvent eventForNote(const NotedDay& noted);

// The note lines an event gives, in code page 437: the summary (a timed event's
// with "HH:MM " in front), the location, the description's lines, each wrapped
// at NoteLineWidth characters at a space. A description whose first line is the
// summary (a note's event as older versions wrote it) gives the summary once.
std::vector<std::string> linesForEvent(const CalendarEvent& event, int& unmapped);

// The note lines an occurrence makes on one of its days (none for a day it
// does not cover): linesForEvent of its day entry, with "HH:MM " on the day it
// starts when it is timed.
std::vector<std::string> noteLinesOf(const CalendarItem& item, const Occurrence& occurrence,
                                     CivilDay day, int& unmapped);

// Adds each day entry's lines to its day's note: after the note's last non-blank
// line, or in a new note file with its mark. Skipped, and counted: an event
// outside the window, one whose lines would pass line 25, one whose day shares
// its file name with the other day of a pair that has its note, and one whose
// lines already stand in the note. Loads the marks, and unless dryRun writes
// the notes and box.dat. The folder must be held (FolderLock). A file that
// cannot be read or written is the folder's error; the report then counts for nothing.
ImportReport importEvents(OpenFolder& folder, const std::vector<CalendarEvent>& events,
                          bool dryRun);

// The same import an entry at a time, for a caller that must not hold its
// thread for the whole calendar (the web page takes a few thousand entries a
// turn of its event loop). Made: the marks are loaded; take each entry in
// order; then, unless dryRun, writeNext writes the marks at its first call and
// a note beside its file at each (false once all are), and finish renames the
// notes over their files (doing what writeNext has not) and gives the report:
// the notes all replaced at the end, as importEvents does. Nothing else may
// change the folder or the loaded marks from the first call to the last. A file
// that cannot be read or written is the folder's error: the import stops there
// (take and writeNext do nothing more), and its report is not to be given.
class EventImport {
public:
    EventImport(OpenFolder& folder, bool dryRun);
    void take(const CalendarEvent& event);
    bool writeNext();
    ImportReport finish();

private:
    struct PendingNote {
        std::vector<std::string> lines;  // code page 437
        bool longer = false;             // the file has text after line 25: it is left alone
        bool changed = false;   // lines were added: the file and the mark are to be written
        bool unmarked = false;  // the lines stand in a file whose mark is not set
    };
    // What an import adds to one day: an event's lines, or a day's own items
    // (as export ics writes a note) put back together into that note's lines.
    struct IncomingLines {
        CivilDay day;
        std::vector<std::string> lines;  // code page 437
        int unmapped = 0;                // characters without a code in them
        int items = 1;                   // the events they come from
    };
    // An entry that waits for the end of the file: a day's own items, or an
    // event after them on that day or on the other day of its pair.
    struct Waiting {
        CivilDay day;
        CalendarEvent event;  // when not ownItems
        bool ownItems = false;
    };
    void place(const IncomingLines& in);
    void placeWaiting();

    OpenFolder& folder_;  // whose marks and notes the import adds to
    bool dryRun_;
    ImportReport report_;
    std::vector<Waiting> later_;                               // in the file's order
    std::map<CivilDay, std::vector<CalendarEvent>> ownItems_;  // a day's own items
    std::set<CivilDay> waiting_;  // days (and their partners) whose entries wait
    std::map<CivilDay, PendingNote> pending_;
    std::unique_ptr<NotesWriting> writing_;  // from the first writeNext
};

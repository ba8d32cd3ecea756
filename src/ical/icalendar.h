#pragma once
// iCalendar (RFC 5545) text through libical: parsing a file into the exchange
// rules' plain items (recurring ones expanded over the window), and writing the
// notes' events. The only folder that includes libical; what lands in the
// window is decided by the rules (occurrencesInWindow), not here.

#include <string>
#include <string_view>
#include <vector>

#include "exchange/calendarevent.h"

namespace ical {

struct ParseResult {
    std::vector<CalendarItem> items;     // every VEVENT the reader kept, in file order
    SkipCounts skipped;                  // VEVENTs left out by the reader, by reason
    std::vector<ReadNotice> notices;     // what the reader left out or replaced, with lines
    std::vector<InvalidEvent> notValid;  // the VEVENTs left out as not valid
    int errorLine = 0;                   // the line of the first fault; 0 when the text is valid
    std::string error;                   // what is wrong there
    bool ok() const { return errorLine == 0; }
};

// Every VEVENT of the text, a recurring one's occurrences expanded from shortly
// before first to last (local days). A text that is not iCalendar (no
// VCALENDAR, a line of the calendar's own that is no property, an unbalanced
// BEGIN or END) is an error with its line. An event with a line libical
// cannot read, or in a time zone with one, is left out as not valid; the
// others are read.
ParseResult parse(std::string_view text, CivilDay first, CivilDay last);

struct ReadResult {
    std::vector<CalendarItem> items;     // as parse gives them
    WindowSelection selection;           // what of them lands in the window
    std::vector<CalendarEvent> events;   // the selection's day entries, in order
    SkipCounts skipped;                  // the reader's and the selection's reasons
    std::vector<ReadNotice> notices;     // the reader's and the selection's
    std::vector<InvalidEvent> notValid;  // the reader's
    int errorLine = 0;
    std::string error;
    bool ok() const { return errorLine == 0; }
};

// parse, then occurrencesInWindow and dayEntries over first to last.
ReadResult read(std::string_view text, CivilDay first, CivilDay last);
// The same entries, skips and notices as read, items and selection left
// empty: each item is placed in the window as it is read and freed (a series
// at the end of the file, when the overrides of its UID are known), so that
// a large calendar takes its text and its entries, not its items.
ReadResult readEntries(std::string_view text, CivilDay first, CivilDay last);

// A VCALENDAR holding the events: all-day ones with DTSTART and DTEND as dates
// (DTEND the next day) and TRANSP:TRANSPARENT, timed ones with a floating local
// DTSTART. Lines end in CR LF, folded at 75 octets.
std::string write(const std::vector<CalendarEvent>& events);

}  // namespace ical

#pragma once
// iCalendar (RFC 5545) text and the plain events of the exchange rules, through
// libical: reading (recurring events expanded) and writing. The only folder
// that includes libical.

#include <string>
#include <string_view>
#include <vector>

#include "exchange/calendarevent.h"

namespace ical {

struct ReadResult {
    std::vector<CalendarEvent>
        events;          // in file order, occurrences of a recurring one in time order
    SkipCounts skipped;  // events left out by the reader, by reason
    int errorLine = 0;   // the line of the first fault; 0 when the text is valid
    std::string error;   // what is wrong there
    bool ok() const { return errorLine == 0; }
};

// Every VEVENT of the text. A recurring event gives one event for each
// occurrence starting on a day from first to last (local days, inclusive); one
// with none there gives its first start, so that the caller sees it is out of
// range. Times are local (the process's time zone). A text that is not
// iCalendar (no VCALENDAR, a line that is no property, an unbalanced BEGIN or
// END, a value libical cannot read) is an error with its line.
ReadResult read(std::string_view text, CivilDay first, CivilDay last);

// A VCALENDAR holding the events: all-day ones with DTSTART and DTEND as dates
// (DTEND the next day) and TRANSP:TRANSPARENT, timed ones with a floating local
// DTSTART. Lines end in CR LF, folded at 75 octets.
std::string write(const std::vector<CalendarEvent>& events);

}  // namespace ical

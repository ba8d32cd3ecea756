#pragma once
// Events of a calendar as the exchange rules see them: the items the iCalendar
// codec (libical, in dayvane-data and in the web page's calendar module alike)
// parses a file into, the one rule that selects what of them lands in the
// window, and the day entries that become note lines. Plain data, no library
// types.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/civilday.h"

// A DTSTART, DTEND, RECURRENCE-ID or EXDATE as the item states it.
struct EventTime {
    CivilDay day;                    // on the item's own clock
    std::optional<int> seconds;      // after midnight on that clock; none: a date (all day)
    std::string zone;                // its TZID, "UTC" for a time in UTC; empty: floating or a date
    std::optional<int64_t> instant;  // seconds since 1970 UTC, for a time in a zone the codec
                                     // knows; none: the local clock reads it as stated

    bool isDate() const { return !seconds; }
    bool operator==(const EventTime&) const = default;
};

// Something the reader tells about the file: an item left out, a limit reached,
// a time zone replaced. Line 0: the file as a whole.
struct ReadNotice {
    int line = 0;
    std::string text;
    bool operator==(const ReadNotice&) const = default;
};

// A VEVENT left out as not valid: a line of it cannot be read, or it is in a
// time zone whose VTIMEZONE cannot be read.
struct InvalidEvent {
    int line = 0;       // its BEGIN:VEVENT line
    int faultLine = 0;  // the first line that cannot be read (the zone's, for a zone)
    std::string text;   // that line, cut to 75 bytes
    bool operator==(const InvalidEvent&) const = default;
};

// One VEVENT of a file, as the codec parsed it.
struct CalendarItem {
    int line = 0;  // its BEGIN:VEVENT line
    std::string uid;
    std::string summary;                    // UTF-8
    std::string location;                   // UTF-8
    std::string description;                // UTF-8, lines split by "\n"
    int64_t stamp = 0;                      // DTSTAMP in seconds since 1970 UTC; 0 when none
    bool cancelled = false;                 // STATUS:CANCELLED
    std::optional<EventTime> start;         // DTSTART; none: the item has none
    std::optional<EventTime> end;           // DTEND, or DTSTART plus DURATION; none: neither
    std::optional<EventTime> recurrenceId;  // an override of one occurrence of its UID's series
    bool recurring = false;                 // RRULE or RDATE, and no RECURRENCE-ID
    // A recurring item's starts from its rule and RDATEs, expanded by the codec
    // from shortly before the window (expansionStart) to its last day, or to
    // the start past MaxWindowOccurrences of those a day inside the window's ends.
    std::vector<EventTime> occurrenceStarts;
    std::vector<EventTime> exceptions;  // EXDATE
    bool expansionCut = false;          // the codec stopped at MaxExpansionSteps
    bool ruleNotFollowed = false;       // expansionStart said not to follow its rule
    std::optional<int> noteLine;        // X-DAYVANE-NOTE-LINE: an own item's line in its note
};

// The local clock's reading of a time: the day and, for a timed one, the minute.
struct LocalTime {
    CivilDay day;
    std::optional<int> minute;  // after local midnight; none: all day
    bool operator==(const LocalTime&) const = default;
};

// One occurrence of an item that touches the window.
struct Occurrence {
    size_t item = 0;  // the index of its CalendarItem
    // The start the series gives it (its RECURRENCE-ID): set for every
    // occurrence of a recurring item and for an override; none for a single event.
    std::optional<EventTime> recurrenceId;
    EventTime start;  // in the item's own zone
    EventTime end;    // exclusive; equal to start when the item has no end
    LocalTime localStart;
    LocalTime localEnd;
    std::vector<CivilDay> days;  // the local days it covers within the window, in order

    bool allDay() const { return start.isDate(); }
};

// Why entries were left out, and how many for each reason.
using SkipCounts = std::map<std::string, int>;

struct WindowSelection {
    std::vector<Occurrence> occurrences;  // in item order, a series' in time order
    SkipCounts skipped;                   // items with nothing in the window, and why
    std::vector<ReadNotice> notices;      // limits reached, with the item's line
};

// An expansion never takes more steps than this (a rule of every second from
// 1601 is stopped here), and no item gives more occurrences in the window than
// MaxWindowOccurrences (every day of three years fits).
inline constexpr int MaxExpansionSteps = 200000;
inline constexpr int MaxWindowOccurrences = 2000;

// The one rule of what lands in the window (first to last, local days): an
// item without a start or cancelled is skipped; a single event, an override
// and each occurrence of a series (less its EXDATEs and the occurrences its
// UID's overrides replace) lands on every local day it covers in the window;
// an item with none there is skipped as outside the window.
WindowSelection occurrencesInWindow(const std::vector<CalendarItem>& items, CivilDay first,
                                    CivilDay last);
// The same for one item of a file that is no series (its occurrences'
// `item` 0), and for items apart, a selection for each: a series loses the
// occurrences that the overrides among `overriding` (the file's items with a
// RECURRENCE-ID, or all of them) replace.
WindowSelection occurrencesInWindow(const CalendarItem& item, CivilDay first, CivilDay last);
std::vector<WindowSelection> occurrencesOfEach(const std::vector<CalendarItem>& items,
                                               const std::vector<CalendarItem>& overriding,
                                               CivilDay first, CivilDay last);

// The parts of an RRULE that say how far apart its occurrences are.
struct RecurrenceRule {
    std::string frequency;  // SECONDLY … YEARLY
    int interval = 1;
    std::optional<int> count;
    bool byParts = false;   // any BYxxx or BYSETPOS part
    bool dayParts = false;  // BYDAY, BYMONTHDAY, BYYEARDAY, BYWEEKNO, BYMONTH or BYSETPOS
};

// Where to begin expanding a rule so that a long-running series reaches the
// window in a few steps: the start moved on by whole intervals to just before
// the window's first day (on the item's own clock, less the item's length, so
// that an occurrence reaching into the window is still expanded), with COUNT
// lowered by the occurrences passed; the start itself when that cannot be done
// exactly (monthly and yearly rules, COUNT with BY parts). A start moved on has
// no instant: the codec places it in the zone again. A rule without COUNT is
// followed only up to two days past the window (until), so that a rule whose
// BY parts seldom or never match ends its search there. A rule of every second
// or minute on certain days, or of every hour on certain days with a COUNT, is
// not followed at all: a library would search it second by second, for years.
struct ExpansionStart {
    EventTime start;
    std::optional<int> count;
    std::optional<CivilDay> until;  // the codec's UNTIL for the rule, when it has no COUNT
    bool ended = false;             // COUNT runs out before the window
    bool followed = true;           // false: the codec expands nothing (ruleNotFollowed)
};
ExpansionStart expansionStart(const RecurrenceRule& rule, const EventTime& start,
                              const std::optional<EventTime>& end, CivilDay first, CivilDay last);

// What lands on one day: an occurrence's text and, on the day it starts, its
// local start time. The import rules turn it into note lines.
struct CalendarEvent {
    CivilDay day;
    std::optional<int> startMinute;  // a timed event's local start on its first day; none: all
                                     // day, or a later day of an event over several days
    std::string uid;                 // UID, empty when none
    std::string summary;             // UTF-8, one line
    std::string location;            // UTF-8
    std::string description;         // UTF-8, lines split by "\n"
    int64_t stamp = 0;               // DTSTAMP in seconds since 1970 UTC; 0 when none
    std::optional<int> endMinute;    // a timed event's local end on the day it starts, when it
                                     // ends later than it starts; at or before startMinute: on
                                     // a later day
    std::optional<int> noteLine;     // an own item's first line in its day's note (1 …)
    std::optional<int> alarmBefore;  // written: an alarm this many minutes before a timed one
};

// The entries of an occurrence, one for each day it covers in the window.
std::vector<CalendarEvent> dayEntries(const CalendarItem& item, const Occurrence& occurrence);
// Every occurrence's entries, in order.
std::vector<CalendarEvent> dayEntries(const std::vector<CalendarItem>& items,
                                      const WindowSelection& selection);

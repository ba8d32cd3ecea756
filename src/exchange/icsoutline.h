#pragma once
// The first pass over an iCalendar file, before any library parses it: the
// nesting of its components checked (a fault with its line), and the limits
// that keep a hostile file from taking unbounded time or memory. The codec
// (libical, in dayvane-data and in the web page alike) parses what this pass
// keeps.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/calendarevent.h"
#include "exchange/contentlines.h"

// Far above what calendars hold (a year of a busy calendar is a few MB; an
// inline attachment a few MB on one line), and low enough that a hostile file
// is refused or skipped in well under a second of work per MB.
inline constexpr size_t MaxIcsBytes = 64u << 20;      // a larger file is refused
inline constexpr size_t MaxIcsLineBytes = 8u << 20;   // an unfolded content line
inline constexpr size_t MaxIcsItemBytes = 16u << 20;  // a component with its lines
inline constexpr int MaxIcsItemProperties = 20000;    // a component's properties
inline constexpr int MaxIcsNesting = 8;
// libical keeps a rule's INTERVAL in 16 bits: a larger one would give other
// occurrences on the desktop than in the web page.
inline constexpr long MaxIcsRuleInterval = 32767;  // components within components

// A VEVENT kept directly in a VCALENDAR, as it stands in the text, when the
// outline is asked to leave the events apart: the reader parses, checks and
// frees one event at a time, so that a large calendar is never held whole.
struct IcsEvent {
    std::string_view text;        // its lines from BEGIN to END, a view of the outlined text
    int line = 0;                 // its BEGIN line
    size_t calendar = 0;          // the VCALENDAR it is in, from 0
    std::set<std::string> zones;  // the TZIDs it names
};

// A VTIMEZONE left out as not valid.
struct IcsInvalidZone {
    int line = 0;
    int faultLine = 0;
    std::string faultText;
};

struct IcsOutline {
    // The content lines kept, in order: every line of the VCALENDARs less the
    // components left out, NULs and invalid UTF-8 replaced by U+FFFD.
    std::vector<ContentLine> lines;
    std::vector<int> eventLines;  // the BEGIN line of each VEVENT kept directly in a VCALENDAR
    // With the events left apart: the VEVENTs kept so far (their lines are
    // neither in `lines` nor checked with `readable`), and the time zones not
    // valid by TZID, whose events the reader leaves out (leaveOutUnreadable,
    // leaveOutInInvalidZone).
    std::vector<IcsEvent> events;
    std::map<std::string, IcsInvalidZone> invalidZones;
    // The TZIDs of VTIMEZONEs left out because their rules are not yearly: the
    // codec takes the system's zone of that name, or UTC.
    std::vector<std::string> replacedZones;
    // VEVENTs left out, by reason, and the other components of a VCALENDAR
    // (VTODO, VJOURNAL, ...) as "not an event"
    SkipCounts skipped;
    std::vector<ReadNotice> notices;     // every component left out, with its line
    std::vector<InvalidEvent> notValid;  // the VEVENTs left out as "not valid", in file order
    int errorLine = 0;                   // the file is refused: the line of its fault
    std::string error;
    bool ok() const { return errorLine == 0; }
};

// Whether a content line (a property, never a BEGIN or END) can be read.
using IcsPropertyCheck = std::function<bool(const std::string& line)>;

// The outline of the text (a byte order mark at its start is dropped). The
// file is refused when it is larger than MaxIcsBytes, holds no VCALENDAR, has
// text outside one, components that do not nest, or a line without a colon
// or past the limit at the calendar's own level; a component with a line past
// the limit, or larger than the limits, is left out and told. A line of a
// component without a colon, or one that `readable` (when given) refuses,
// makes the component not valid: left out and told; a VEVENT so, or one in a
// time zone whose VTIMEZONE is so, is counted as "not valid". A calendar's own
// line that `readable` refuses is left out and told.
IcsOutline outlineIcs(std::string_view text, const IcsPropertyCheck& readable = {});
// The same with the VEVENTs left apart (IcsOutline::events, views of text):
// an event's lines are checked with `readable` here only when the event meets
// a limit, so that the line that cannot be read is told first, as above.
IcsOutline outlineIcsEventsApart(std::string_view text, const IcsPropertyCheck& readable);

// Whether a content line begins or ends a component.
bool isComponentBoundary(const std::string& line);
// An event's content lines as the outline read them (NULs and invalid UTF-8
// as U+FFFD), numbered as in the file.
std::vector<ContentLine> linesOf(const IcsEvent& event);
// The event left out as not valid for the line that cannot be read, or for
// a time zone it names that is not valid (false: it names none): told and
// counted as outlineIcs tells them. Then sortByLine puts the notices and the
// events not valid into the file's order again.
void leaveOutUnreadable(IcsOutline& outline, const IcsEvent& event, const ContentLine& line);
bool leaveOutInInvalidZone(IcsOutline& outline, const IcsEvent& event);
void sortByLine(IcsOutline& outline);

// A rule of a time zone observance that libraries expand with a bounded
// number of changes a year: FREQ=YEARLY on one month and one weekday (or a
// week of days), as every real zone's rules are. A zone with any other rule
// is left out by the outline, and by every other reader of a zone.
bool yearlyZoneRule(std::string_view rule);

// The kept lines as text again, each folded at 75 octets (never inside a UTF-8
// sequence), CR LF: a library reads folded lines in time linear in their length.
std::string foldedText(const std::vector<ContentLine>& lines);
// A text written by a library folded that way instead of its own, so that the
// codecs' texts of the same events are the same bytes.
std::string refolded(std::string_view text);
// (One content line is folded that way by appendFolded of contentlines.h.)

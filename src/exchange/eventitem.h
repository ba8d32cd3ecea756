#pragma once
// Another client's calendar item as the sync sees it: the occurrences that fall
// in the organiser's window, and the few edits the organiser can make to it.
// Plain data and an interface, no library types: the iCalendar codec implements
// it, the sync uses it, and a build without that codec still has the sync.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/calendarevent.h"

// One occurrence of an item in the window.
struct ItemOccurrence {
    std::string key;                 // "" for an event that does not recur; else the occurrence's
                                     // RECURRENCE-ID as iCalendar text ("20261224T140000")
    CivilDay firstDay;               // the local day it starts on
    std::vector<CivilDay> days;      // the local days it covers within the window, in order
    std::optional<int> startMinute;  // a timed one's local start; none: all day
    std::string summary;             // UTF-8, one line
    std::string location;
    std::string description;  // lines split by "\n"
};

struct EventItem {
    bool valid = false;
    std::string uid;
    std::string error;                        // why it is not valid, with its line
    std::vector<ItemOccurrence> occurrences;  // in time order
};

// What the user changed of one occurrence.
struct OccurrenceChange {
    std::string key;      // as in ItemOccurrence
    bool remove = false;  // all its lines removed: an EXDATE, or the item deleted
    std::optional<std::string> summary;
    std::optional<std::string> location;
    std::optional<std::string> description;
    int shiftMinutes = 0;  // DTSTART and DTEND move by this, duration kept
    // An occurrence another client made one of a whole day, timed again: it
    // starts at this local minute of its day.
    std::optional<int> timedAt;
};

struct ItemEditResult {
    bool deleteItem = false;  // a single event removed: the user's deletion
    bool changed = false;     // text is the item with the changes
    std::string text;
    std::string error;  // not empty: the item could not be edited, nothing changed
};

class EventItemCodec {
public:
    virtual ~EventItemCodec() = default;
    // The item's UID and its occurrences from first to last (local days).
    virtual EventItem read(std::string_view text, CivilDay first, CivilDay last) const = 0;
    // The item with the changes: only the properties named change; SEQUENCE goes
    // up, DTSTAMP and LAST-MODIFIED move to now where the item has them.
    virtual ItemEditResult edit(std::string_view text, const std::vector<OccurrenceChange>& changes,
                                int64_t now) const = 0;
    // The organiser's own items: its events, and the text of one.
    virtual std::vector<CalendarEvent> ownEvents(std::string_view text, CivilDay first,
                                                 CivilDay last, std::string& error) const = 0;
    virtual std::string ownItem(const CalendarEvent& event) const = 0;
};

// Another client's items, read and edited in place. An edit parses the item,
// changes the few properties asked for in the tree and writes back only the
// lines of the properties that changed (itemtext.h), so what the organiser
// does not show (alarms, attendees, time zones, X- properties) goes back byte
// for byte as it came.

#include "ical/eventitem.h"

#include <libical/ical.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <tuple>

#include "exchange/icsoutline.h"
#include "exchange/reminders.h"
#include "ical/components.h"
#include "ical/icalendar.h"
#include "ical/itemtext.h"

namespace ical {

namespace {

// Frees a whole parsed tree through its root. The icalcomponent pointers held elsewhere, as in
// ItemParts, are borrowed from that tree and end with it; a piece detached from the tree is no
// longer covered and has to be freed by hand.
struct ComponentDeleter {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

std::string textOf(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

// The _r form of the libical call hands over memory that the caller must free, so the text is
// copied out first.
std::string timeText(icaltimetype t) {
    char* s = icaltime_as_ical_string_r(t);
    std::string out = textOf(s);
    free(s);
    return out;
}

// The start converted to the zone of the series, so that an override written in
// another zone (or UTC) names the same occurrence as the series' own start.
std::string keyOf(icaltimetype t, const icaltimezone* seriesZone) {
    // Dates and floating times have no zone to convert from and keep their text. For a series in
    // Europe/Helsinki, an override naming 20261224T120000Z becomes 20261224T140000, the text the
    // series itself gives that occurrence.
    if (!t.is_date && t.zone != nullptr && seriesZone != nullptr && t.zone != seriesZone)
        t = icaltime_convert_to_zone(t, const_cast<icaltimezone*>(seriesZone));
    return timeText(t);
}

// The same text for a start as the reader states it: "20261224", "20261224T140000",
// "20261224T120000Z".
std::string keyOf(const EventTime& t) {
    char text[32];
    if (t.isDate()) {
        std::snprintf(text, sizeof text, "%04d%02d%02d", t.day.year, t.day.month, t.day.day);
    } else {
        // Seconds since midnight: 52205 gives 14, 30 and 5, so T143005. A named zone is left out
        // of the text, and only UTC is marked, with Z; occurrenceTime relies on this when it turns
        // a key back into a time.
        const int s = *t.seconds;
        std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d%s", t.day.year, t.day.month,
                      t.day.day, s / 3600, s / 60 % 60, s % 60, t.zone == "UTC" ? "Z" : "");
    }
    return text;
}

bool hasProperty(icalcomponent* c, icalproperty_kind kind) {
    return icalcomponent_get_first_property(c, kind) != nullptr;
}

bool isOverride(icalcomponent* event) { return hasProperty(event, ICAL_RECURRENCEID_PROPERTY); }

// The item's events of its (first) UID: the series or single event, and the
// overrides of its occurrences.
struct ItemParts {
    // Null when the item holds only overrides, as an invitation to a single occurrence may; each
    // user of it has to allow for that.
    icalcomponent* master = nullptr;
    std::vector<icalcomponent*> overrides;
    std::string uid;
};

// Sorts the events by whether they carry a RECURRENCE-ID. Events of another UID are passed over
// but stay in the tree, so they are written back untouched. Of several events without a
// RECURRENCE-ID the first is the master.
ItemParts partsOf(icalcomponent* root) {
    ItemParts parts;
    for (icalcomponent* e : eventsOf(calendarsOf(root))) {
        const std::string uid = textOf(icalcomponent_get_uid(e));
        if (parts.uid.empty() && !uid.empty()) parts.uid = uid;
        if (uid != parts.uid) continue;
        if (isOverride(e))
            parts.overrides.push_back(e);
        else if (parts.master == nullptr)
            parts.master = e;
    }
    return parts;
}

// Null without a master, or when its start is a date or a floating time; keyOf then converts
// nothing.
const icaltimezone* seriesZone(const ItemParts& parts) {
    if (parts.master == nullptr) return nullptr;
    return icalcomponent_get_dtstart(parts.master).zone;
}

std::string overrideKey(icalcomponent* o, const icaltimezone* zone) {
    icaltimetype id = icalcomponent_get_recurrenceid(o);
    // A RECURRENCE-ID that came without a zone is read in the zone of the override's own start, so
    // that keyOf can still bring it into the zone of the series.
    if (!icaltime_is_utc(id) && id.zone == nullptr) id.zone = icalcomponent_get_dtstart(o).zone;
    return keyOf(id, zone);
}

Component parse(std::string_view text, std::string& error) {
    // Makes libical report a malformed item through its return value instead of aborting the
    // program.
    icalerror_set_errors_are_fatal(0);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // A string_view need not end in a zero byte, which the C parser needs.
    const std::string copy(text);
    Component root(icalparser_parse_string(copy.c_str()));
    if (!root) error = "libical cannot read the item";
    return root;
}

// --- edits ---

void touch(icalcomponent* e, int64_t now) {
    // An event without SEQUENCE counts as 0 and so gets 1. The higher number tells other clients
    // that this revision replaces the one they hold.
    icalcomponent_set_sequence(e, icalcomponent_get_sequence(e) + 1);
    const icaltimetype stamp =
        icaltime_from_timet_with_zone(static_cast<time_t>(now), 0, icaltimezone_get_utc_timezone());
    // The two stamps are renewed where the event has them, and not added where it has none.
    if (icalproperty* p = icalcomponent_get_first_property(e, ICAL_DTSTAMP_PROPERTY))
        icalproperty_set_dtstamp(p, stamp);
    if (icalproperty* p = icalcomponent_get_first_property(e, ICAL_LASTMODIFIED_PROPERTY))
        icalproperty_set_lastmodified(p, stamp);
}

// Sets a text property's value (its parameters stay), adds it when missing,
// removes it when the new text is empty.
void setText(icalcomponent* e, icalproperty_kind kind, const std::string& value) {
    icalproperty* p = icalcomponent_get_first_property(e, kind);
    if (value.empty()) {
        if (p != nullptr) {
            // Removing only detaches the property; the tree no longer frees it.
            icalcomponent_remove_property(e, p);
            icalproperty_free(p);
        }
        return;
    }
    if (p == nullptr) {
        p = icalproperty_new(kind);
        icalcomponent_add_property(e, p);
    }
    // The property takes ownership of the new value and frees its old one. A property just made
    // above has no value until this line.
    icalproperty_set_value(p, icalvalue_new_text(value.c_str()));
}

// Moves one end of the event by minutes, earlier when negative; 23:45 moved by 30 becomes 00:15 on
// the next day. An event with a DURATION in place of DTEND has nothing to move at its end and
// keeps its length.
void shiftTime(icalcomponent* e, icalproperty_kind kind, int minutes) {
    icalproperty* p = icalcomponent_get_first_property(e, kind);
    if (p == nullptr) return;
    // Read together with its component so that the TZID is resolved to a zone of the calendar.
    icaltimetype t = icalproperty_get_datetime_with_component(p, e);
    if (t.is_date) return;  // an all-day event has no time to move
    t = icaltime_add(t, icaldurationtype_from_int(minutes * 60));
    if (kind == ICAL_DTSTART_PROPERTY)
        icalproperty_set_dtstart(p, t);
    else
        icalproperty_set_dtend(p, t);
}

void removeAll(icalcomponent* e, icalproperty_kind kind) {
    while (icalproperty* p = icalcomponent_get_first_property(e, kind)) {
        icalcomponent_remove_property(e, p);
        icalproperty_free(p);
    }
}

// The moment of a local minute of a day, in UTC (the system's zone is the
// one the reader takes local days and minutes in).
icaltimetype utcOfLocal(icaltimetype day, int minute) {
    const int64_t moment = localTimeOf({day.year, day.month, day.day}, minute);
    return icaltime_from_timet_with_zone(static_cast<time_t>(moment), 0,
                                         icaltimezone_get_utc_timezone());
}

// What an override of a series timed again takes from the series: its zone
// (with its TZID) and the length of its occurrences. An all-day series has
// neither; a floating one no zone.
struct SeriesTiming {
    icaltimezone* zone = nullptr;
    icalparameter* tzid = nullptr;
    std::optional<icaldurationtype> length;
};

SeriesTiming timingOf(icalcomponent* series) {
    SeriesTiming timing;
    icalproperty* from = icalcomponent_get_first_property(series, ICAL_DTSTART_PROPERTY);
    const icaltimetype start = icalcomponent_get_dtstart(series);
    if (from == nullptr || start.is_date) return timing;
    timing.tzid = icalproperty_get_first_parameter(from, ICAL_TZID_PARAMETER);
    if (timing.tzid != nullptr && start.zone != nullptr && !icaltime_is_utc(start))
        timing.zone = const_cast<icaltimezone*>(start.zone);
    else
        timing.tzid = nullptr;
    const icaltimetype end = icalcomponent_get_dtend(series);
    if (!icaltime_is_null_time(end)) timing.length = icaltime_subtract(end, start);
    return timing;
}

// An all-day occurrence timed again at a local minute of its day: an override
// in its series' zone and length; a single event (or one of an all-day
// series) in UTC and without an end, as no length is left to keep.
void timeAgain(icalcomponent* e, icalcomponent* series, int minute) {
    icalproperty* p = icalcomponent_get_first_property(e, ICAL_DTSTART_PROPERTY);
    if (p == nullptr) return;
    const icaltimetype day = icalproperty_get_datetime_with_component(p, e);
    if (!day.is_date) return;  // timed already: nothing to do
    const SeriesTiming timing =
        series != nullptr && series != e ? timingOf(series) : SeriesTiming{};
    icaltimetype start = utcOfLocal(day, minute);
    if (timing.zone != nullptr) start = icaltime_convert_to_zone(start, timing.zone);
    icalproperty_remove_parameter_by_kind(p, ICAL_VALUE_PARAMETER);
    icalproperty_remove_parameter_by_kind(p, ICAL_TZID_PARAMETER);
    if (timing.tzid != nullptr) icalproperty_add_parameter(p, icalparameter_new_clone(timing.tzid));
    icalproperty_set_dtstart(p, start);
    removeAll(e, ICAL_DTEND_PROPERTY);
    removeAll(e, ICAL_DURATION_PROPERTY);
    if (!timing.length || icaldurationtype_as_int(*timing.length) <= 0) return;
    icalproperty* end = icalproperty_new_dtend(icaltime_add(start, *timing.length));
    if (timing.tzid != nullptr)
        icalproperty_add_parameter(end, icalparameter_new_clone(timing.tzid));
    icalcomponent_add_property(e, end);
}

void applyFields(icalcomponent* e, icalcomponent* series, const OccurrenceChange& c, int64_t now) {
    if (c.summary) setText(e, ICAL_SUMMARY_PROPERTY, *c.summary);
    if (c.location) setText(e, ICAL_LOCATION_PROPERTY, *c.location);
    if (c.description) setText(e, ICAL_DESCRIPTION_PROPERTY, *c.description);
    if (c.shiftMinutes != 0) {
        shiftTime(e, ICAL_DTSTART_PROPERTY, c.shiftMinutes);
        shiftTime(e, ICAL_DTEND_PROPERTY, c.shiftMinutes);
    }
    if (c.timedAt) timeAgain(e, series, *c.timedAt);
    touch(e, now);
}

// A time property for the occurrence, with the series' TZID and value type.
icalproperty* occurrenceProperty(icalproperty* (*make)(icaltimetype), icalcomponent* master,
                                 icaltimetype t) {
    icalproperty* p = make(t);
    icalproperty* start = icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY);
    // A parameter belongs to one property, so the TZID is cloned, not shared with DTSTART.
    if (icalparameter* tz = icalproperty_get_first_parameter(start, ICAL_TZID_PARAMETER))
        icalproperty_add_parameter(p, icalparameter_new_clone(tz));
    if (t.is_date) icalproperty_add_parameter(p, icalparameter_new_value(ICAL_VALUE_DATE));
    return p;
}

// The way back from a key: "20261224T140000" is read without a zone and gets that of the series,
// while one ending in Z stays UTC.
icaltimetype occurrenceTime(const std::string& key, icalcomponent* master) {
    icaltimetype t = icaltime_from_string(key.c_str());
    if (!icaltime_is_utc(t)) t.zone = icalcomponent_get_dtstart(master).zone;
    return t;
}

void addExdate(icalcomponent* master, const std::string& key) {
    icalcomponent_add_property(
        master, occurrenceProperty(icalproperty_new_exdate, master, occurrenceTime(key, master)));
}

// A new override of one occurrence: the series' event without its rules, at
// the occurrence's start, with its own RECURRENCE-ID.
icalcomponent* newOverride(icalcomponent* master, const std::string& key) {
    icalcomponent* o = icalcomponent_new_clone(master);
    for (icalproperty_kind kind :
         {ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY, ICAL_EXRULE_PROPERTY})
        removeAll(o, kind);
    const icaltimetype start = icalcomponent_get_dtstart(master);
    const icaltimetype at = occurrenceTime(key, master);
    if (icalproperty* p = icalcomponent_get_first_property(o, ICAL_DTSTART_PROPERTY))
        icalproperty_set_dtstart(p, at);
    if (icalproperty* p = icalcomponent_get_first_property(o, ICAL_DTEND_PROPERTY)) {
        const icaldurationtype length = icaltime_subtract(icalcomponent_get_dtend(master), start);
        icalproperty_set_dtend(p, icaltime_add(at, length));
    }
    icalcomponent_add_property(o, occurrenceProperty(icalproperty_new_recurrenceid, master, at));
    icalcomponent_add_component(icalcomponent_get_parent(master), o);
    return o;
}

void removeComponent(icalcomponent* c, TextEdit& written) {
    icalcomponent_remove_component(icalcomponent_get_parent(c), c);
    written.removed(c);
}

icalcomponent* overrideOf(const ItemParts& parts, const std::string& key) {
    const icaltimezone* zone = seriesZone(parts);
    for (icalcomponent* o : parts.overrides)
        if (overrideKey(o, zone) == key) return o;
    return nullptr;
}

// Applies one change; false when the whole item is to go.
bool applyChange(ItemParts& parts, const OccurrenceChange& c, int64_t now, TextEdit& written) {
    icalcomponent* m = parts.master;
    if (c.key.empty()) {
        if (m == nullptr) return true;
        if (c.remove) return false;
        applyFields(m, nullptr, c, now);
        return true;
    }
    icalcomponent* o = overrideOf(parts, c.key);
    if (c.remove) {
        if (o != nullptr) {
            std::erase(parts.overrides, o);
            removeComponent(o, written);
        }
        if (m == nullptr) return !parts.overrides.empty();
        addExdate(m, c.key);
        touch(m, now);
        return true;
    }
    if (o == nullptr) {
        if (m == nullptr) return true;
        o = newOverride(m, c.key);
        parts.overrides.push_back(o);
    }
    applyFields(o, m, c, now);
    return true;
}

// An item whose events were all left out as not valid, said as the import
// says it.
std::string notValidError(const InvalidEvent& e) {
    return "not valid iCalendar (line " + std::to_string(e.faultLine) +
           " cannot be read: " + e.text + ")";
}

// The line where the reader stops taking the text (a broken structure) or
// first leaves an event out as not valid, which does not depend on the window
// (one day is read); 0 when it takes all of it.
int firstUnreadLine(std::string_view text) {
    constexpr CivilDay Day{2000, 1, 1};
    const ParseResult parsed = ical::parse(text, Day, Day);
    if (!parsed.ok()) return std::max(parsed.errorLine, 1);
    return parsed.notValid.empty() ? 0 : std::max(parsed.notValid.front().faultLine, 1);
}

bool hasLibicalErrors(icalcomponent* root) {
    // libical keeps what it could not read as error properties in the tree, and these are what is
    // counted.
    if (icalcomponent_count_errors(root) > 0) return true;
    return false;
}

// A zone whose every rule is a yearly one, as real zones' are: libical works
// out its changes in bounded time.
bool boundedZone(icalcomponent* zone) {
    for (icalcomponent* o = icalcomponent_get_first_component(zone, ICAL_ANY_COMPONENT); o;
         o = icalcomponent_get_next_component(zone, ICAL_ANY_COMPONENT))
        for (icalproperty* p = icalcomponent_get_first_property(o, ICAL_RRULE_PROPERTY); p;
             p = icalcomponent_get_next_property(o, ICAL_RRULE_PROPERTY)) {
            char* rule = icalproperty_get_value_as_string_r(p);
            const bool yearly = rule != nullptr && yearlyZoneRule(rule);
            free(rule);
            if (!yearly) return false;
        }
    return true;
}

// The zones whose rules libical would expand without end (a SECONDLY rule:
// every conversion of a time in them would take hours) are taken out of the
// tree for the edit, as the reader leaves them out: a time in one is then in
// the system's zone of that name, or floating, as the reader takes it. Their
// lines stay in the item as they were.
struct AsideZone {
    icalcomponent* calendar = nullptr;
    Component zone;
};

std::vector<AsideZone> setAsideUnboundedZones(icalcomponent* root) {
    std::vector<AsideZone> aside;
    for (icalcomponent* cal : calendarsOf(root)) {
        std::vector<icalcomponent*> zones;
        for (icalcomponent* z = icalcomponent_get_first_component(cal, ICAL_VTIMEZONE_COMPONENT); z;
             z = icalcomponent_get_next_component(cal, ICAL_VTIMEZONE_COMPONENT))
            if (!boundedZone(z)) zones.push_back(z);
        for (icalcomponent* z : zones) {
            icalcomponent_remove_component(cal, z);
            aside.push_back({cal, Component(z)});
        }
    }
    return aside;
}

}  // namespace

// The reading rules are the import's (ical::parse, occurrencesInWindow): an
// item shows in the notes exactly as an import would show it.
EventItem ItemCodec::read(std::string_view text, CivilDay first, CivilDay last) const {
    EventItem item;
    const ParseResult parsed = ical::parse(text, first, last);
    if (!parsed.ok()) {
        item.error = "not valid iCalendar (line " + std::to_string(parsed.errorLine) + ": " +
                     parsed.error + ")";
        return item;
    }
    std::vector<CalendarItem> mine;
    for (const CalendarItem& c : parsed.items)
        if (!c.uid.empty() && (mine.empty() || c.uid == mine.front().uid)) mine.push_back(c);
    if (mine.empty() && parsed.items.empty() && !parsed.notValid.empty()) {
        item.error = notValidError(parsed.notValid.front());
        return item;
    }
    if (mine.empty()) {
        item.error = parsed.items.empty() ? "no event" : "no UID";
        return item;
    }
    item.valid = true;
    item.uid = mine.front().uid;
    const WindowSelection selection = occurrencesInWindow(mine, first, last);
    for (const Occurrence& o : selection.occurrences) {
        const CalendarItem& from = mine[o.item];
        ItemOccurrence occ;
        occ.key = o.recurrenceId ? keyOf(*o.recurrenceId) : "";
        occ.firstDay = o.localStart.day;
        occ.days = o.days;
        occ.startMinute = o.localStart.minute;
        occ.summary = from.summary;
        occ.location = from.location;
        occ.description = from.description;
        item.occurrences.push_back(std::move(occ));
    }
    std::sort(item.occurrences.begin(), item.occurrences.end(),
              [](const ItemOccurrence& a, const ItemOccurrence& b) {
                  return std::tie(a.firstDay, a.startMinute, a.key) <
                         std::tie(b.firstDay, b.startMinute, b.key);
              });
    return item;
}

ItemEditResult ItemCodec::edit(std::string_view text, const std::vector<OccurrenceChange>& changes,
                               int64_t now) const {
    ItemEditResult result;
    if (changes.empty()) return result;
    Component root = parse(text, result.error);
    if (!root) return result;
    if (hasLibicalErrors(root.get())) {
        result.error = "libical reads only a part of it, so it is not written back";
        return result;
    }
    // The reader shows an item without the events it left out as not valid;
    // the editor picks events by UID alone and could change one of those.
    if (const int line = firstUnreadLine(text)) {
        result.error =
            "line " + std::to_string(line) + " cannot be read, so the item is not written back";
        return result;
    }
    TextEdit written;
    const bool inPlace = written.open(text, root.get());
    std::vector<AsideZone> aside = setAsideUnboundedZones(root.get());
    for (const AsideZone& z : aside) written.keptAside(z.zone.get());
    ItemParts parts = partsOf(root.get());
    for (const OccurrenceChange& c : changes) {
        if (!applyChange(parts, c, now, written)) {
            result.deleteItem = true;
            return result;
        }
    }
    if (inPlace) {
        result.text = written.text();
    } else {  // libical read another structure than the lines show: its text whole
        for (AsideZone& z : aside) icalcomponent_add_component(z.calendar, z.zone.release());
        char* out = icalcomponent_as_ical_string_r(root.get());
        result.text = textOf(out);
        free(out);
    }
    // libical writes a time it cannot hold (a start moved past the year 3000)
    // as 00000000T000000: what would not read again is not written.
    if (const int line = firstUnreadLine(result.text)) {
        result.error = "line " + std::to_string(line) +
                       " would not read again, so the item is not written back";
        result.text.clear();
        return result;
    }
    result.changed = true;
    return result;
}

// The events of an own item in the window; one outside it gives its start, so
// that the caller sees that it is outside.
std::vector<CalendarEvent> ItemCodec::ownEvents(std::string_view text, CivilDay first,
                                                CivilDay last, std::string& error) const {
    ReadResult r = ical::read(text, first, last);
    if (!r.ok()) {
        error = "not valid iCalendar (line " + std::to_string(r.errorLine) + ": " + r.error + ")";
        return {};
    }
    error.clear();
    if (r.items.empty() && !r.notValid.empty()) error = notValidError(r.notValid.front());
    if (!r.events.empty() || r.items.empty() || !r.items.front().start) return r.events;
    const CalendarItem& item = r.items.front();
    CalendarEvent event;
    event.day = item.start->day;
    event.uid = item.uid;
    event.summary = item.summary;
    event.description = item.description;
    return {event};
}

std::string ItemCodec::ownItem(const CalendarEvent& event) const { return ical::write({event}); }

}  // namespace ical

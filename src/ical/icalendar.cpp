// The iCalendar codec. Reading first checks the text line by line (so a fault
// is reported with its line, which libical's own parser does not give), then
// lets libical parse the calendars and each event by itself, and expands
// recurring events over the days asked for.

#include "ical/icalendar.h"

#include <libical/ical.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "exchange/icsoutline.h"
#include "exchange/noteexchange.h"
#include "ical/components.h"

namespace ical {

namespace {

struct ComponentDeleter {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

// The property's value is empty ("DESCRIPTION:", as many calendars write a
// field left blank): valid text, which libical alone reports as an error.
bool valueEmpty(const std::string& line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) return i + 1 == line.size();
    }
    return false;
}

// The line is a property libical reads without an error, or one with an empty
// value. Given to libical folded, as its reader takes time in the square of an
// unfolded line's length.
bool propertyReadable(const std::string& line, std::string& buffer) {
    if (valueEmpty(line)) return true;
    buffer = "BEGIN:VCALENDAR\r\n";
    appendFolded(buffer, line);
    buffer += "END:VCALENDAR\r\n";
    Component calendar(icalparser_parse_string(buffer.c_str()));
    if (!calendar) return false;
    return icalcomponent_count_errors(calendar.get()) == 0 &&
           icalcomponent_get_first_property(calendar.get(), ICAL_ANY_PROPERTY) != nullptr;
}

// The properties of a component and of the components in it.
size_t propertiesIn(icalcomponent* c) {
    size_t count = static_cast<size_t>(icalcomponent_count_properties(c, ICAL_ANY_PROPERTY));
    for (icalcomponent* inner = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); inner;
         inner = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
        count += propertiesIn(inner);
    return count;
}

// An event's text, folded, for libical; its properties (the lines less BEGIN
// and END) counted.
size_t foldedEvent(const std::vector<ContentLine>& lines, std::string& buffer) {
    buffer.clear();
    size_t properties = 0;
    for (const ContentLine& l : lines) {
        appendFolded(buffer, l.text);
        if (!isComponentBoundary(l.text)) ++properties;
    }
    return properties;
}

// The first of the event's lines that cannot be read, by propertyReadable.
// libical has parsed the event once: when it found no error and made one
// property of each line, every line is readable, and none is parsed again.
const ContentLine* unreadableLine(const std::vector<ContentLine>& lines, icalcomponent* event,
                                  size_t properties, std::string& buffer) {
    if (event != nullptr && icalcomponent_count_errors(event) == 0 &&
        propertiesIn(event) == properties)
        return nullptr;
    for (const ContentLine& l : lines)
        if (!isComponentBoundary(l.text) && !propertyReadable(l.text, buffer)) return &l;
    return nullptr;
}

std::string textOf(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

std::string timeText(icaltimetype t) {
    char* s = icaltime_as_ical_string_r(t);
    std::string out = textOf(s);
    free(s);
    return out;
}

std::string tzidOf(icalproperty* p) {
    icalparameter* tzid =
        p != nullptr ? icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER) : nullptr;
    return tzid != nullptr ? textOf(icalparameter_get_tzid(tzid)) : std::string();
}

// The TZIDs whose VTIMEZONE was left out and that the system does not know:
// their times are taken as UTC. local maps each calendar's own zones to the
// shared one of the same text (sharedZone).
struct Zones {
    std::set<std::string> utc;
    std::map<const icaltimezone*, icaltimezone*> local;
};

struct ZoneDeleter {
    void operator()(icaltimezone* z) const { icaltimezone_free(z, 1); }
};

// Most clients put the same VTIMEZONE into every item they write, and libical
// works out a zone's changes (its rules expanded year by year) for each zone
// object anew: one zone a distinct VTIMEZONE text, kept for the thread's
// life, is worked out once however many items name it. The text (its TZID
// and every rule) is the key, so a zone is only shared with one that has the
// very same definition, and times come out as with the item's own. Bounded so
// that a run of hostile items with ever-new zones cannot grow it without end:
// past the bound an item's own zone is used.
constexpr size_t MaxSharedZones = 64;

icaltimezone* sharedZone(icalcomponent* vtimezone) {
    thread_local std::map<std::string, std::unique_ptr<icaltimezone, ZoneDeleter>> zones;
    char* text = icalcomponent_as_ical_string_r(vtimezone);
    if (text == nullptr) return nullptr;
    std::string key(text);
    free(text);
    if (auto found = zones.find(key); found != zones.end()) return found->second.get();
    if (zones.size() >= MaxSharedZones) return nullptr;
    std::unique_ptr<icaltimezone, ZoneDeleter> zone(icaltimezone_new());
    if (!zone || icaltimezone_set_component(zone.get(), icalcomponent_new_clone(vtimezone)) == 0)
        return nullptr;
    return zones.emplace(std::move(key), std::move(zone)).first->second.get();
}

// Each VTIMEZONE of the calendars, as the calendar's own zone (what libical
// gives its times) and the shared zone of the same text.
void shareZones(const std::vector<icalcomponent*>& calendars, Zones& zones) {
    for (icalcomponent* cal : calendars)
        for (icalcomponent* c = icalcomponent_get_first_component(cal, ICAL_VTIMEZONE_COMPONENT); c;
             c = icalcomponent_get_next_component(cal, ICAL_VTIMEZONE_COMPONENT)) {
            icalproperty* tzid = icalcomponent_get_first_property(c, ICAL_TZID_PROPERTY);
            const char* name = tzid != nullptr ? icalproperty_get_tzid(tzid) : nullptr;
            if (name == nullptr) continue;
            const icaltimezone* own = icalcomponent_get_timezone(cal, name);
            if (own == nullptr || icaltimezone_get_component(const_cast<icaltimezone*>(own)) != c)
                continue;
            if (icaltimezone* shared = sharedZone(c)) zones.local[own] = shared;
        }
}

// The zone to convert a time in: the shared zone for a calendar's own.
const icaltimezone* convertingZone(const icaltimezone* zone, const Zones& zones) {
    auto found = zones.local.find(zone);
    return found != zones.local.end() ? found->second : zone;
}

Zones zonesReplaced(const std::vector<std::string>& tzids, std::vector<ReadNotice>& notices) {
    Zones zones;
    for (const std::string& tzid : tzids) {
        if (icaltimezone_get_builtin_timezone(tzid.c_str()) != nullptr) {
            notices.push_back(
                {0, "time zone " + tzid + ": the system's zone of that name is used"});
        } else {
            zones.utc.insert(tzid);
            notices.push_back({0, "time zone " + tzid + ": not known here, taken as UTC"});
        }
    }
    return zones;
}

// The zone a property's TZID names: the calendar's VTIMEZONE, else the
// system's zone of that name; none when neither is there.
icaltimezone* zoneOf(icalproperty* p, icalcomponent* event, const Zones& zones) {
    const std::string tzid = tzidOf(p);
    if (tzid.empty()) return nullptr;
    if (zones.utc.contains(tzid)) return icaltimezone_get_utc_timezone();
    icalcomponent* calendar = icalcomponent_get_parent(event);
    icaltimezone* zone =
        calendar != nullptr ? icalcomponent_get_timezone(calendar, tzid.c_str()) : nullptr;
    if (zone != nullptr) return const_cast<icaltimezone*>(convertingZone(zone, zones));
    return icaltimezone_get_builtin_timezone(tzid.c_str());
}

int64_t wallSecondsOf(icaltimetype t) {
    using namespace std::chrono;
    const sys_days day{year{t.year} / month{static_cast<unsigned>(t.month)} /
                       std::chrono::day{static_cast<unsigned>(t.day)}};
    return int64_t{day.time_since_epoch().count()} * 86400 + t.hour * 3600 + t.minute * 60 +
           t.second;
}

// The zone's offset from UTC at an instant: libical's table of the zone's
// changes read from the UTC side, where every instant has one answer. The
// time is made here, not from a time_t, which is 32 bits in the web page.
int offsetAt(const icaltimezone* zone, int64_t instant) {
    using namespace std::chrono;
    const int64_t days = instant >= 0 ? instant / 86400 : -((-instant + 86399) / 86400);
    const year_month_day ymd{sys_days{std::chrono::days{days}}};
    const int64_t seconds = instant - days * 86400;
    icaltimetype utc = icaltime_null_time();
    utc.year = static_cast<int>(ymd.year());
    utc.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    utc.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    utc.hour = static_cast<int>(seconds / 3600);
    utc.minute = static_cast<int>(seconds / 60 % 60);
    utc.second = static_cast<int>(seconds % 60);
    utc.zone = icaltimezone_get_utc_timezone();
    return icaltimezone_get_utc_offset_of_utc_time(const_cast<icaltimezone*>(zone), &utc, nullptr);
}

// The instant of a wall-clock time in a zone. RFC 5545 (3.3.5, "FORM #3"):
// a local time that occurs twice, when the clocks go back, "refers to the
// first occurrence of the referenced time", and one that does not occur, in
// the gap when they go forward, is "interpreted using the UTC offset before
// the gap in local times". libical's own conversion (icaltime_as_timet_with_zone)
// answers the second occurrence for the zones it reads from the system, and
// its recurrence iterator moves a start in a gap by an hour for the days
// after it too; so the offsets are looked up here, from the UTC side: the
// offsets a day before and after are the only candidates (no zone changes
// twice within two days), an instant is valid when its own offset is the one
// it was made with, and the earliest valid one is the first occurrence.
int64_t instantInZone(icaltimetype wall, const icaltimezone* zone) {
    const int64_t w = wallSecondsOf(wall);
    if (zone == nullptr || zone == icaltimezone_get_utc_timezone()) return w;
    const int before = offsetAt(zone, w - 86400), after = offsetAt(zone, w + 86400);
    std::optional<int64_t> first;
    for (const int offset : {before, after}) {
        const int64_t u = w - offset;
        if (offsetAt(zone, u) == offset && (!first || u < *first)) first = u;
    }
    return first ? *first : w - before;
}

// A time that names a moment of the calendar: no 30 February, no hour 61
// (libical reads such values as written).
bool isCalendarTime(icaltimetype t) {
    return isCalendarDay({t.year, t.month, t.day}) &&
           (t.is_date || (t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 &&
                          t.second >= 0 && t.second < 61));
}

// A libical time as the rules' plain time; zone is where a time without one
// of its own (an EXDATE or RDATE read without its TZID) lies.
EventTime eventTimeOf(icaltimetype t, icalproperty* p, const icaltimezone* zone = nullptr) {
    EventTime e;
    e.day = {t.year, t.month, t.day};
    if (t.is_date) return e;
    e.seconds = t.hour * 3600 + t.minute * 60 + t.second;
    if (!isCalendarTime(t)) return e;  // no moment to place: the rules skip it
    if (icaltime_is_utc(t)) {
        e.zone = "UTC";
        e.instant = wallSecondsOf(t);
        return e;
    }
    e.zone = tzidOf(p);
    if (t.zone == nullptr) t.zone = zone;
    if (t.zone != nullptr) e.instant = instantInZone(t, t.zone);
    return e;
}

// The time of a DTSTART, DTEND, RECURRENCE-ID or EXDATE property, in its zone.
EventTime propertyTime(icalproperty* p, icalcomponent* event, const Zones& zones) {
    icaltimetype t = icalproperty_get_datetime_with_component(p, event);
    t.zone = convertingZone(t.zone, zones);
    if (!icaltime_is_utc(t) && t.zone == nullptr && !t.is_date) t.zone = zoneOf(p, event, zones);
    return eventTimeOf(t, p);
}

std::string frequencyName(icalrecurrencetype_frequency f) {
    switch (f) {
        case ICAL_SECONDLY_RECURRENCE:
            return "SECONDLY";
        case ICAL_MINUTELY_RECURRENCE:
            return "MINUTELY";
        case ICAL_HOURLY_RECURRENCE:
            return "HOURLY";
        case ICAL_DAILY_RECURRENCE:
            return "DAILY";
        case ICAL_WEEKLY_RECURRENCE:
            return "WEEKLY";
        case ICAL_MONTHLY_RECURRENCE:
            return "MONTHLY";
        case ICAL_YEARLY_RECURRENCE:
            return "YEARLY";
        default:
            return "";
    }
}

bool anyListed(std::initializer_list<const short*> lists) {
    for (const short* list : lists)
        if (list[0] != ICAL_RECURRENCE_ARRAY_MAX) return true;
    return false;
}

RecurrenceRule ruleOf(const icalrecurrencetype& r) {
    const bool dayParts = anyListed(
        {r.by_day, r.by_month_day, r.by_year_day, r.by_week_no, r.by_month, r.by_set_pos});
    return {frequencyName(r.freq), r.interval,
            r.count > 0 ? std::optional<int>(r.count) : std::nullopt,
            dayParts || anyListed({r.by_second, r.by_minute, r.by_hour}), dayParts};
}

// The end of the search for occurrences: the day as UNTIL, in the start's
// kind, on the wall clock the rule is followed on.
icaltimetype untilOf(CivilDay day, icaltimetype dtstart) {
    icaltimetype t = dtstart.is_date ? icaltime_null_date() : icaltime_null_time();
    t.year = day.year;
    t.month = day.month;
    t.day = day.day;
    t.is_date = dtstart.is_date;
    return t;
}

// The rule's own UNTIL for a series in a zone (or in UTC), as an instant.
// RFC 5545 (3.3.10): "The UNTIL rule part defines a DATE or DATE-TIME value
// that bounds the recurrence rule in an inclusive manner", and with a DTSTART
// in a zone it "MUST be specified as a date with UTC time". libical compares
// UNTIL with the start on their clocks, so the bound is kept here: a UTC
// UNTIL as it is, a local one (which calendars write all the same) in the
// series' zone, a date as the end of that day on the series' clock.
std::optional<int64_t> untilInstant(icaltimetype until, const icaltimezone* zone) {
    if (icaltime_is_null_time(until)) return std::nullopt;
    if (until.is_date) {
        until.is_date = 0;
        until.hour = 23;
        until.minute = 59;
        until.second = 59;
        until.zone = nullptr;
    }
    if (icaltime_is_utc(until)) return wallSecondsOf(until);
    return instantInZone(until, zone);
}

template <size_t N>
bool listed(const short (&list)[N], int value) {
    for (size_t i = 0; i < N && list[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        if (list[i] == value) return true;
    return false;
}

// Whether a start the iterator gave has the month, day of the month and day
// of the week that the rule's BYMONTH, BYMONTHDAY and BYDAY parts ask of every
// occurrence. libical now and then gives one that has not: a Tuesday, 31
// December 2019, from a yearly rule of the Mondays of week 1.
bool meetsRule(const icalrecurrencetype& r, icaltimetype t) {
    if (r.by_month[0] != ICAL_RECURRENCE_ARRAY_MAX && !listed(r.by_month, t.month)) return false;
    if (r.by_month_day[0] != ICAL_RECURRENCE_ARRAY_MAX && !listed(r.by_month_day, t.day) &&
        !listed(r.by_month_day, t.day - daysInMonth(t.year, t.month) - 1))
        return false;
    if (r.by_day[0] == ICAL_RECURRENCE_ARRAY_MAX) return true;
    const int weekday = icaltime_day_of_week(t);
    for (const short day : r.by_day) {
        if (day == ICAL_RECURRENCE_ARRAY_MAX) break;
        if (static_cast<int>(icalrecurrencetype_day_day_of_week(day)) == weekday) return true;
    }
    return false;
}

// Whether RFC 5545 (3.3.10) allows the rule's parts with its frequency: "The
// BYMONTHDAY rule part MUST NOT be specified when the FREQ rule part is set to
// WEEKLY", BYYEARDAY not with DAILY, WEEKLY or MONTHLY, and BYWEEKNO "MUST NOT
// be used when the FREQ rule part is set to anything other than YEARLY".
// libical refuses such a rule in the programs but follows it in the web
// page's build, so it is refused here for both. A week counted from the end
// of the year (BYWEEKNO=-1) is refused too: libical's iterator of the web
// page's build writes past its own memory for one, and so it is taken as a
// rule libical cannot follow in both.
bool allowedRule(const icalrecurrencetype& r) {
    for (int i = 0; i < ICAL_BY_WEEKNO_SIZE && r.by_week_no[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        if (r.by_week_no[i] < 0) return false;
    const bool monthDays = r.by_month_day[0] != ICAL_RECURRENCE_ARRAY_MAX;
    const bool yearDays = r.by_year_day[0] != ICAL_RECURRENCE_ARRAY_MAX;
    const bool weeks = r.by_week_no[0] != ICAL_RECURRENCE_ARRAY_MAX;
    if (monthDays && r.freq == ICAL_WEEKLY_RECURRENCE) return false;
    if (yearDays && (r.freq == ICAL_DAILY_RECURRENCE || r.freq == ICAL_WEEKLY_RECURRENCE ||
                     r.freq == ICAL_MONTHLY_RECURRENCE))
        return false;
    return !weeks || r.freq == ICAL_YEARLY_RECURRENCE;
}

// The rule's starts from expansionStart to the window's last day (a day more:
// the local clock may be a day ahead of the item's), at most MaxExpansionSteps.
// libical follows the rule on the start's wall clock, as RFC 5545 (3.3.10)
// has it ("the recurrence is expanded in the time zone of DTSTART", so a
// daily 03:30 stays 03:30 after a change of the clocks); each start is then
// placed in the series' zone by instantInZone. Invalid days a rule produces
// (30 February, 29 February in a common year) "MUST be ignored and MUST NOT
// be counted as part of the recurrence set": libical's iterator passes them
// over, as it should.
void expandRule(icalproperty* rule, icaltimetype dtstart, CalendarItem& item, CivilDay first,
                CivilDay last) {
    icalrecurrencetype r = icalproperty_get_rrule(rule);
    const ExpansionStart from = expansionStart(ruleOf(r), *item.start, item.end, first, last);
    item.ruleNotFollowed = !from.followed;
    if (from.ended || !from.followed) return;
    const icaltimezone* zone = dtstart.is_date ? nullptr : dtstart.zone;
    std::optional<int64_t> untilAt;
    if (zone != nullptr) {
        untilAt = untilInstant(r.until, zone);
        r.until = icaltime_null_time();
    }
    if (from.until) {
        const icaltimetype until = untilOf(*from.until, dtstart);
        if (icaltime_is_null_time(r.until) || icaltime_compare(r.until, until) > 0) r.until = until;
    }
    icaltimetype anchor = dtstart;
    anchor.zone = nullptr;
    if (from.start != *item.start) {
        anchor.year = from.start.day.year;
        anchor.month = from.start.day.month;
        anchor.day = from.start.day.day;
        const int seconds = from.start.seconds.value_or(0);
        anchor.hour = seconds / 3600;
        anchor.minute = seconds / 60 % 60;
        anchor.second = seconds % 60;
        r.count = from.count.value_or(0);
    }
    icalrecur_iterator* it = allowedRule(r) ? icalrecur_iterator_new(r, anchor) : nullptr;
    if (it == nullptr) {  // a rule libical cannot follow: the start alone
        item.occurrenceStarts.push_back(*item.start);
        return;
    }
    const CivilDay end = nextDay(last);
    int steps = 0;
    int surelyIn = 0;  // starts a day inside the window's ends: in it on every local clock
    for (; steps < MaxExpansionSteps && surelyIn <= MaxWindowOccurrences; ++steps) {
        icaltimetype t = icalrecur_iterator_next(it);
        if (icaltime_is_null_time(t)) break;
        t.is_date = anchor.is_date;
        if (!meetsRule(r, t)) continue;
        EventTime start = eventTimeOf(t, nullptr, zone);
        if (start.day > end || (untilAt && start.instant && *start.instant > *untilAt)) break;
        if (start.day > first && start.day < last) ++surelyIn;
        start.zone = item.start->zone;
        item.occurrenceStarts.push_back(std::move(start));
    }
    item.expansionCut = steps == MaxExpansionSteps;
    icalrecur_iterator_free(it);
}

// An RDATE or EXDATE list's times; one without a zone of its own is in the
// start's zone.
std::vector<EventTime> timesOf(icalcomponent* event, icalproperty_kind kind, icaltimetype dtstart,
                               const CalendarItem& item, const Zones& zones) {
    std::vector<EventTime> times;
    for (icalproperty* p = icalcomponent_get_first_property(event, kind); p;
         p = icalcomponent_get_next_property(event, kind)) {
        icaltimetype t;
        if (kind == ICAL_RDATE_PROPERTY) {
            const icaldatetimeperiodtype rdate = icalproperty_get_rdate(p);
            t = icaltime_is_null_time(rdate.time) ? rdate.period.start : rdate.time;
        } else {
            t = icalproperty_get_exdate(p);
        }
        if (icaltime_is_null_time(t) || !isCalendarTime(t)) continue;  // no such day or time
        const icaltimezone* zone = zoneOf(p, event, zones);
        EventTime e = eventTimeOf(t, p, zone != nullptr ? zone : dtstart.zone);
        if (e.zone.empty() && !e.isDate() && !icaltime_is_utc(t)) e.zone = item.start->zone;
        times.push_back(std::move(e));
    }
    return times;
}

// Property names are case-insensitive (RFC 5545, 3.1); compared in ASCII.
bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto up = [](char c) {
            return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        };
        return up(x) == up(y);
    });
}

// The note line an own item begins on.
constexpr const char* NoteLineProperty = "X-DAYVANE-NOTE-LINE";

std::optional<int> noteLineOf(icalcomponent* event) {
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_X_PROPERTY)) {
        const char* name = icalproperty_get_x_name(p);
        if (name == nullptr || !sameNameIgnoringCase(name, NoteLineProperty)) continue;
        const std::string value = textOf(icalproperty_get_x(p));
        if (value.empty() || value.size() > 3 ||
            value.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const int line = std::stoi(value);
        return line >= 1 ? std::optional<int>(line) : std::nullopt;
    }
    return std::nullopt;
}

// A DTSTAMP in seconds since 1970; one that libical could not write back (no
// calendar time, or past the year 3000, which it writes as 00000000T000000) is
// none (0), as appendStamp takes it.
int64_t stampOf(icaltimetype stamp) {
    if (icaltime_is_null_time(stamp) || !icaltime_is_valid_time(stamp)) return 0;
    const int64_t seconds = icaltime_as_timet_with_zone(stamp, icaltimezone_get_utc_timezone());
    const icaltimetype back = icaltime_from_timet_with_zone(static_cast<time_t>(seconds), 0,
                                                            icaltimezone_get_utc_timezone());
    return icaltime_is_valid_time(back) ? seconds : 0;
}

CalendarItem itemOf(icalcomponent* event, int line, const Zones& zones, CivilDay first,
                    CivilDay last) {
    CalendarItem item;
    item.line = line;
    item.uid = textOf(icalcomponent_get_uid(event));
    item.summary = textOf(icalcomponent_get_summary(event));
    item.location = textOf(icalcomponent_get_location(event));
    item.description = textOf(icalcomponent_get_description(event));
    item.stamp = stampOf(icalcomponent_get_dtstamp(event));
    item.cancelled = icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED;
    item.noteLine = noteLineOf(event);
    icalproperty* dtstart = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    icaltimetype start = icalcomponent_get_dtstart(event);
    if (dtstart == nullptr || icaltime_is_null_time(start)) return item;
    start.zone = convertingZone(start.zone, zones);
    if (!icaltime_is_utc(start) && start.zone == nullptr && !start.is_date)
        start.zone = zoneOf(dtstart, event, zones);
    item.start = propertyTime(dtstart, event, zones);
    if (!isCalendarTime(start)) return item;  // no moment to start at: skipped, and told
    if (icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY) != nullptr ||
        icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY) != nullptr) {
        icaltimetype end = icalcomponent_get_dtend(event);
        end.zone = convertingZone(end.zone, zones);
        if (!icaltime_is_null_time(end)) {
            icalproperty* dtend = icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY);
            item.end = eventTimeOf(end, dtend != nullptr ? dtend : dtstart, start.zone);
        }
    }
    if (icalproperty* id = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY)) {
        item.recurrenceId = propertyTime(id, event, zones);
        return item;
    }
    icalproperty* rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
    const std::vector<EventTime> rdates = timesOf(event, ICAL_RDATE_PROPERTY, start, item, zones);
    item.recurring = rule != nullptr || !rdates.empty();
    if (!item.recurring) return item;
    if (rule != nullptr)
        expandRule(rule, start, item, first, last);
    else
        item.occurrenceStarts.push_back(*item.start);
    item.occurrenceStarts.insert(item.occurrenceStarts.end(), rdates.begin(), rdates.end());
    item.exceptions = timesOf(event, ICAL_EXDATE_PROPERTY, start, item, zones);
    return item;
}

// The zone's name in the zone database: TZ ("Europe/Helsinki", ":Europe/Helsinki",
// or a path into the database), else what /etc/localtime links to, else
// /etc/timezone. An empty TZ is UTC, as the C library reads it.
std::string systemZoneName() {
    std::string name;
    if (const char* tz = std::getenv("TZ"); tz != nullptr) {
        name = *tz != '\0' ? tz : "UTC";
        if (name.front() == ':') name.erase(0, 1);
    } else {
        char link[PATH_MAX];
        const ssize_t n = ::readlink("/etc/localtime", link, sizeof link - 1);
        if (n > 0) {
            name.assign(link, static_cast<size_t>(n));
        } else if (std::FILE* f = std::fopen("/etc/timezone", "r")) {
            char line[256];
            if (std::fgets(line, sizeof line, f) != nullptr) name = line;
            std::fclose(f);
            while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
        }
    }
    if (const size_t at = name.find("zoneinfo/"); at != std::string::npos) name.erase(0, at + 9);
    return name;
}

// The system's zone as libical knows it (from the zone database), with its
// name; none when the system's zone has no name there (a POSIX TZ rule): the
// times are then written floating, which every client reads on its own clock.
struct SystemZone {
    std::string name;
    icaltimezone* zone = nullptr;
};

SystemZone systemZone() {
    SystemZone z;
    z.name = systemZoneName();
    if (!z.name.empty() && z.name.find("..") == std::string::npos)
        z.zone = icaltimezone_get_builtin_timezone(z.name.c_str());
    return z;
}

// The zone's VTIMEZONE, named as the zone database names it (libical's own
// name has a prefix of its own that other clients do not know).
icalcomponent* vtimezoneOf(const SystemZone& z) {
    if (z.zone == icaltimezone_get_utc_timezone()) return nullptr;  // times in UTC need none
    icalcomponent* own = icaltimezone_get_component(z.zone);
    if (own == nullptr) return nullptr;
    icalcomponent* vtimezone = icalcomponent_new_clone(own);
    if (icalproperty* tzid = icalcomponent_get_first_property(vtimezone, ICAL_TZID_PROPERTY))
        icalproperty_set_tzid(tzid, z.name.c_str());
    return vtimezone;
}

// A TEXT value as libical's writer gives it: backslash, comma and semicolon
// escaped, a newline as \n, CR, backspace and form feed left out, and the
// value ended at a NUL (libical takes C strings). The text is written here
// rather than through a libical tree, which cost most of an export.
void appendText(std::string& line, std::string_view value) {
    value = value.substr(0, value.find('\0'));
    size_t plain = 0;  // the start of the bytes not yet appended, written as they are
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c != '\n' && c != '\r' && c != '\b' && c != '\f' && c != ',' && c != ';' && c != '\\')
            continue;
        line.append(value.substr(plain, i - plain));
        plain = i + 1;
        if (c == '\n') {
            line += "\\n";
        } else if (c == ',' || c == ';' || c == '\\') {
            line += '\\';
            line += c;
        }
    }
    line.append(value.substr(plain));
}

// DTSTAMP in UTC; a stamp libical cannot write (past the year 3000) as none,
// which is written as 1970.
void appendStamp(std::string& line, int64_t stamp) {
    const auto seconds = static_cast<time_t>(stamp);
    std::tm t{};
    if (gmtime_r(&seconds, &t) == nullptr || t.tm_year + 1900 < 0 || t.tm_year + 1900 > 3000) {
        appendStamp(line, 0);
        return;
    }
    appendBasicDate(line, {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday});
    line += 'T';
    appendTwoDigits(line, t.tm_hour);
    appendTwoDigits(line, t.tm_min);
    appendTwoDigits(line, t.tm_sec);
    line += 'Z';
}

// A start or end on the system zone's wall clock: with its TZID, in UTC for
// the clock of UTC, floating where the zone has no name.
void appendLocalTime(std::string& line, std::string_view name, CivilDay day, int minute,
                     const SystemZone& z) {
    line += name;
    const bool utc = z.zone == icaltimezone_get_utc_timezone();
    if (z.zone != nullptr && !utc) {
        line += ";TZID=";
        const bool quoted = z.name.find_first_of(";:,") != std::string::npos;
        if (quoted) line += '"';
        line += z.name;
        if (quoted) line += '"';
    }
    line += ':';
    appendBasicDate(line, day);
    line += 'T';
    appendTwoDigits(line, minute / 60);
    appendTwoDigits(line, minute % 60);
    line += utc ? "00Z" : "00";
}

// An alarm's TRIGGER: the minutes before the start as libical writes a
// duration, in whole weeks where it is a number of them, else in days,
// hours, minutes.
void appendTrigger(std::string& line, int minutes) {
    int seconds = -minutes * 60;
    if (seconds == 0) {
        line += "PT0S";
        return;
    }
    if (seconds < 0) {
        line += '-';
        seconds = -seconds;
    }
    line += 'P';
    constexpr int Week = 7 * 24 * 3600;
    if (seconds % Week == 0) {
        line += std::to_string(seconds / Week) + "W";
        return;
    }
    const int parts[] = {seconds / 86400, seconds % 86400 / 3600, seconds % 3600 / 60,
                         seconds % 60};
    if (parts[0] != 0) line += std::to_string(parts[0]) + "D";
    if (parts[1] == 0 && parts[2] == 0 && parts[3] == 0) return;
    line += 'T';
    const char units[] = {'H', 'M', 'S'};
    for (int i = 0; i < 3; ++i)
        if (parts[i + 1] != 0) line += std::to_string(parts[i + 1]) + units[i];
}

// Writes "NAME:" and the text value, folded, and starts the next line.
void textLine(std::string& out, std::string& line, std::string_view name, std::string_view value) {
    line.assign(name);
    line += ':';
    appendText(line, value);
    appendFolded(out, line);
}

void appendEvent(std::string& out, std::string& line, const CalendarEvent& e,
                 const SystemZone& zone) {
    out += "BEGIN:VEVENT\r\n";
    textLine(out, line, "UID", e.uid);
    line = "DTSTAMP:";
    appendStamp(line, e.stamp);
    appendFolded(out, line);
    if (e.startMinute) {
        line.clear();
        appendLocalTime(line, "DTSTART", e.day, *e.startMinute, zone);
        appendFolded(out, line);
        // An end at or before the start is on the next day: "22:00-01:00" runs past midnight.
        if (e.endMinute) {
            line.clear();
            appendLocalTime(line, "DTEND", *e.endMinute > *e.startMinute ? e.day : nextDay(e.day),
                            *e.endMinute, zone);
            appendFolded(out, line);
        }
    } else {
        out += "DTSTART;VALUE=DATE:";
        appendBasicDate(out, e.day);
        out += "\r\nDTEND;VALUE=DATE:";
        appendBasicDate(out, nextDay(e.day));
        out += "\r\n";
    }
    textLine(out, line, "SUMMARY", e.summary);
    if (!e.location.empty()) textLine(out, line, "LOCATION", e.location);
    if (!e.description.empty()) textLine(out, line, "DESCRIPTION", e.description);
    if (!e.startMinute) out += "TRANSP:TRANSPARENT\r\n";
    if (e.noteLine)
        out += std::string(NoteLineProperty) + ":" + std::to_string(*e.noteLine) + "\r\n";
    if (e.startMinute && e.alarmBefore) {
        out += "BEGIN:VALARM\r\nACTION:DISPLAY\r\n";
        line = "TRIGGER:";
        appendTrigger(line, *e.alarmBefore);
        appendFolded(out, line);
        textLine(out, line, "DESCRIPTION", e.summary);
        out += "END:VALARM\r\n";
    }
    out += "END:VEVENT\r\n";
}

}  // namespace

std::vector<icalcomponent*> calendarsOf(icalcomponent* root) {
    if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) return {root};
    std::vector<icalcomponent*> calendars;
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT))
        calendars.push_back(c);
    return calendars;
}

std::vector<icalcomponent*> eventsOf(const std::vector<icalcomponent*>& calendars) {
    std::vector<icalcomponent*> events;
    for (icalcomponent* cal : calendars)
        for (icalcomponent* e = icalcomponent_get_first_component(cal, ICAL_VEVENT_COMPONENT); e;
             e = icalcomponent_get_next_component(cal, ICAL_VEVENT_COMPONENT))
            events.push_back(e);
    return events;
}

namespace {

// parse, each item given to `take` as it is read (result.items stays empty).
void parseEach(std::string_view text, CivilDay first, CivilDay last, ParseResult& result,
               const std::function<void(CalendarItem&&)>& take) {
    icalerror_set_errors_are_fatal(0);
    // Each property libical cannot read makes its component not valid, so
    // that one bad line leaves out its event, not the calendar. The events
    // are left apart: each is parsed by libical once, checked by that parse,
    // read into its item and freed, so that what a large calendar takes is
    // its text and the items, not a tree of the whole.
    std::string buffer;
    IcsOutline outline = outlineIcsEventsApart(
        text, [&](const std::string& line) { return propertyReadable(line, buffer); });
    result.errorLine = outline.errorLine;
    result.error = std::move(outline.error);
    if (!result.ok()) return;
    std::vector<ReadNotice> zoneNotices;
    Zones zones = zonesReplaced(outline.replacedZones, zoneNotices);
    // The calendars with their own properties and time zones, the events to
    // be put in one at a time.
    Component root(icalparser_parse_string(foldedText(outline.lines).c_str()));
    outline.lines.clear();
    if (!root) {
        result.errorLine = 1;
        result.error = "libical cannot read the text";
        return;
    }
    const std::vector<icalcomponent*> calendars = calendarsOf(root.get());
    shareZones(calendars, zones);
    std::vector<ReadNotice> startNotices;
    std::string eventText;
    for (const IcsEvent& e : outline.events) {
        const std::vector<ContentLine> lines = linesOf(e);
        const size_t properties = foldedEvent(lines, eventText);
        Component event(icalparser_parse_string(eventText.c_str()));
        if (const ContentLine* bad = unreadableLine(lines, event.get(), properties, buffer)) {
            leaveOutUnreadable(outline, e, *bad);
            continue;
        }
        if (leaveOutInInvalidZone(outline, e) || !event || e.calendar >= calendars.size()) continue;
        icalcomponent* calendar = calendars[e.calendar];
        icalcomponent_add_component(calendar, event.get());
        take(itemOf(event.get(), e.line, zones, first, last));
        const icaltimetype start = icalcomponent_get_dtstart(event.get());
        if (!icaltime_is_null_time(start) && !isCalendarTime(start))
            startNotices.push_back({e.line, "DTSTART " + timeText(start) +
                                                " names no day or time of the calendar: skipped"});
        icalcomponent_remove_component(calendar, event.get());
    }
    sortByLine(outline);
    result.skipped = std::move(outline.skipped);
    result.notices = std::move(outline.notices);
    result.notValid = std::move(outline.notValid);
    result.notices.insert(result.notices.end(), zoneNotices.begin(), zoneNotices.end());
    result.notices.insert(result.notices.end(), startNotices.begin(), startNotices.end());
}

// What of one item lands in the window, its day entries and notices.
struct Placed {
    std::vector<CalendarEvent> events;
    std::vector<ReadNotice> notices;
};

void place(const CalendarItem& item, const WindowSelection& selection, Placed& into,
           SkipCounts& skipped) {
    for (const Occurrence& o : selection.occurrences) {
        std::vector<CalendarEvent> more = dayEntries(item, o);
        into.events.insert(into.events.end(), std::make_move_iterator(more.begin()),
                           std::make_move_iterator(more.end()));
    }
    into.notices.insert(into.notices.end(), selection.notices.begin(), selection.notices.end());
    for (const auto& [reason, count] : selection.skipped) skipped[reason] += count;
}

}  // namespace

ParseResult parse(std::string_view text, CivilDay first, CivilDay last) {
    ParseResult result;
    parseEach(text, first, last, result,
              [&](CalendarItem&& item) { result.items.push_back(std::move(item)); });
    return result;
}

ReadResult read(std::string_view text, CivilDay first, CivilDay last) {
    ParseResult parsed = parse(text, first, last);
    ReadResult result;
    result.errorLine = parsed.errorLine;
    result.error = std::move(parsed.error);
    if (!result.ok()) return result;
    result.items = std::move(parsed.items);
    result.selection = occurrencesInWindow(result.items, first, last);
    result.events = dayEntries(result.items, result.selection);
    result.skipped = std::move(parsed.skipped);
    for (const auto& [reason, count] : result.selection.skipped) result.skipped[reason] += count;
    result.notices = std::move(parsed.notices);
    result.notValid = std::move(parsed.notValid);
    result.notices.insert(result.notices.end(), result.selection.notices.begin(),
                          result.selection.notices.end());
    return result;
}

ReadResult readEntries(std::string_view text, CivilDay first, CivilDay last) {
    // A series waits for the end of the file, where every override of its
    // UID is known; the others are placed as they are read and freed. The
    // entries are kept in pieces, a series' its own, so that they stand in
    // the file's order.
    ParseResult parsed;
    SkipCounts skipped;
    std::vector<Placed> pieces(1);
    std::vector<size_t> seriesPieces;
    std::vector<CalendarItem> series;
    std::vector<CalendarItem> overriding;  // UIDs and RECURRENCE-IDs
    parseEach(text, first, last, parsed, [&](CalendarItem&& item) {
        if (item.recurrenceId) {
            CalendarItem id;
            id.uid = item.uid;
            id.recurrenceId = item.recurrenceId;
            overriding.push_back(std::move(id));
        }
        if (!item.recurring)
            return place(item, occurrencesInWindow(item, first, last), pieces.back(), skipped);
        seriesPieces.push_back(pieces.size());
        series.push_back(std::move(item));
        pieces.resize(pieces.size() + 2);
    });
    ReadResult result;
    result.errorLine = parsed.errorLine;
    result.error = std::move(parsed.error);
    if (!result.ok()) return result;
    const std::vector<WindowSelection> selections =
        occurrencesOfEach(series, overriding, first, last);
    for (size_t i = 0; i < series.size(); ++i)
        place(series[i], selections[i], pieces[seriesPieces[i]], skipped);
    result.skipped = std::move(parsed.skipped);
    for (const auto& [reason, count] : skipped) result.skipped[reason] += count;
    result.notices = std::move(parsed.notices);
    result.notValid = std::move(parsed.notValid);
    if (pieces.size() == 1) {
        result.events = std::move(pieces.front().events);
    } else {
        size_t total = 0;
        for (const Placed& p : pieces) total += p.events.size();
        result.events.reserve(total);
        for (Placed& p : pieces) {
            result.events.insert(result.events.end(), std::make_move_iterator(p.events.begin()),
                                 std::make_move_iterator(p.events.end()));
            p.events = {};
        }
    }
    for (const Placed& p : pieces)
        result.notices.insert(result.notices.end(), p.notices.begin(), p.notices.end());
    return result;
}

std::string write(const std::vector<CalendarEvent>& events) {
    std::string out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    std::string line;
    textLine(out, line, "PRODID", NotesProdId);
    const bool timed = std::any_of(events.begin(), events.end(), [](const CalendarEvent& e) {
        return e.startMinute.has_value();
    });
    // The zone is looked up (and libical's zone data read) only for timed events.
    const SystemZone zone = timed ? systemZone() : SystemZone{};
    if (zone.zone != nullptr)
        if (Component vtimezone{vtimezoneOf(zone)}) {
            icalerror_set_errors_are_fatal(0);
            char* text = icalcomponent_as_ical_string_r(vtimezone.get());
            out += refolded(text != nullptr ? text : "");
            free(text);
        }
    out.reserve(out.size() + events.size() * 256);
    for (const CalendarEvent& e : events) appendEvent(out, line, e, zone);
    out += "END:VCALENDAR\r\n";
    return out;
}

}  // namespace ical

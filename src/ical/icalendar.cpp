// The iCalendar codec. Reading first checks the text line by line (so a fault
// is reported with its line, which libical's own parser does not give), then
// lets libical parse it and expands recurring events over the days asked for.

#include "ical/icalendar.h"

#include <libical/ical.h>

#include <ctime>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "exchange/contentlines.h"

namespace ical {

namespace {

struct ComponentDeleter {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

// The content lines of the text, empty lines dropped.
std::vector<ContentLine> contentLines(std::string_view text) {
    std::vector<ContentLine> lines;
    ContentLineReader reader(text);
    ContentLine line;
    while (reader.next(line))
        if (!line.text.empty()) lines.push_back(line);
    return lines;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// "BEGIN" or "END" with the component's name, when the line is one of those.
bool componentBoundary(const std::string& line, std::string& keyword, std::string& name) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    keyword = upper(line.substr(0, colon));
    if (keyword != "BEGIN" && keyword != "END") return false;
    name = upper(line.substr(colon + 1));
    return true;
}

bool propertyReadable(const std::string& line) {
    icalproperty* p = icalproperty_new_from_string(line.c_str());
    if (p == nullptr) return false;
    icalproperty_free(p);
    return true;
}

// The line-by-line check: components nest, every other line is a property
// libical can read, and the text is one or more VCALENDARs.
bool checkLines(std::string_view text, ReadResult& result) {
    const std::vector<ContentLine> lines = contentLines(text);
    std::vector<std::pair<std::string, int>> open;  // component names and their BEGIN lines
    auto fail = [&](int line, std::string why) {
        result.errorLine = line;
        result.error = std::move(why);
        return false;
    };
    if (lines.empty()) return fail(1, "no VCALENDAR in the text");
    for (const ContentLine& line : lines) {
        std::string keyword, name;
        if (componentBoundary(line.text, keyword, name)) {
            if (keyword == "BEGIN") {
                if (open.empty() && name != "VCALENDAR")
                    return fail(line.line, "BEGIN:" + name + " outside a VCALENDAR");
                open.emplace_back(name, line.line);
            } else {
                if (open.empty() || open.back().first != name)
                    return fail(line.line, "END:" + name + " without its BEGIN");
                open.pop_back();
            }
            continue;
        }
        if (open.empty()) return fail(line.line, "text outside a VCALENDAR");
        if (!propertyReadable(line.text))
            return fail(line.line, "not an iCalendar property: " + line.text.substr(0, 40));
    }
    if (!open.empty())
        return fail(open.back().second, "BEGIN:" + open.back().first + " is never ended");
    return true;
}

// A start as a local day and, for a timed one, local minutes.
struct LocalStart {
    CivilDay day;
    std::optional<int> minute;
};

LocalStart localStart(icaltimetype t) {
    if (t.is_date) return {{t.year, t.month, t.day}, std::nullopt};
    if (t.zone == nullptr) return {{t.year, t.month, t.day}, t.hour * 60 + t.minute};  // floating
    const time_t utc = icaltime_as_timet_with_zone(t, t.zone);
    std::tm local{};
    localtime_r(&utc, &local);
    return {{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday},
            local.tm_hour * 60 + local.tm_min};
}

// Two starts name the same occurrence.
bool sameStart(icaltimetype a, icaltimetype b) {
    if (a.is_date || b.is_date) return a.year == b.year && a.month == b.month && a.day == b.day;
    if (a.zone != b.zone && a.zone != nullptr && b.zone != nullptr)
        return icaltime_as_timet_with_zone(a, a.zone) == icaltime_as_timet_with_zone(b, b.zone);
    return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second) ==
           std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second);
}

std::string textOf(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

// More occurrences than any rule over three years needs is a rule that would
// keep the reader busy for no use (FREQ=SECONDLY): the rest is not looked at.
constexpr int MaxOccurrences = 100000;

struct Window {
    CivilDay first;
    CivilDay last;
};

// The starts of the event: DTSTART, or every occurrence of its RRULE and
// RDATEs up to the window's end, without its EXDATEs.
std::vector<icaltimetype> occurrences(icalcomponent* event, icaltimetype start,
                                      const Window& window) {
    std::vector<icaltimetype> starts;
    icalproperty* rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
    icalrecur_iterator* it =
        rule != nullptr ? icalrecur_iterator_new(icalproperty_get_rrule(rule), start) : nullptr;
    if (it != nullptr) {
        for (int n = 0; n < MaxOccurrences; ++n) {
            icaltimetype t = icalrecur_iterator_next(it);
            if (icaltime_is_null_time(t)) break;
            t.zone = start.zone;
            t.is_date = start.is_date;
            if (localStart(t).day > window.last) break;
            starts.push_back(t);
        }
        icalrecur_iterator_free(it);
    } else {
        starts.push_back(start);
    }
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY)) {
        icaltimetype t = icalproperty_get_rdate(p).time;
        if (icaltime_is_null_time(t)) continue;
        if (!icaltime_is_utc(t)) t.zone = start.zone;
        starts.push_back(t);
    }
    std::vector<icaltimetype> kept;
    for (const icaltimetype& t : starts) {
        bool excluded = false;
        for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY)) {
            icaltimetype x = icalproperty_get_exdate(p);
            if (!icaltime_is_utc(x)) x.zone = start.zone;
            excluded = excluded || sameStart(t, x);
        }
        if (!excluded) kept.push_back(t);
    }
    return kept;
}

bool isRecurring(icalcomponent* event) {
    return icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY) != nullptr ||
           icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY) != nullptr;
}

// The occurrences other VEVENTs of the same UID replace (RECURRENCE-ID).
using Overrides = std::vector<std::pair<std::string, icaltimetype>>;

bool overridden(const Overrides& overrides, const std::string& uid, icaltimetype t) {
    for (const auto& [id, when] : overrides)
        if (id == uid && sameStart(when, t)) return true;
    return false;
}

void readEvent(icalcomponent* event, const Window& window, const Overrides& overrides,
               ReadResult& result) {
    const icaltimetype start = icalcomponent_get_dtstart(event);
    if (icaltime_is_null_time(start)) {
        ++result.skipped["no start"];
        return;
    }
    if (icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED) {
        ++result.skipped["cancelled"];
        return;
    }
    CalendarEvent e;
    e.uid = textOf(icalcomponent_get_uid(event));
    e.summary = textOf(icalcomponent_get_summary(event));
    e.location = textOf(icalcomponent_get_location(event));
    e.description = textOf(icalcomponent_get_description(event));
    const icaltimetype stamp = icalcomponent_get_dtstamp(event);
    if (!icaltime_is_null_time(stamp))
        e.stamp = icaltime_as_timet_with_zone(stamp, icaltimezone_get_utc_timezone());

    const bool recurring = isRecurring(event) && icalcomponent_get_first_property(
                                                     event, ICAL_RECURRENCEID_PROPERTY) == nullptr;
    const std::vector<icaltimetype> starts =
        recurring ? occurrences(event, start, window) : std::vector<icaltimetype>{start};
    bool any = false;
    for (const icaltimetype& t : starts) {
        const LocalStart local = localStart(t);
        if (recurring && (local.day < window.first || local.day > window.last)) continue;
        if (recurring && overridden(overrides, e.uid, t)) continue;
        e.day = local.day;
        e.startMinute = local.minute;
        result.events.push_back(e);
        any = true;
    }
    if (!any) {  // a recurring event with nothing in the window is one event outside it
        const LocalStart local = localStart(start);
        e.day = local.day;
        e.startMinute = local.minute;
        result.events.push_back(e);
    }
}

// The VCALENDARs of a parse: the root itself, or the children of the XROOT
// libical makes for several.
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

Overrides overridesOf(const std::vector<icalcomponent*>& events) {
    Overrides overrides;
    for (icalcomponent* e : events) {
        if (icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY) == nullptr) continue;
        icaltimetype id = icalcomponent_get_recurrenceid(e);
        if (!icaltime_is_utc(id)) id.zone = icalcomponent_get_dtstart(e).zone;
        overrides.emplace_back(textOf(icalcomponent_get_uid(e)), id);
    }
    return overrides;
}

icaltimetype dateValue(CivilDay d) {
    icaltimetype t = icaltime_null_date();
    t.year = d.year;
    t.month = d.month;
    t.day = d.day;
    t.is_date = 1;
    return t;
}

icalcomponent* eventComponent(const CalendarEvent& e) {
    icalcomponent* event = icalcomponent_new_vevent();
    icalcomponent_add_property(event, icalproperty_new_uid(e.uid.c_str()));
    icalcomponent_add_property(
        event, icalproperty_new_dtstamp(icaltime_from_timet_with_zone(
                   static_cast<time_t>(e.stamp), 0, icaltimezone_get_utc_timezone())));
    if (e.startMinute) {
        icaltimetype t = icaltime_null_time();
        t.year = e.day.year;
        t.month = e.day.month;
        t.day = e.day.day;
        t.hour = *e.startMinute / 60;
        t.minute = *e.startMinute % 60;
        icalcomponent_add_property(event, icalproperty_new_dtstart(t));
    } else {
        icalproperty* start = icalproperty_new_dtstart(dateValue(e.day));
        icalproperty_add_parameter(start, icalparameter_new_value(ICAL_VALUE_DATE));
        icalcomponent_add_property(event, start);
        icalproperty* end = icalproperty_new_dtend(dateValue(nextDay(e.day)));
        icalproperty_add_parameter(end, icalparameter_new_value(ICAL_VALUE_DATE));
        icalcomponent_add_property(event, end);
    }
    icalcomponent_add_property(event, icalproperty_new_summary(e.summary.c_str()));
    if (!e.location.empty())
        icalcomponent_add_property(event, icalproperty_new_location(e.location.c_str()));
    if (!e.description.empty())
        icalcomponent_add_property(event, icalproperty_new_description(e.description.c_str()));
    if (!e.startMinute)
        icalcomponent_add_property(event, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
    return event;
}

}  // namespace

ReadResult read(std::string_view text, CivilDay first, CivilDay last) {
    icalerror_set_errors_are_fatal(0);
    ReadResult result;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (!checkLines(text, result)) return result;
    const std::string copy(text);
    Component root(icalparser_parse_string(copy.c_str()));
    if (!root) {
        result.errorLine = 1;
        result.error = "libical cannot read the text";
        return result;
    }
    const std::vector<icalcomponent*> events = eventsOf(calendarsOf(root.get()));
    const Overrides overrides = overridesOf(events);
    for (icalcomponent* event : events) readEvent(event, {first, last}, overrides, result);
    return result;
}

std::string write(const std::vector<CalendarEvent>& events) {
    icalerror_set_errors_are_fatal(0);
    Component calendar(icalcomponent_new_vcalendar());
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(),
                               icalproperty_new_prodid("-//Dayvane//dayvane-data//EN"));
    for (const CalendarEvent& e : events)
        icalcomponent_add_component(calendar.get(), eventComponent(e));
    char* text = icalcomponent_as_ical_string_r(calendar.get());
    std::string out(text != nullptr ? text : "");
    free(text);
    return out;
}

}  // namespace ical

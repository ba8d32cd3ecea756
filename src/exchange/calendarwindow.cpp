// What of a calendar lands in the window: the rule both codecs share, so that
// the desktop and the web page import a file alike.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <set>

#include "exchange/calendarevent.h"

namespace {

constexpr int64_t SecondsPerDay = 86400;

int64_t daysSinceEpoch(CivilDay d) {
    using namespace std::chrono;
    const sys_days days{year{d.year} / month{static_cast<unsigned>(d.month)} /
                        day{static_cast<unsigned>(d.day)}};
    return days.time_since_epoch().count();
}

CivilDay civilDayOf(int64_t days) {
    using namespace std::chrono;
    const year_month_day ymd{sys_days{std::chrono::days{days}}};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

// The time on its own clock as seconds since 1970 of that clock.
int64_t wallSeconds(const EventTime& t) {
    return daysSinceEpoch(t.day) * SecondsPerDay + t.seconds.value_or(0);
}

// The time moved on by wall-clock seconds, and its instant by instantSeconds.
EventTime movedOn(const EventTime& t, int64_t wall, std::optional<int64_t> instantSeconds) {
    EventTime out = t;
    const int64_t at = wallSeconds(t) + wall;
    const int64_t days =
        at >= 0 ? at / SecondsPerDay : -((-at + SecondsPerDay - 1) / SecondsPerDay);
    out.day = civilDayOf(days);
    if (t.seconds) out.seconds = static_cast<int>(at - days * SecondsPerDay);
    if (t.instant && instantSeconds) out.instant = *t.instant + *instantSeconds;
    return out;
}

LocalTime localOf(const EventTime& t) {
    if (t.isDate()) return {t.day, std::nullopt};
    if (!t.instant) return {t.day, *t.seconds / 60};  // floating: as the local clock reads it
    const auto utc = static_cast<time_t>(*t.instant);
    std::tm local{};
    localtime_r(&utc, &local);
    return {{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday},
            local.tm_hour * 60 + local.tm_min};
}

// The times of a list as an EXDATE matches them: a date names every time of
// its day, a time in a zone its instant, a floating one its clock reading.
class TimeSet {
public:
    explicit TimeSet(const std::vector<EventTime>& times) {
        for (const EventTime& t : times) add(t);
    }
    void add(const EventTime& t) {
        if (t.isDate())
            dates_.insert(daysSinceEpoch(t.day));
        else if (t.instant)
            instants_.insert(*t.instant);
        else
            clocks_.insert(wallSeconds(t));
        days_.insert(daysSinceEpoch(t.day));
    }
    bool holds(const EventTime& t) const {
        if (t.isDate()) return days_.contains(daysSinceEpoch(t.day));
        if (dates_.contains(daysSinceEpoch(t.day))) return true;
        return t.instant ? instants_.contains(*t.instant) : clocks_.contains(wallSeconds(t));
    }

private:
    std::set<int64_t> dates_, instants_, clocks_, days_;
};

// How long an item lasts: on the wall clock and, between instants, in time.
struct Length {
    int64_t wall = 0;
    std::optional<int64_t> instant;
};

// A time that names no moment of the calendar: a month 13, a 31 June, an hour
// 61 (libical reads 20261203T610000 as written, and the page's codec may too).
bool isCalendarTime(const EventTime& t) {
    return isCalendarDay(t.day) && (!t.seconds || (*t.seconds >= 0 && *t.seconds < 24 * 3600));
}

Length lengthOf(const CalendarItem& item) {
    if (!item.end || !isCalendarTime(*item.end)) return {};
    Length length{std::max<int64_t>(0, wallSeconds(*item.end) - wallSeconds(*item.start)), {}};
    if (item.start->instant && item.end->instant)
        length.instant = std::max<int64_t>(0, *item.end->instant - *item.start->instant);
    return length;
}

// The local day an occurrence ends on: its end is exclusive, so an all-day
// event ending on a day and a timed one ending at midnight leave that day out.
CivilDay lastDayOf(const Occurrence& o) {
    CivilDay last = o.localEnd.day;
    const bool endsAtMidnight = !o.localEnd.minute || *o.localEnd.minute == 0;
    if (endsAtMidnight && o.localStart != o.localEnd && last > o.localStart.day)
        last = civilDayOf(daysSinceEpoch(last) - 1);
    return std::max(last, o.localStart.day);
}

Occurrence occurrenceAt(const EventTime& start, const Length& length) {
    Occurrence o;
    o.start = start;
    o.end = movedOn(start, length.wall, length.instant ? length.instant : length.wall);
    o.localStart = localOf(o.start);
    o.localEnd = localOf(o.end);
    return o;
}

// The days of the occurrence within the window; false when it has none.
bool placeInWindow(Occurrence& o, CivilDay first, CivilDay last) {
    const int64_t from = std::max(daysSinceEpoch(o.localStart.day), daysSinceEpoch(first));
    const int64_t to = std::min(daysSinceEpoch(lastDayOf(o)), daysSinceEpoch(last));
    for (int64_t d = from; d <= to; ++d) o.days.push_back(civilDayOf(d));
    return !o.days.empty();
}

using Overrides = std::map<std::string, TimeSet>;

// The occurrences of a series the overrides of its UID replace.
Overrides overridesOf(const std::vector<CalendarItem>& items) {
    Overrides overrides;
    for (const CalendarItem& item : items)
        if (item.recurrenceId)
            overrides.try_emplace(item.uid, std::vector<EventTime>{})
                .first->second.add(*item.recurrenceId);
    return overrides;
}

std::vector<EventTime> seriesStarts(const CalendarItem& item, const Overrides& overrides) {
    const auto replaced = overrides.find(item.uid);
    const TimeSet exceptions(item.exceptions);
    TimeSet seen({});
    std::vector<EventTime> starts;
    for (const EventTime& t : item.occurrenceStarts) {
        if (exceptions.holds(t) || seen.holds(t)) continue;
        if (replaced != overrides.end() && replaced->second.holds(t)) continue;
        seen.add(t);
        starts.push_back(t);
    }
    // In local time order, each start's local time worked out once.
    std::vector<std::pair<std::pair<CivilDay, int>, size_t>> order;
    order.reserve(starts.size());
    for (size_t i = 0; i < starts.size(); ++i) {
        const LocalTime local = localOf(starts[i]);
        order.push_back({{local.day, local.minute.value_or(-1)}, i});
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<EventTime> sorted;
    sorted.reserve(starts.size());
    for (const auto& [key, i] : order) sorted.push_back(std::move(starts[i]));
    starts = std::move(sorted);
    return starts;
}

void selectItem(size_t index, const CalendarItem& item, const Overrides& overrides, CivilDay first,
                CivilDay last, WindowSelection& out) {
    if (!item.start || !isCalendarTime(*item.start)) {
        ++out.skipped["no start"];
        return;
    }
    if (item.ruleNotFollowed) {
        out.notices.push_back({item.line,
                               "skipped: a rule of every second or minute (or a "
                               "counted one of every hour) on certain days"});
        ++out.skipped["rule not followed"];
        return;
    }
    if (item.cancelled) {
        ++out.skipped["cancelled"];
        return;
    }
    const Length length = lengthOf(item);
    const std::vector<EventTime> starts =
        item.recurring ? seriesStarts(item, overrides) : std::vector<EventTime>{*item.start};
    int taken = 0;
    for (const EventTime& start : starts) {
        Occurrence o = occurrenceAt(start, length);
        o.item = index;
        if (item.recurring) o.recurrenceId = start;
        if (item.recurrenceId) o.recurrenceId = item.recurrenceId;
        if (!placeInWindow(o, first, last)) continue;
        if (taken == MaxWindowOccurrences) {
            out.notices.push_back({item.line, "only the first " +
                                                  std::to_string(MaxWindowOccurrences) +
                                                  " occurrences in the window are taken"});
            ++out.skipped["too many occurrences"];
            break;
        }
        out.occurrences.push_back(std::move(o));
        ++taken;
    }
    if (item.expansionCut)
        out.notices.push_back({item.line, "the recurrence was followed for " +
                                              std::to_string(MaxExpansionSteps) +
                                              " occurrences only"});
    if (taken == 0) ++out.skipped["outside the window"];
}

int64_t periodSeconds(const std::string& frequency) {
    static const std::map<std::string, int64_t> periods = {
        {"SECONDLY", 1},
        {"MINUTELY", 60},
        {"HOURLY", 3600},
        {"DAILY", SecondsPerDay},
        {"WEEKLY", 7 * SecondsPerDay},
    };
    const auto it = periods.find(frequency);
    return it == periods.end() ? 0 : it->second;
}

}  // namespace

WindowSelection occurrencesInWindow(const std::vector<CalendarItem>& items, CivilDay first,
                                    CivilDay last) {
    WindowSelection out;
    const Overrides overrides = overridesOf(items);
    for (size_t i = 0; i < items.size(); ++i) selectItem(i, items[i], overrides, first, last, out);
    return out;
}

WindowSelection occurrencesInWindow(const CalendarItem& item, CivilDay first, CivilDay last) {
    WindowSelection out;
    selectItem(0, item, {}, first, last, out);
    return out;
}

std::vector<WindowSelection> occurrencesOfEach(const std::vector<CalendarItem>& items,
                                               const std::vector<CalendarItem>& overriding,
                                               CivilDay first, CivilDay last) {
    const Overrides overrides = overridesOf(overriding);
    std::vector<WindowSelection> out(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        selectItem(0, items[i], overrides, first, last, out[i]);
    return out;
}

ExpansionStart expansionStart(const RecurrenceRule& rule, const EventTime& start,
                              const std::optional<EventTime>& end, CivilDay first, CivilDay last) {
    ExpansionStart out{start, rule.count, std::nullopt, false, true};
    const bool subDaily =
        periodSeconds(rule.frequency) > 0 && periodSeconds(rule.frequency) < SecondsPerDay;
    if (rule.dayParts && subDaily && (rule.frequency != "HOURLY" || rule.count)) {
        out.followed = false;
        return out;
    }
    if (!rule.count) out.until = civilDayOf(daysSinceEpoch(last) + 2);
    const int64_t period = periodSeconds(rule.frequency) * std::max(1, rule.interval);
    if (period == 0 || (rule.count && rule.byParts)) return out;
    // Two days before the window's first day, less the item's length: a local
    // clock is at most a day off the item's, and an occurrence there is left
    // out by the window anyway (a start moved on that its BY parts would not
    // give included).
    const int64_t length = end ? std::max<int64_t>(0, wallSeconds(*end) - wallSeconds(start)) : 0;
    const int64_t target = (daysSinceEpoch(first) - 2) * SecondsPerDay - length;
    const int64_t from = wallSeconds(start);
    if (from >= target) return out;
    const int64_t steps = (target - from) / period;
    if (rule.count) {
        if (steps >= *rule.count) return {start, 0, std::nullopt, true, true};
        out.count = *rule.count - static_cast<int>(steps);
    }
    out.start = movedOn(start, steps * period, std::nullopt);
    out.start.instant.reset();
    return out;
}

std::vector<CalendarEvent> dayEntries(const CalendarItem& item, const Occurrence& occurrence) {
    std::vector<CalendarEvent> entries;
    entries.reserve(occurrence.days.size());
    for (const CivilDay day : occurrence.days) {
        CalendarEvent e;
        e.day = day;
        if (day == occurrence.localStart.day) {
            e.startMinute = occurrence.localStart.minute;
            if (e.startMinute && occurrence.localEnd != occurrence.localStart)
                e.endMinute = occurrence.localEnd.minute;
        }
        e.noteLine = item.noteLine;
        e.uid = item.uid;
        e.summary = item.summary;
        e.location = item.location;
        e.description = item.description;
        e.stamp = item.stamp;
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<CalendarEvent> dayEntries(const std::vector<CalendarItem>& items,
                                      const WindowSelection& selection) {
    std::vector<CalendarEvent> entries;
    for (const Occurrence& o : selection.occurrences) {
        std::vector<CalendarEvent> more = dayEntries(items[o.item], o);
        entries.insert(entries.end(), std::make_move_iterator(more.begin()),
                       std::make_move_iterator(more.end()));
    }
    return entries;
}

// When reminders are due.

#include "exchange/reminders.h"

#include <algorithm>
#include <ctime>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<int> appointmentMinute(std::string_view line) {
    if (line.size() < 5) return std::nullopt;
    // The sixth character decides: "09:305" and "09:30:15" are no appointments, "09:30-10:00" is
    // one at 09:30.
    if (line.size() > 5 && (isDigit(line[5]) || line[5] == ':')) return std::nullopt;
    return parseClockTime(line.substr(0, 5));
}

// Fills a broken-down local time and lets mktime turn it into seconds: minute 570 goes in as hour
// 9, minute 30.
int64_t localTimeOf(CivilDay day, int minute) {
    std::tm local{};
    local.tm_year = day.year - 1900;
    local.tm_mon = day.month - 1;
    local.tm_mday = day.day;
    local.tm_hour = minute / 60;
    local.tm_min = minute % 60;
    local.tm_isdst = -1;  // the zone's rules say whether summer time holds
    return static_cast<int64_t>(std::mktime(&local));
}

namespace {

std::tm localOf(int64_t time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

}  // namespace

CivilDay localDayOf(int64_t time) {
    const std::tm local = localOf(time);
    // Undoes the offsets localTimeOf applies: tm counts years from 1900 and months from 0.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

int localMinuteOf(int64_t time) {
    const std::tm local = localOf(time);
    return local.tm_hour * 60 + local.tm_min;
}

std::optional<Reminder> appointmentReminder(CivilDay day, std::string_view line, int before) {
    const std::optional<int> minute = appointmentMinute(line);
    if (!minute) return std::nullopt;
    Reminder r;
    // The whole line is in the key, so an edited line counts as a new reminder, while a changed
    // lead time alone does not.
    r.key = isoDate(day) + " " + std::string(line);
    const int64_t starts = localTimeOf(day, *minute);
    // Widened before the multiplication, so that a large lead cannot overflow an int; 15 minutes
    // give 900 seconds.
    r.due = starts - int64_t{before} * 60;
    // Still sent within the appointment's own minute: a wake-up a little late
    // (or --before 0) must not lose it.
    r.until = starts + 59;
    r.summary = "Dayvane " + isoDate(day) + " " + std::string(line.substr(0, 5));
    r.body = std::string(line);
    return r;
}

Reminder dayReminder(CivilDay day, std::string_view text) {
    Reminder r;
    r.key = isoDate(day) + " " + std::string(text);
    r.due = localTimeOf(day, 0);
    // Midnight is looked up through the calendar, not by adding 86400 seconds: a day on which the
    // clocks change may have 23 or 25 hours.
    r.until = localTimeOf(nextDay(day), 0);
    r.summary = "Dayvane " + isoDate(day);
    r.body = std::string(text);
    return r;
}

std::vector<Reminder> remindersDue(const std::vector<Reminder>& all,
                                   const std::set<std::string>& sent, int64_t now) {
    std::vector<Reminder> due;
    for (const Reminder& r : all)
        if (r.due <= now && now <= r.until && !sent.contains(r.key)) due.push_back(r);
    // Stable, so reminders due at the same second keep their order in the input.
    std::stable_sort(due.begin(), due.end(),
                     [](const Reminder& a, const Reminder& b) { return a.due < b.due; });
    return due;
}

// Takes strictly later times only, where remindersDue takes those up to now: one due at this very
// second is left to remindersDue and is not waited for.
std::optional<int64_t> nextDue(const std::vector<Reminder>& all, const std::set<std::string>& sent,
                               int64_t now) {
    std::optional<int64_t> next;
    for (const Reminder& r : all)
        if (r.due > now && !sent.contains(r.key) && (!next || r.due < *next)) next = r.due;
    return next;
}

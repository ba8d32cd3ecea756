#pragma once
// The reminders: a note line that starts with "HH:MM" is an appointment, and a
// reminder of it is due some minutes before; a birthday or anniversary is due
// from the start of its day. Each has a key by which the list of what was sent
// remembers it, so nothing is sent twice. Times are seconds since 1970 (UTC),
// turned from and into the local clock by the C library's time zone.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/calendarevent.h"

// The minute after midnight of an appointment line: "HH:MM" (00:00 … 23:59) at
// its start, followed by the end of the line or by a character other than a
// digit or ":". None for any other line.
std::optional<int> appointmentMinute(std::string_view line);

// The local time of a minute of a day, as seconds since 1970.
int64_t localTimeOf(CivilDay day, int minute);
// The local day and minute of a time.
CivilDay localDayOf(int64_t time);
int localMinuteOf(int64_t time);

struct Reminder {
    std::string key;      // "2026-12-20 10:00 Dentist": the day and what is sent
    int64_t due = 0;      // from when it is sent
    int64_t until = 0;    // from when it is past and is not sent any more
    std::string summary;  // "Dayvane 2026-12-20 10:00", "Dayvane 2026-12-20"
    std::string body;     // the note's line, or "Aino Virtanen: 41st birthday"
};

// The reminder of an appointment line of the day (UTF-8): due `before` minutes
// ahead of it, until the end of its minute. None for a line that is no appointment.
std::optional<Reminder> appointmentReminder(CivilDay day, std::string_view line, int before);
// The reminder of a birthday or anniversary line: due through the whole day.
Reminder dayReminder(CivilDay day, std::string_view text);

// The reminders due at `now` that were not sent yet, earliest first.
std::vector<Reminder> remindersDue(const std::vector<Reminder>& all,
                                   const std::set<std::string>& sent, int64_t now);
// When the next reminder not sent yet becomes due after `now`; none when none will.
std::optional<int64_t> nextDue(const std::vector<Reminder>& all, const std::set<std::string>& sent,
                               int64_t now);

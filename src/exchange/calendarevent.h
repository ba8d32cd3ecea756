#pragma once
// An event of a calendar as the exchange rules see it: what the iCalendar codec
// reads out of a file and what it writes into one. Plain data, no library types.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A day of the civil calendar.
struct CivilDay {
    int year = 0;   // e.g. 2026
    int month = 0;  // 1 … 12
    int day = 0;    // 1 … 31

    auto operator<=>(const CivilDay&) const = default;
};

struct CalendarEvent {
    CivilDay day;  // the local day it starts on (one occurrence of a recurring one)
    std::optional<int>
        startMinute;          // a timed event's local start, minutes after midnight; none: all day
    std::string uid;          // UID, empty when none
    std::string summary;      // UTF-8, one line
    std::string location;     // UTF-8
    std::string description;  // UTF-8, lines split by "\n"
    int64_t stamp = 0;        // DTSTAMP in seconds since 1970 UTC; 0 when none
};

// Why entries were left out, and how many for each reason.
using SkipCounts = std::map<std::string, int>;

// The day after.
CivilDay nextDay(CivilDay d);
// 0 = Sunday … 6 = Saturday.
int weekdayOf(CivilDay d);
int daysInMonth(int year, int month);
// "2026-12-24".
std::string isoDate(CivilDay d);
// "Thursday".
const char* englishWeekday(CivilDay d);

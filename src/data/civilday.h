#pragma once
// The civil calendar: a day, the days of a month, and the one way a day and a
// clock time are read from text and written back. Every reader of a date or a
// time (command lines, state files, UIDs, cards) goes through these, so that
// what counts as a day is the same everywhere.

#include <optional>
#include <string>
#include <string_view>

// A day of the civil calendar.
struct CivilDay {
    int year = 0;   // e.g. 2026
    int month = 0;  // 1 … 12
    int day = 0;    // 1 … 31

    auto operator<=>(const CivilDay&) const = default;
};

// The day after.
CivilDay nextDay(CivilDay d);
// 0 = Sunday … 6 = Saturday.
int weekdayOf(CivilDay d);
int daysInMonth(int year, int month);
// A day the calendar has: a month 1 to 12, a day within that month.
bool isCalendarDay(CivilDay d);

// How a date is written: "2026-12-24" or "20261224".
enum class DateForm { Extended, Basic };
// Exactly four digits of year, two of month and two of day (with the dashes
// in the extended form), naming a day the calendar has; none for anything
// else. Any year 0000 … 9999: a caller with a narrower range checks it.
std::optional<CivilDay> parseDate(std::string_view text, DateForm form = DateForm::Extended);
// "2026-12-24".
std::string isoDate(CivilDay d);
// "20261224".
std::string basicDate(CivilDay d);
void appendBasicDate(std::string& out, CivilDay d);
// A field of a date or a time as two digits at least ("%02d").
void appendTwoDigits(std::string& out, int value);
// "Thursday".
const char* englishWeekday(CivilDay d);

// "HH:MM", exactly two digits each, 00:00 … 23:59: the minutes after midnight.
std::optional<int> parseClockTime(std::string_view text);
// "09:05" for 545.
std::string clockTime(int minute);

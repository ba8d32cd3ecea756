// Day arithmetic of the civil calendar, by the standard library's calendar,
// and the one reader and writer of dates and clock times.

#include "data/civilday.h"

#include <chrono>
#include <cstdio>

namespace {

// Turns text into calendar days and minutes after midnight, and back, on top of the chrono
// calendar. Parsing checks the shape first, then reads digits at fixed positions, then tests the
// ranges, and gives an empty optional on failure. Dates are written through one shared padding
// helper, while clock times are formatted directly. Day steps and weekdays go through a serial day
// count, and no state is kept between calls.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number the digits at [at, at + n) make; -1 when one of them is no digit.
int digitsAt(std::string_view text, size_t at, size_t n) {
    int value = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (!isDigit(text[i])) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::chrono::sys_days toSysDays(CivilDay d) {
    using namespace std::chrono;
    return sys_days{year{d.year} / month{static_cast<unsigned>(d.month)} /
                    day{static_cast<unsigned>(d.day)}};
}

}  // namespace

CivilDay nextDay(CivilDay d) {
    using namespace std::chrono;
    // Adding to the day count carries over month and year ends: 2023-12-31 becomes 2024-01-01.
    const year_month_day next{toSysDays(d) + days{1}};
    return {static_cast<int>(next.year()), static_cast<int>(static_cast<unsigned>(next.month())),
            static_cast<int>(static_cast<unsigned>(next.day()))};
}

int weekdayOf(CivilDay d) {
    return static_cast<int>(std::chrono::weekday{toSysDays(d)}.c_encoding());
}

int daysInMonth(int year, int month) {
    const std::chrono::year_month_day_last end{std::chrono::year{year} /
                                               std::chrono::month{static_cast<unsigned>(month)} /
                                               std::chrono::last};
    return static_cast<int>(static_cast<unsigned>(end.day()));
}

bool isCalendarDay(CivilDay d) {
    // The month is tested before daysInMonth is called, since chrono gives no specified last day
    // for an invalid month.
    return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= daysInMonth(d.year, d.month);
}

std::optional<CivilDay> parseDate(std::string_view text, DateForm form) {
    const bool extended = form == DateForm::Extended;
    // The exact length is settled first, so the fixed positions read below all lie inside the
    // text.
    if (text.size() != (extended ? 10U : 8U)) return std::nullopt;
    if (extended && (text[4] != '-' || text[7] != '-')) return std::nullopt;
    const size_t monthAt = extended ? 5 : 4;
    const size_t dayAt = extended ? 8 : 6;
    const CivilDay d{digitsAt(text, 0, 4), digitsAt(text, monthAt, 2), digitsAt(text, dayAt, 2)};
    // A -1 from digitsAt in month or day fails isCalendarDay, but year -1 is a year chrono
    // accepts, so it needs its own test.
    if (d.year < 0 || !isCalendarDay(d)) return std::nullopt;
    return d;
}

namespace {

// value as "%0*d" would write it, without printf's cost: a date is written for
// every note and event an export or a sync writes.
void appendNumber(std::string& out, int value, int width) {
    if (value < 0) {
        char text[16];
        std::snprintf(text, sizeof text, "%0*d", width, value);
        out += text;
        return;
    }
    char digits[12];
    // Digits come out lowest first and are copied back in reverse. The do loop gives 0 one digit;
    // 7 at width 2 gets one zero in front, "07", and a value wider than the field is not cut.
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = n; i < width; ++i) out += '0';
    while (n > 0) out += digits[--n];
}

}  // namespace

std::string isoDate(CivilDay d) {
    std::string text;
    text.reserve(10);
    appendNumber(text, d.year, 4);
    text += '-';
    appendNumber(text, d.month, 2);
    text += '-';
    appendNumber(text, d.day, 2);
    return text;
}

void appendBasicDate(std::string& out, CivilDay d) {
    appendNumber(out, d.year, 4);
    appendNumber(out, d.month, 2);
    appendNumber(out, d.day, 2);
}

std::string basicDate(CivilDay d) {
    std::string text;
    text.reserve(8);
    appendBasicDate(text, d);
    return text;
}

void appendTwoDigits(std::string& out, int value) { appendNumber(out, value, 2); }

std::optional<int> parseClockTime(std::string_view text) {
    if (text.size() != 5 || text[2] != ':') return std::nullopt;
    const int hour = digitsAt(text, 0, 2);
    const int minute = digitsAt(text, 3, 2);
    if (hour < 0 || minute < 0 || hour > 23 || minute > 59) return std::nullopt;
    return hour * 60 + minute;
}

std::string clockTime(int minute) {
    char text[16];
    // The hour wraps at 24, so 1500 minutes gives 25 % 24 = 1, "01:00".
    std::snprintf(text, sizeof text, "%02d:%02d", minute / 60 % 24, minute % 60);
    return text;
}

const char* englishWeekday(CivilDay d) {
    static const char* const names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    // The table starts at Sunday to match weekdayOf's numbering.
    return names[weekdayOf(d)];
}

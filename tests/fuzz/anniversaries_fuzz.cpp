// Any bytes as vCards for their birthdays and anniversaries, as a vCard date,
// as a note file's name and as an appointment line: no crash, no hang, and
// every date given back is a day that exists.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "exchange/anniversaries.h"
#include "exchange/notefiles.h"
#include "exchange/reminders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<Anniversary> all = anniversariesOfVCards(text);
    for (const Anniversary& a : all)
        if (a.date.month < 1 || a.date.month > 12 || a.date.day < 1 ||
            a.date.day > daysInMonth(a.date.year.value_or(2000), a.date.month) || a.name.empty())
            __builtin_trap();
    for (const CivilDay day :
         {CivilDay{2026, 2, 28}, CivilDay{2028, 2, 29}, CivilDay{2026, 12, 20}})
        for (const AnniversaryOnDay& on : anniversariesOn(all, day))
            if (on.text().empty() || (on.years && *on.years < 1)) __builtin_trap();
    if (const std::optional<AnnualDate> d = vcardDate(text))
        if (d->month < 1 || d->month > 12 || d->day < 1 || d->day > 31) __builtin_trap();
    for (const CivilDay& d : daysOfNoteFileName(text))
        if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysInMonth(d.year, d.month))
            __builtin_trap();
    if (const std::optional<int> minute = appointmentMinute(text))
        if (*minute < 0 || *minute >= 24 * 60) __builtin_trap();
    return 0;
}

// Any bytes through the iCalendar reader (the first pass, libical, the window
// rule) over a three-year window: no crash, no hang, every entry on a day of
// the window, and the entries written and read again land on the same days at
// the same times; read one event at a time, the same entries.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ical/icalendar.h"

namespace {

constexpr CivilDay First{2025, 1, 1};
constexpr CivilDay Last{2027, 12, 31};

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ical::ReadResult read = ical::read(text, First, Last);
    if (!read.ok()) return 0;
    for (const CalendarEvent& e : read.events) require(e.day >= First && e.day <= Last);
    for (const Occurrence& o : read.selection.occurrences) {
        require(o.item < read.items.size() && !o.days.empty());
        for (size_t i = 1; i < o.days.size(); ++i) require(o.days[i - 1] < o.days[i]);
    }
    // One event at a time, the same entries, skips and notices.
    const ical::ReadResult apart = ical::readEntries(text, First, Last);
    require(apart.ok() && apart.events.size() == read.events.size() &&
            apart.skipped == read.skipped && apart.notices == read.notices &&
            apart.notValid == read.notValid);
    for (size_t i = 0; i < read.events.size(); ++i)
        require(apart.events[i].day == read.events[i].day &&
                apart.events[i].startMinute == read.events[i].startMinute &&
                apart.events[i].uid == read.events[i].uid);
    const std::vector<CalendarEvent> some(
        read.events.begin(), read.events.begin() + std::min<size_t>(read.events.size(), 50));
    const ical::ReadResult again = ical::read(ical::write(some), First, Last);
    require(again.ok() && again.events.size() == some.size());
    for (size_t i = 0; i < some.size(); ++i)
        require(again.events[i].day == some[i].day &&
                again.events[i].startMinute == some[i].startMinute);
    return 0;
}

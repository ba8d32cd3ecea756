// Any bytes through the iCalendar reader (the first pass, libical, the window
// rule) over a three-year window: no crash, no hang, every entry on a day of
// the window, and the entries written and read again land on the same days at
// the same times; read one event at a time, the same entries. The entries'
// texts, taken as a note's lines, make the organiser's own items (appointments
// among them), which written and read again give the same note.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/noteappointments.h"
#include "exchange/text.h"
#include "fuzzcheck.h"
#include "ical/icalendar.h"

namespace {

constexpr CivilDay First{2025, 1, 1};
constexpr CivilDay Last{2027, 12, 31};

// The entries' summaries and descriptions as a note's lines (as shownLines
// gives them: no trailing blanks, no trailing blank lines), at most 25.
std::vector<std::string> noteOf(const std::vector<CalendarEvent>& events, bool& plain) {
    std::vector<std::string> lines;
    const auto add = [&](std::string_view text) {
        size_t start = 0;
        while (start <= text.size() && lines.size() < 25) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            lines.emplace_back(trimEnd(text.substr(start, end - start)));
            start = end + 1;
        }
    };
    for (const CalendarEvent& e : events) {
        add(e.summary);
        add(e.description);
    }
    while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
    plain = true;
    for (const std::string& line : lines)
        for (const char c : line) plain = plain && c >= 0x20 && c < 0x7f;
    return lines;
}

// The note's own items through the writer and the reader, put back together:
// the same lines, the all-day item's first one trimmed (its SUMMARY is).
void ownItemsRoundTrip(const std::vector<CalendarEvent>& read) {
    bool plain = false;
    const std::vector<std::string> note = noteOf(read, plain);
    constexpr CivilDay Day{2026, 12, 20};
    const std::vector<CalendarEvent> own = ownEvents(Day, note, 0, 15);
    std::vector<std::string> expected = note;
    for (const OwnPart& part : ownParts(Day, note))
        if (!part.time) expected[part.lines.front()] = std::string(trim(note[part.lines.front()]));
    require(noteOfOwnEvents(own) == expected);
    if (!plain) return;  // libical may mend bytes that are not UTF-8 on the way
    // libical's reader drops the blanks a value starts with: the lines without
    // blanks at their front, or after an appointment's time.
    std::vector<std::string> kept;
    for (const std::string& line : note) {
        kept.emplace_back(trim(line));
        if (const std::optional<AppointmentTime> t = appointmentTimeOf(kept.back()))
            kept.back() =
                kept.back().substr(0, t->textAt) + std::string(trim(kept.back().substr(t->textAt)));
    }
    const ical::ReadResult again =
        ical::read(ical::write(ownEvents(Day, kept, 0, 15)), First, Last);
    require(again.ok());
    std::vector<CalendarEvent> onTheDay;
    for (const CalendarEvent& e : again.events)
        if (e.day == Day) onTheDay.push_back(e);
    require(noteOfOwnEvents(onTheDay) == kept);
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
    ownItemsRoundTrip(read.events);
    // Each entry written as the day it is on (its end, which may lie on a later
    // day, left out).
    const long count = static_cast<long>(std::min<size_t>(read.events.size(), 50));
    std::vector<CalendarEvent> some(read.events.begin(), read.events.begin() + count);
    for (CalendarEvent& e : some) e.endMinute.reset();
    const ical::ReadResult again = ical::read(ical::write(some), First, Last);
    require(again.ok() && again.events.size() == some.size());
    for (size_t i = 0; i < some.size(); ++i)
        require(again.events[i].day == some[i].day &&
                again.events[i].startMinute == some[i].startMinute);
    return 0;
}

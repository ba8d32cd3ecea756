// The rule that cuts a day's note into the organiser's own calendar items, and
// puts the items back together.

#include "exchange/noteappointments.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "exchange/reminders.h"
#include "exchange/text.h"

namespace {

constexpr std::string_view OwnUidPrefix = "dayvane-";
// A note has at most this many lines; a note line beyond it names no place.
constexpr int MaxNoteLines = 25;

bool blank(std::string_view line) { return trim(line).empty(); }

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

void dropTrailingBlanks(std::vector<std::string>& lines) {
    while (!lines.empty() && blank(lines.back())) lines.pop_back();
}

std::string joined(const std::vector<std::string>& lines, const std::vector<size_t>& which,
                   size_t from) {
    std::string text;
    for (size_t k = from; k < which.size(); ++k) {
        if (k != from) text += '\n';
        text += lines[which[k]];
    }
    return text;
}

bool digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The place a note line names, so that the item's lines (of them) end within
// the note's lines.
int placeOf(const CalendarEvent& e, int lines) {
    return std::clamp(e.noteLine.value_or(1), 1, std::max(1, MaxNoteLines + 1 - lines));
}

}  // namespace

std::optional<AppointmentTime> appointmentTimeOf(std::string_view line) {
    const std::optional<int> start = appointmentMinute(line);
    if (!start || line.size() < 6) return std::nullopt;
    AppointmentTime t;
    t.start = *start;
    if (line[5] == ' ') {
        t.textAt = 6;
    } else if (line[5] == '-') {
        const std::optional<int> end = appointmentMinute(line.substr(6));
        if (!end || line.size() < 12 || line[11] != ' ') return std::nullopt;
        t.end = end;
        t.textAt = 12;
    } else {
        return std::nullopt;
    }
    if (blank(line.substr(t.textAt))) return std::nullopt;  // a time with nothing to do at it
    return t;
}

std::string appointmentPrefix(int start, std::optional<int> end) {
    return end ? clockTime(start) + "-" + clockTime(*end) + " " : clockTime(start) + " ";
}

std::string ownDayUid(CivilDay day) { return std::string(OwnUidPrefix) + basicDate(day); }

std::optional<OwnUid> ownUidOf(std::string_view uid) {
    if (!uid.starts_with(OwnUidPrefix)) return std::nullopt;
    uid.remove_prefix(OwnUidPrefix.size());
    if (uid.size() < 8) return std::nullopt;
    const std::optional<CivilDay> day = parseDate(uid.substr(0, 8), DateForm::Basic);
    if (!day) return std::nullopt;
    OwnUid own;
    own.day = *day;
    uid.remove_prefix(8);
    if (uid.empty()) return own;
    if (uid.size() < 5 || uid[0] != '-' || !digits(uid.substr(1, 4))) return std::nullopt;
    const int hhmm = std::stoi(std::string(uid.substr(1, 4)));
    if (hhmm / 100 > 23 || hhmm % 100 > 59) return std::nullopt;
    own.minute = hhmm / 100 * 60 + hhmm % 100;
    uid.remove_prefix(5);
    if (uid.empty()) return own;
    // "-2", "-3", …: a leading zero or a "-1" is no name the organiser gives.
    if (uid.size() < 2 || uid.size() > 3 || uid[0] != '-' || !digits(uid.substr(1)) ||
        uid[1] == '0')
        return std::nullopt;
    own.ordinal = std::stoi(std::string(uid.substr(1)));
    if (own.ordinal < 2) return std::nullopt;
    return own;
}

std::vector<OwnPart> ownParts(CivilDay day, const std::vector<std::string>& lines) {
    OwnPart allDay{ownDayUid(day), std::nullopt, {}};
    std::vector<OwnPart> appointments;
    std::map<int, int> atMinute;  // appointments so far at each minute
    for (size_t i = 0; i < lines.size();) {
        const std::optional<AppointmentTime> time = appointmentTimeOf(lines[i]);
        if (!time) {
            allDay.lines.push_back(i++);
            continue;
        }
        OwnPart part{"", time, {i++}};
        while (i < lines.size() && !blank(lines[i]) && !appointmentTimeOf(lines[i]))
            part.lines.push_back(i++);
        const int n = ++atMinute[time->start];
        char uid[48];
        std::snprintf(uid, sizeof uid, "%s-%02d%02d", allDay.uid.c_str(), time->start / 60,
                      time->start % 60);
        part.uid = uid;
        if (n > 1) part.uid += "-" + std::to_string(n);
        appointments.push_back(std::move(part));
    }
    std::vector<size_t>& own = allDay.lines;
    while (!own.empty() && blank(lines[own.back()])) own.pop_back();
    own.erase(own.begin(),
              std::find_if(own.begin(), own.end(), [&](size_t i) { return !blank(lines[i]); }));
    std::vector<OwnPart> parts;
    if (!own.empty()) parts.push_back(std::move(allDay));
    parts.insert(parts.end(), std::make_move_iterator(appointments.begin()),
                 std::make_move_iterator(appointments.end()));
    return parts;
}

std::vector<CalendarEvent> ownEvents(CivilDay day, const std::vector<std::string>& lines,
                                     int64_t stamp, std::optional<int> alarmMinutes) {
    std::vector<CalendarEvent> events;
    for (const OwnPart& part : ownParts(day, lines)) {
        CalendarEvent e;
        e.day = day;
        e.uid = part.uid;
        e.stamp = stamp;
        e.noteLine = static_cast<int>(part.lines.front()) + 1;
        const std::string& first = lines[part.lines.front()];
        if (part.time) {
            e.startMinute = part.time->start;
            e.endMinute = part.time->end;
            e.summary = first.substr(part.time->textAt);
            e.alarmBefore = alarmMinutes;
        } else {
            e.summary = std::string(trim(first));
        }
        e.description = joined(lines, part.lines, 1);
        // An all-day item that starts the note says so by having no place: the
        // item of a note without appointments stays as earlier versions wrote
        // it. Unless its description starts with its summary, which without a
        // place reads as such an earlier item that held the whole note.
        if (!part.time && e.noteLine == 1) {
            const std::vector<std::string> more = splitLines(e.description);
            const auto text = std::find_if(more.begin(), more.end(),
                                           [](const std::string& l) { return !blank(l); });
            if (text == more.end() || trim(*text) != e.summary) e.noteLine.reset();
        }
        events.push_back(std::move(e));
    }
    return events;
}

std::vector<std::string> ownItemLines(const CalendarEvent& event) {
    std::vector<std::string> description = splitLines(event.description);
    dropTrailingBlanks(description);
    std::vector<std::string> lines;
    if (event.startMinute) {
        // The lines up to a blank one are the appointment's: a blank line
        // another client put into its description would cut it in two.
        lines.push_back(appointmentPrefix(*event.startMinute, event.endMinute) + event.summary);
        for (const std::string& line : description)
            if (!blank(line)) lines.push_back(line);
    } else {
        const std::string summary(trim(event.summary));
        const auto first = std::find_if(description.begin(), description.end(),
                                        [](const std::string& l) { return !blank(l); });
        if (!event.noteLine && first != description.end() && trim(*first) == summary) {
            lines = description;  // the whole note, as an earlier version wrote it
        } else {
            lines.push_back(summary);
            if (description.empty() && !blank(event.location))
                lines.emplace_back(trim(event.location));
            lines.insert(lines.end(), description.begin(), description.end());
        }
    }
    for (std::string& line : lines) line = std::string(trimEnd(line));
    dropTrailingBlanks(lines);
    return lines;
}

std::vector<std::string> noteOfOwnEvents(const std::vector<CalendarEvent>& events) {
    std::vector<std::string> allDay;
    int allDayAt = 1;
    bool haveAllDay = false;
    std::vector<CalendarEvent> placed, unplaced;
    for (const CalendarEvent& e : events) {
        if (e.startMinute) {
            (e.noteLine ? placed : unplaced).push_back(e);
        } else if (!haveAllDay) {  // one all-day item a day
            allDay = ownItemLines(e);
            allDayAt = placeOf(e, static_cast<int>(allDay.size()));
            haveAllDay = true;
        }
    }
    const auto place = [](const CalendarEvent& e) {
        return placeOf(e, static_cast<int>(ownItemLines(e).size()));
    };
    std::stable_sort(placed.begin(), placed.end(),
                     [&](const CalendarEvent& a, const CalendarEvent& b) {
                         return place(a) != place(b) ? place(a) < place(b) : a.uid < b.uid;
                     });
    std::stable_sort(unplaced.begin(), unplaced.end(),
                     [](const CalendarEvent& a, const CalendarEvent& b) {
                         return *a.startMinute != *b.startMinute ? *a.startMinute < *b.startMinute
                                                                 : a.uid < b.uid;
                     });
    std::vector<std::string> note;
    size_t nextPlaced = 0, nextAllDay = 0;
    bool afterAppointment = false;  // the last line is an appointment's
    while (nextPlaced < placed.size() || nextAllDay < allDay.size()) {
        const int at = static_cast<int>(note.size()) + 1;
        if (nextPlaced < placed.size() && place(placed[nextPlaced]) <= at) {
            const std::vector<std::string> lines = ownItemLines(placed[nextPlaced++]);
            note.insert(note.end(), lines.begin(), lines.end());
            afterAppointment = !lines.empty();
        } else if (nextAllDay < allDay.size() && at >= allDayAt) {
            // Right under an appointment a line of the day would read as its
            // description (places another client moved): a blank line between.
            const std::string& line = allDay[nextAllDay++];
            if (afterAppointment && !blank(line) && !appointmentTimeOf(line)) note.emplace_back();
            note.push_back(line);
            afterAppointment = false;
        } else {
            note.emplace_back();  // a place no item has a line in: a blank line of the note
            afterAppointment = false;
        }
    }
    for (const CalendarEvent& e : unplaced) {
        const std::vector<std::string> lines = ownItemLines(e);
        note.insert(note.end(), lines.begin(), lines.end());
    }
    dropTrailingBlanks(note);
    return note;
}

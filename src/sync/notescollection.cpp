// The noted days as the organiser's own items. A day's own item holds only the
// lines that are no other client's: its SUMMARY the first of them, its
// DESCRIPTION the ones after that, so that no client shows the title twice.

#include "sync/notescollection.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "data/daymarks.h"
#include "data/notefile.h"
#include "exchange/folder.h"
#include "exchange/noteexchange.h"
#include "exchange/text.h"
#include "platform/files.h"

namespace {

constexpr std::string_view NoteUidPrefix = "dayvane-";
constexpr size_t MaxNoteLine = 255;  // a note file's line holds at most 255 characters

TakeResult refused(std::string reason) { return {TakeOutcome::Refused, std::move(reason), {}}; }
TakeResult taken() { return {TakeOutcome::Taken, "", {}}; }
TakeResult unchanged() { return {}; }

std::string dayText(CivilDay d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

// The day of "dayvane-YYYYMMDD".
std::optional<CivilDay> dayOfUid(std::string_view uid) {
    if (uid.size() != NoteUidPrefix.size() + 8 || !uid.starts_with(NoteUidPrefix))
        return std::nullopt;
    const std::string_view digits = uid.substr(NoteUidPrefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int n = std::stoi(std::string(digits));
    return CivilDay{n / 10000, n / 100 % 100, n % 100};
}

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

// The note lines (UTF-8) an own item stands for: its SUMMARY (a timed one's
// with "HH:MM " in front), then its DESCRIPTION. An item of an earlier
// version, whose DESCRIPTION held the whole note, gives the note once.
std::vector<std::string> ownNoteLines(const CalendarEvent& event) {
    std::string summary(trim(event.summary));
    if (event.startMinute) {
        char time[32];
        std::snprintf(time, sizeof time, "%02d:%02d ", *event.startMinute / 60 % 24,
                      *event.startMinute % 60);
        summary = time + summary;
    }
    std::vector<std::string> description = splitLines(event.description);
    dropTrailingBlanks(description);
    const auto first = std::find_if(description.begin(), description.end(),
                                    [](const std::string& l) { return !blank(l); });
    std::vector<std::string> lines;
    if (first != description.end() && trim(*first) == trim(event.summary)) {
        lines = description;  // the whole note, as an earlier version wrote it
        const auto at = lines.begin() + (first - description.begin());
        *at = summary;
    } else {
        lines.push_back(summary);
        if (description.empty() && !blank(event.location)) lines.emplace_back(trim(event.location));
        lines.insert(lines.end(), description.begin(), description.end());
    }
    for (std::string& line : lines) line = std::string(trimEnd(line));
    dropTrailingBlanks(lines);
    return lines;
}

std::vector<std::string> noteLinesOf(DayNotes& notes, CivilDay day) {
    if (!notes.noted(day)) return {};
    return notes.shown(day);
}

// Erases the day's note: its file (kept while the other day of a shared name
// has its note) and its mark; the file first, so a stop between leaves no note
// that no day shows.
bool eraseNote(DayNotes& notes, CivilDay day) {
    const std::optional<CivilDay> partner = sharedNamePartner(day);
    const bool fileShared = partner && notes.noted(*partner);
    notes.changed(day);
    if (!fileShared && noteFileExists(day) && !eraseFile(noteFileOf(day))) return false;
    markOf(day) = 0;
    saveMarks();
    return true;
}

void writeLines(DayNotes& notes, CivilDay day, const std::vector<std::string>& lines) {
    std::vector<std::string> cp437;
    cp437.reserve(lines.size());
    int unmapped = 0;
    for (const std::string& line : lines)
        cp437.push_back(toCp437(line, unmapped).substr(0, MaxNoteLine));
    // A note that appears gets its mark first, as the organiser's N does.
    if (markOf(day) != 1) {
        markOf(day) = 1;
        saveMarks();
    }
    notes.changed(day);
    writeNote(day, cp437);
}

}  // namespace

std::vector<bool> othersLinesOf(const std::vector<std::string>& lines,
                                const std::vector<std::vector<std::string>>& blocks) {
    std::vector<bool> theirs(lines.size(), false);
    for (const std::vector<std::string>& block : blocks) {
        for (size_t at = 0; at + block.size() <= lines.size() && !block.empty(); ++at) {
            bool same = true;
            for (size_t k = 0; k < block.size() && same; ++k)
                same = !theirs[at + k] && lines[at + k] == block[k];
            if (!same) continue;
            std::fill(theirs.begin() + static_cast<long>(at),
                      theirs.begin() + static_cast<long>(at + block.size()), true);
            break;
        }
    }
    return theirs;
}

std::vector<std::string> NotesCollection::ownLines(CivilDay day) const {
    return ownLinesOf(day, noteLinesOf(notes_, day));
}

std::vector<std::string> NotesCollection::ownLinesOf(CivilDay day,
                                                     std::vector<std::string> lines) const {
    const auto blocks = others_.lines.find(day);
    if (blocks == others_.lines.end()) return lines;
    const std::vector<bool> theirs = othersLinesOf(lines, blocks->second);
    std::vector<std::string> own;
    for (size_t i = 0; i < lines.size(); ++i)
        if (!theirs[i]) own.push_back(lines[i]);
    dropTrailingBlanks(own);
    return own;
}

// The day's note with its own lines replaced: they take the places of the
// own lines it had, other clients' lines stay where they are.
bool NotesCollection::replaceOwnLines(CivilDay day, const std::vector<std::string>& lines) {
    const std::vector<std::string> now = noteLinesOf(notes_, day);
    const auto blocks = others_.lines.find(day);
    const std::vector<bool> theirs = blocks == others_.lines.end()
                                         ? std::vector<bool>(now.size(), false)
                                         : othersLinesOf(now, blocks->second);
    std::vector<std::string> next;
    const auto lastOwn = std::find(theirs.rbegin(), theirs.rend(), false);
    if (lastOwn == theirs.rend()) {
        next = lines;
        next.insert(next.end(), now.begin(), now.end());
    } else {
        const size_t last = static_cast<size_t>(theirs.rend() - lastOwn) - 1;
        size_t k = 0;
        for (size_t i = 0; i < now.size(); ++i) {
            if (theirs[i]) {
                next.push_back(now[i]);
            } else if (i == last) {
                next.insert(next.end(),
                            lines.begin() + static_cast<long>(std::min(k, lines.size())),
                            lines.end());
                k = lines.size();
            } else if (k < lines.size()) {
                next.push_back(lines[k++]);
            }
        }
    }
    dropTrailingBlanks(next);
    if (next.size() > static_cast<size_t>(NoteLineCount)) return false;
    if (next.empty()) return eraseNote(notes_, day);
    writeLines(notes_, day, next);
    return true;
}

std::vector<CalendarEvent> NotesCollection::eventsOf(std::string_view text) const {
    std::string error;
    return codec_.ownEvents(text, windowFirst(), windowLast(), error);
}

SyncFailure NotesCollection::items(std::map<std::string, std::string>& items) {
    items.clear();
    loadMarks();
    for (CivilDay day = windowFirst(); day <= windowLast(); day = nextDay(day)) {
        if (!dayMarked(day)) continue;
        const std::optional<NoteText>& note = notes_.file(day);
        if (!note) continue;
        const std::vector<std::string> own = ownLinesOf(day, notes_.shown(day));
        const auto summary =
            std::find_if(own.begin(), own.end(), [](const std::string& l) { return !blank(l); });
        if (summary == own.end()) continue;
        CalendarEvent event;
        event.day = day;
        event.uid = noteUid(day);
        event.stamp = note->lastWrite;
        event.summary = std::string(trim(*summary));
        for (auto line = summary + 1; line != own.end(); ++line) {
            if (line != summary + 1) event.description += '\n';
            event.description += *line;
        }
        items[event.uid] = codec_.ownItem(event);
    }
    return {};
}

ParsedItem NotesCollection::parse(std::string_view text) const {
    std::string error;
    const std::vector<CalendarEvent> events =
        codec_.ownEvents(text, windowFirst(), windowLast(), error);
    if (!error.empty()) return {false, "", error};
    if (events.empty()) return {false, "", "no event"};
    return {true, events.front().uid, ""};
}

bool NotesCollection::isOwnUid(std::string_view uid) const { return dayOfUid(uid).has_value(); }

bool NotesCollection::withinReach(std::string_view uid) const {
    const std::optional<CivilDay> day = dayOfUid(uid);
    return !day || inWindow(*day);
}

// The DTSTAMP line is the note file's date: saving the same lines again moves
// it, and that alone is no change to carry to the other devices.
std::string NotesCollection::significantText(std::string_view text) const {
    std::string kept;
    kept.reserve(text.size());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(start, end - start);
        if (!line.starts_with("DTSTAMP:")) kept += line;
        start = end;
    }
    return kept;
}

bool NotesCollection::holds(std::string_view text) {
    const std::vector<CalendarEvent> events = eventsOf(text);
    if (events.empty()) return false;
    const CalendarEvent& event = events.front();
    const std::optional<CivilDay> uidDay = dayOfUid(event.uid);
    if (!uidDay) return false;
    loadMarks();
    if (!inWindow(event.day) || !notes_.noted(event.day)) return false;
    if (*uidDay != event.day && inWindow(*uidDay) && notes_.noted(*uidDay)) return false;
    return ownLines(event.day) == ownNoteLines(event);
}

TakeResult NotesCollection::take(const std::string& uid, std::string_view text) {
    const std::vector<CalendarEvent> events = eventsOf(text);
    if (events.empty()) return refused("not valid iCalendar");
    const std::optional<CivilDay> uidDay = dayOfUid(uid);
    if (!uidDay) return refused("not one of the organiser's own items");

    const CalendarEvent& event = events.front();
    const CivilDay day = event.day;
    if (!inWindow(day)) return refused(dayText(day) + " is outside the window");
    const std::vector<std::string> lines = ownNoteLines(event);
    loadMarks();
    const std::optional<CivilDay> partner = sharedNamePartner(day);
    if (partner && *partner != *uidDay && notes_.noted(*partner))
        return refused(dayText(day) + " shares its note file with the note of " +
                       dayText(*partner));
    const bool moved = *uidDay != day && inWindow(*uidDay) && notes_.noted(*uidDay);
    const bool same = notes_.noted(day) && ownLines(day) == lines;
    if (same && !moved) return unchanged();

    // The new day first, marks and all, then the old day: a sync stopped between
    // leaves the note on both days, never on none.
    if (!same && !replaceOwnLines(day, lines))
        return refused("longer than " + std::to_string(NoteLineCount) + " lines");
    if (moved && !replaceOwnLines(*uidDay, {}))
        return refused("the note file of " + dayText(*uidDay) + " cannot be erased");
    return taken();
}

// Takes the day's own lines out of its note. Of a day that is not noted only a
// mark left without its file (by a sync stopped between the two) is cleared; a
// file left without its mark is a note whose mark was lost, and stays.
TakeResult NotesCollection::remove(const std::string& uid) {
    const std::optional<CivilDay> day = dayOfUid(uid);
    if (!day) return unchanged();
    loadMarks();
    if (!inWindow(*day)) return unchanged();
    if (notes_.noted(*day)) {
        if (ownLines(*day).empty()) return unchanged();
        if (!replaceOwnLines(*day, {}))
            return refused("its note file cannot be erased (read-only)");
    } else if (markOf(*day) != 0 && !noteFileExists(*day)) {
        markOf(*day) = 0;
        saveMarks();
    } else {
        return unchanged();
    }
    return taken();
}

// The organiser's own commands keep a day's note file and its mark together: D
// takes both, an edit keeps both. A file gone while its mark stands, a mark gone
// while its file stays (box.dat restored with another date) or box.dat gone went
// behind the organiser's back. The marks are loaded (items).
bool NotesCollection::lostAtOnce(const std::vector<std::string>& uids) {
    if (!fileExists(DayMarksFileName)) return true;
    for (const std::string& uid : uids) {
        const std::optional<CivilDay> day = dayOfUid(uid);
        if (!day || !inWindow(*day)) continue;
        const std::optional<CivilDay> partner = sharedNamePartner(*day);
        const bool ownFile = noteFileExists(*day) && !(partner && notes_.noted(*partner));
        if (dayMarked(*day) != ownFile) return true;
    }
    return false;
}

// The noted days as the organiser's own items. A day's own items hold only the
// lines that are no other client's: one timed item an appointment, and the
// all-day item for the rest (its SUMMARY the first line, its DESCRIPTION the
// ones after that, so that no client shows the title twice). An item taken in
// changes only its own lines: an appointment's in their place, the all-day
// item's in the places its lines had.

#include "sync/notescollection.h"

#include <algorithm>
#include <optional>

#include "data/daymarks.h"
#include "data/notefile.h"
#include "exchange/folder.h"
#include "exchange/noteappointments.h"
#include "exchange/noteexchange.h"
#include "exchange/ownuid.h"
#include "exchange/text.h"
#include "platform/files.h"

namespace {

constexpr size_t MaxNoteLine = 255;  // a note file's line holds at most 255 characters

TakeResult refused(std::string reason) { return {TakeOutcome::Refused, std::move(reason), {}}; }
TakeResult taken() { return {TakeOutcome::Taken, "", {}}; }
TakeResult unchanged() { return {}; }

// The day an own UID names.
std::optional<CivilDay> dayOfUid(std::string_view uid) {
    const std::optional<OwnUid> own = ownUidOf(uid);
    if (!own) return std::nullopt;
    return own->day;
}

bool blank(std::string_view line) { return trim(line).empty(); }

void dropTrailingBlanks(std::vector<std::string>& lines) {
    while (!lines.empty() && blank(lines.back())) lines.pop_back();
}

const OwnPart* partNamed(const std::vector<OwnPart>& parts, const std::string& uid) {
    for (const OwnPart& p : parts)
        if (p.uid == uid) return &p;
    return nullptr;
}

std::vector<std::string> linesOfPart(const std::vector<std::string>& own, const OwnPart& part) {
    std::vector<std::string> lines;
    for (size_t i : part.lines) lines.push_back(own[i]);
    return lines;
}

// The own lines without a part's. A part that began the note takes the blank
// lines after it along.
std::vector<std::string> withoutPart(const std::vector<std::string>& own, const OwnPart& part) {
    std::vector<std::string> next;
    for (size_t i = 0; i < own.size(); ++i)
        if (std::find(part.lines.begin(), part.lines.end(), i) == part.lines.end())
            next.push_back(own[i]);
    if (part.lines.front() == 0)
        next.erase(next.begin(), std::find_if(next.begin(), next.end(),
                                              [](const std::string& l) { return !blank(l); }));
    dropTrailingBlanks(next);
    return next;
}

// True when the line at `at` would be taken for the description of an
// appointment line just above it: a line of the day's own that is neither
// blank nor an appointment.
bool wouldJoinAbove(const std::vector<std::string>& lines, size_t at) {
    return at < lines.size() && !blank(lines[at]) && !appointmentTimeOf(lines[at]);
}

// An appointment's lines in place of a part's, or put in where they belong:
// at the note line the item names (after the appointment that line falls in),
// else before the first later appointment, else at the end. A blank line
// keeps the lines that follow from joining its description.
std::vector<std::string> withAppointment(const std::vector<std::string>& own,
                                         const std::vector<OwnPart>& parts,
                                         const OwnPart* replacing,
                                         const std::vector<std::string>& lines,
                                         const CalendarEvent& event) {
    size_t at = own.size(), end = own.size();
    if (replacing != nullptr) {
        at = replacing->lines.front();
        end = replacing->lines.back() + 1;
    } else if (event.noteLine) {
        at = std::min(static_cast<size_t>(*event.noteLine - 1), own.size());
        for (const OwnPart& p : parts)
            if (p.time && p.lines.front() < at && at <= p.lines.back()) at = p.lines.back() + 1;
        end = at;
    } else {
        for (const OwnPart& p : parts)
            if (p.time && event.startMinute && p.time->start > *event.startMinute) {
                at = end = p.lines.front();
                break;
            }
    }
    std::vector<std::string> next(own.begin(), own.begin() + static_cast<long>(at));
    next.insert(next.end(), lines.begin(), lines.end());
    if (!lines.empty() && wouldJoinAbove(own, end)) next.emplace_back();
    next.insert(next.end(), own.begin() + static_cast<long>(end), own.end());
    dropTrailingBlanks(next);
    return next;
}

// The appointments of a day's own lines, each as its lines.
std::vector<std::vector<std::string>> appointmentsOf(CivilDay day,
                                                     const std::vector<std::string>& own) {
    std::vector<std::vector<std::string>> found;
    for (const OwnPart& p : ownParts(day, own))
        if (p.time) found.push_back(linesOfPart(own, p));
    return found;
}

// The all-day item's lines in the places its lines had (more after its last
// one, fewer: its last places go), the appointments where they are. An item
// that holds every appointment of the note too is the whole note, as an
// earlier version made a day's one item of it.
std::vector<std::string> withAllDay(CivilDay day, const std::vector<std::string>& own,
                                    const std::vector<OwnPart>& parts,
                                    const std::vector<std::string>& lines) {
    std::vector<std::vector<std::string>> theirs = appointmentsOf(day, lines);
    const std::vector<std::vector<std::string>> mine = appointmentsOf(day, own);
    bool whole = !theirs.empty();
    for (const std::vector<std::string>& a : mine) {
        const auto same = std::find(theirs.begin(), theirs.end(), a);
        if (same == theirs.end()) {
            whole = false;
            break;
        }
        theirs.erase(same);
    }
    if (whole) return lines;
    const OwnPart* allDay = partNamed(parts, ownDayUid(day));
    std::vector<std::string> next;
    if (allDay == nullptr) {
        next = lines;
        next.insert(next.end(), own.begin(), own.end());
        dropTrailingBlanks(next);
        return next;
    }
    std::vector<bool> inAppointment(own.size(), false);
    for (const OwnPart& p : parts)
        if (p.time)
            for (size_t i : p.lines) inAppointment[i] = true;
    bool afterAppointment = false;  // the last line put is an appointment's
    size_t k = 0;
    const auto put = [&](const std::string& line, bool appointment) {
        if (afterAppointment && !appointment && wouldJoinAbove({line}, 0)) next.emplace_back();
        next.push_back(line);
        afterAppointment = appointment;
    };
    for (size_t i = 0; i < own.size(); ++i) {
        const bool slot =
            std::find(allDay->lines.begin(), allDay->lines.end(), i) != allDay->lines.end();
        if (!slot) {
            put(own[i], inAppointment[i]);
            continue;
        }
        if (k < lines.size()) put(lines[k++], false);
        if (i == allDay->lines.back())
            while (k < lines.size()) put(lines[k++], false);
    }
    dropTrailingBlanks(next);
    return next;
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
    if (!fileShared && noteFileExists(day) && !eraseNoteFile(notes.folder(), day)) return false;
    notes.folder().markOf(day) = 0;
    return !notes.folder().saveMarks();
}

FolderError writeLines(DayNotes& notes, CivilDay day, const std::vector<std::string>& lines) {
    std::vector<std::string> cp437;
    cp437.reserve(lines.size());
    int unmapped = 0;
    for (const std::string& line : lines)
        cp437.push_back(toCp437(line, unmapped).substr(0, MaxNoteLine));
    // A note that appears gets its mark first, as the organiser's N does.
    if (notes.folder().markOf(day) != 1) {
        notes.folder().markOf(day) = 1;
        if (FolderError e = notes.folder().saveMarks()) return e;
    }
    notes.changed(day);
    return writeNote(notes.folder(), day, cp437);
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
    return !writeLines(notes_, day, next);
}

std::vector<CalendarEvent> NotesCollection::eventsOf(std::string_view text) const {
    std::string error;
    return codec_.ownEvents(text, folder_.windowFirst(), folder_.windowLast(), error);
}

SyncFailure NotesCollection::items(std::map<std::string, std::string>& items) {
    items.clear();
    if (FolderError e = folder_.loadMarks()) return folderFailure(e);
    for (CivilDay day = folder_.windowFirst(); day <= folder_.windowLast(); day = nextDay(day)) {
        if (!folder_.dayMarked(day)) continue;
        const std::optional<NoteText>& note = notes_.file(day);
        if (folder_.error()) break;
        if (!note) continue;
        const std::vector<std::string> own = ownLinesOf(day, notes_.shown(day));
        for (const CalendarEvent& event : ownEvents(day, own, note->lastWrite, alarmMinutes_))
            items[event.uid] = codec_.ownItem(event);
    }
    return failure();
}

ParsedItem NotesCollection::parse(std::string_view text) const {
    std::string error;
    const std::vector<CalendarEvent> events =
        codec_.ownEvents(text, folder_.windowFirst(), folder_.windowLast(), error);
    if (!error.empty()) return {false, "", error};
    if (events.empty()) return {false, "", "no event"};
    return {true, events.front().uid, ""};
}

bool NotesCollection::isOwnUid(std::string_view uid) const {
    const std::optional<OwnUidKind> kind = ownUidKind(uid);
    return kind == OwnUidKind::DayItem || kind == OwnUidKind::Appointment;
}

bool NotesCollection::withinReach(std::string_view uid) const {
    const std::optional<CivilDay> day = dayOfUid(uid);
    return !day || folder_.inWindow(*day);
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

// What taking the item (or, without one, removing the UID's) makes of the
// days' own lines: the day it is on, and the day its UID names when it moved
// from there. The new day comes first: a sync stopped between leaves the
// lines on both days, never on none, and the next one finds them there.
NotesCollection::Outcome NotesCollection::outcome(const std::string& uid,
                                                  const CalendarEvent* event) {
    Outcome next;
    const std::optional<OwnUid> own = ownUidOf(uid);
    if (!own) {
        next.refused = "not one of the organiser's own items";
        return next;
    }
    const CivilDay uidDay = own->day;
    const auto without = [&](CivilDay day) {
        const std::vector<std::string> lines = ownLines(day);
        const std::vector<OwnPart> parts = ownParts(day, lines);
        if (const OwnPart* part = partNamed(parts, uid)) {
            next.days[day] = withoutPart(lines, *part);
            next.order.push_back(day);
        }
    };
    if (event == nullptr) {
        if (folder_.inWindow(uidDay) && notes_.noted(uidDay)) without(uidDay);
        return next;
    }
    const CivilDay day = event->day;
    if (!folder_.inWindow(day)) {
        next.refused = isoDate(day) + " is outside the window";
        return next;
    }
    const std::optional<CivilDay> partner = sharedNamePartner(day);
    if (partner && *partner != uidDay && notes_.noted(*partner)) {
        next.refused = isoDate(day) + " shares its note file with the note of " + isoDate(*partner);
        return next;
    }
    // The note line an item names is a place in the note of its UID's day.
    CalendarEvent taken = *event;
    if (day != uidDay) taken.noteLine.reset();
    event = &taken;
    const std::vector<std::string> lines = ownItemLines(*event);
    const std::vector<std::string> now = ownLines(day);
    const std::vector<OwnPart> parts = ownParts(day, now);
    const auto built = built_.find(day);
    if (built != built_.end() || (now.empty() && !lines.empty())) {
        std::vector<CalendarEvent> events;
        if (built != built_.end())
            for (const CalendarEvent& e : built->second)
                if (e.uid != uid) events.push_back(e);
        events.push_back(*event);
        next.days[day] = noteOfOwnEvents(events);
    } else if (own->minute) {
        const OwnPart* part = day == uidDay ? partNamed(parts, uid) : nullptr;
        const std::vector<std::vector<std::string>> there = appointmentsOf(day, now);
        if (part == nullptr && std::find(there.begin(), there.end(), lines) != there.end())
            next.days[day] = now;  // there already: put in by a sync that stopped after it
        else
            next.days[day] = withAppointment(now, parts, part, lines, *event);
    } else {
        next.days[day] = withAllDay(day, now, parts, lines);
    }
    next.order.push_back(day);
    if (day != uidDay && folder_.inWindow(uidDay) && notes_.noted(uidDay)) without(uidDay);
    return next;
}

TakeResult NotesCollection::apply(const Outcome& next, const std::string& uid,
                                  const CalendarEvent* event) {
    bool written = false;
    const std::optional<CivilDay> uidDay = dayOfUid(uid);
    for (const CivilDay day : next.order) {
        const std::vector<std::string>& lines = next.days.at(day);
        const bool building = event != nullptr && day == event->day &&
                              (built_.count(day) != 0 || ownLines(day).empty());
        if (building) {
            std::vector<CalendarEvent>& taken = built_[day];
            std::erase_if(taken, [&](const CalendarEvent& e) { return e.uid == uid; });
            taken.push_back(*event);
            if (uidDay != day) taken.back().noteLine.reset();
        }
        if (lines == ownLines(day)) continue;
        const bool replaced = replaceOwnLines(day, lines);
        if (folder_.error()) return failedTake(folder_.error());
        if (!replaced)
            return refused(event == nullptr || day != event->day
                               ? "the note file of " + isoDate(day) + " cannot be erased"
                               : "longer than " + std::to_string(NoteLineCount) + " lines");
        written = true;
    }
    if (folder_.error()) return failedTake(folder_.error());
    return written ? taken() : unchanged();
}

bool NotesCollection::holds(std::string_view text) {
    const std::vector<CalendarEvent> events = eventsOf(text);
    if (events.empty() || !dayOfUid(events.front().uid)) return false;
    // Marks or a note that cannot be read hold nothing; failure() then says why.
    if (folder_.loadMarks()) return false;
    const Outcome next = outcome(events.front().uid, &events.front());
    if (!next.refused.empty()) return false;
    for (const auto& [day, lines] : next.days)
        if (lines != ownLines(day) || !notes_.noted(day)) return false;
    return true;
}

TakeResult NotesCollection::take(const std::string& uid, std::string_view text) {
    const std::vector<CalendarEvent> events = eventsOf(text);
    if (events.empty()) return refused("not valid iCalendar");
    if (!dayOfUid(uid)) return refused("not one of the organiser's own items");
    if (FolderError e = folder_.loadMarks()) return failedTake(e);
    const Outcome next = outcome(uid, &events.front());
    if (folder_.error()) return failedTake(folder_.error());
    if (!next.refused.empty()) return refused(next.refused);
    return apply(next, uid, &events.front());
}

// Takes the UID's own lines out of its day's note. Of a day that is not noted
// only a mark left without its file (by a sync stopped between the two) is
// cleared; a file left without its mark is a note whose mark was lost, and stays.
TakeResult NotesCollection::remove(const std::string& uid) {
    const std::optional<CivilDay> day = dayOfUid(uid);
    if (!day) return unchanged();
    if (FolderError e = folder_.loadMarks()) return failedTake(e);
    if (!folder_.inWindow(*day)) return unchanged();
    if (notes_.noted(*day)) {
        const Outcome next = outcome(uid, nullptr);
        if (folder_.error()) return failedTake(folder_.error());
        if (next.days.empty()) return unchanged();
        TakeResult r = apply(next, uid, nullptr);
        if (r.outcome == TakeOutcome::Refused)
            return refused("its note file cannot be erased (read-only)");
        return r;
    }
    if (folder_.markOf(*day) != 0 && !noteFileExists(*day)) {
        folder_.markOf(*day) = 0;
        if (FolderError e = folder_.saveMarks()) return failedTake(e);
        return taken();
    }
    return unchanged();
}

SyncFailure NotesCollection::failure() const { return folderFailure(folder_.error()); }

// The organiser's own commands keep a day's note file and its mark together: D
// takes both, an edit keeps both. A file gone while its mark stands, a mark gone
// while its file stays (box.dat restored with another date) or box.dat gone went
// behind the organiser's back. The marks are loaded (items).
bool NotesCollection::lostAtOnce(const std::vector<std::string>& uids) {
    if (!fileExists(DayMarksFileName)) return true;
    for (const std::string& uid : uids) {
        const std::optional<CivilDay> day = dayOfUid(uid);
        if (!day || !folder_.inWindow(*day)) continue;
        const std::optional<CivilDay> partner = sharedNamePartner(*day);
        const bool ownFile = noteFileExists(*day) && !(partner && notes_.noted(*partner));
        if (folder_.dayMarked(*day) != ownFile) return true;
    }
    return false;
}

// The import and export rules of the notes.

#include "exchange/noteexchange.h"

#include <algorithm>
#include <map>

#include "data/civilday.h"
#include "data/notefile.h"
#include "exchange/noteappointments.h"
#include "exchange/text.h"

namespace {

bool isBlank(std::string_view line) { return trim(line).empty(); }

constexpr size_t MaxNoteLineLength = 255;  // a note file's line holds at most this many characters

// The number of lines up to the last non-blank one.
size_t usedLines(const std::vector<std::string>& lines) {
    size_t n = lines.size();
    while (n > 0 && isBlank(lines[n - 1])) --n;
    return n;
}

// Splits a text at its line ends (LF, CR LF, or a lone CR).
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

// Wraps one line at the last space within the width; a word longer than the
// width is cut.
void wrapInto(std::string_view line, std::vector<std::string>& out) {
    line = trimEnd(line);
    while (static_cast<int>(line.size()) > NoteLineWidth) {
        size_t cut = line.substr(0, NoteLineWidth + 1).rfind(' ');
        if (cut == std::string_view::npos || cut == 0) cut = NoteLineWidth;
        out.emplace_back(trimEnd(line.substr(0, cut)));
        line = line.substr(cut);
        if (!line.empty() && line[0] == ' ') line.remove_prefix(1);
    }
    out.emplace_back(line);
}

std::string timePrefix(int minute) { return clockTime(minute) + " "; }

// The lines stand in the note as one block, trailing blanks aside.
bool standsIn(const std::vector<std::string>& block, const std::vector<std::string>& note) {
    if (block.empty()) return true;
    if (block.size() > note.size()) return false;
    for (size_t at = 0; at + block.size() <= note.size(); ++at) {
        bool same = true;
        for (size_t k = 0; k < block.size() && same; ++k)
            same = trimEnd(block[k]) == trimEnd(note[at + k]);
        if (same) return true;
    }
    return false;
}

// A note the import is building: what the file holds (or nothing yet), plus
// what has been added.

}  // namespace

std::vector<NotedDay> notedDays(OpenFolder& folder, CivilDay first, CivilDay last) {
    std::vector<NotedDay> days;
    first = std::max(first, folder.windowFirst());
    last = std::min(last, folder.windowLast());
    for (CivilDay d = first; d <= last; d = nextDay(d)) {
        if (!folder.dayMarked(d)) continue;
        if (std::optional<NoteText> note = readNote(folder, d))
            days.push_back({d, std::move(*note)});
        if (folder.error()) break;
    }
    return days;
}

std::vector<std::string> shownLines(const NoteText& note) {
    const size_t used = usedLines(note.lines);
    std::vector<std::string> lines;
    lines.reserve(used);
    for (size_t i = 0; i < used; ++i) lines.push_back(fromCp437(trimEnd(note.lines[i])));
    return lines;
}

std::string noteUid(CivilDay day) { return ownDayUid(day); }

CalendarEvent eventForNote(const NotedDay& noted) {
    CalendarEvent event;
    event.day = noted.day;
    event.uid = noteUid(noted.day);
    event.stamp = noted.note.lastWrite;
    const std::vector<std::string> lines = shownLines(noted.note);
    const auto first = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return !isBlank(line); });
    if (first == lines.end()) return event;
    event.summary = std::string(trim(*first));
    // The lines after the summary's: a client shows SUMMARY and DESCRIPTION
    // together, so the title is not given twice.
    for (auto line = first + 1; line != lines.end(); ++line) {
        if (line != first + 1) event.description += '\n';
        event.description += *line;
    }
    return event;
}

std::vector<std::string> linesForEvent(const CalendarEvent& event, int& unmapped) {
    std::vector<std::string> lines;
    std::vector<std::string> description = splitLines(event.description);
    while (!description.empty() && isBlank(description.back())) description.pop_back();
    // A description that starts with the summary (as a note's own event does)
    // carries it already.
    const auto firstText = std::find_if(description.begin(), description.end(),
                                        [](const std::string& line) { return !isBlank(line); });
    std::string summary(trim(event.summary));
    if (firstText != description.end() && trim(*firstText) == summary) summary.clear();
    if (event.startMinute && !summary.empty()) summary = timePrefix(*event.startMinute) + summary;
    if (!summary.empty()) wrapInto(toCp437(summary, unmapped), lines);
    if (!trim(event.location).empty()) wrapInto(toCp437(trim(event.location), unmapped), lines);
    for (const std::string& line : description) wrapInto(toCp437(line, unmapped), lines);
    return lines;
}

std::vector<std::string> noteLinesOf(const CalendarItem& item, const Occurrence& occurrence,
                                     CivilDay day, int& unmapped) {
    for (const CalendarEvent& entry : dayEntries(item, occurrence))
        if (entry.day == day) return linesForEvent(entry, unmapped);
    return {};
}

namespace {

// An own item on the day its UID names (the start of an appointment): one of
// the day's items that export ics made of a note.
bool ownItemOfItsDay(const CalendarEvent& event) {
    const std::optional<OwnUid> own = ownUidOf(event.uid);
    return own && own->day == event.day && own->minute.has_value() == event.startMinute.has_value();
}

// A later day of an own appointment that runs past midnight: its note line
// stands on the day it starts.
bool ownAppointmentsLaterDay(const CalendarEvent& event) {
    const std::optional<OwnUid> own = ownUidOf(event.uid);
    return own && own->minute && own->day != event.day && !event.startMinute;
}

}  // namespace

EventImport::EventImport(OpenFolder& folder, bool dryRun) : folder_(folder), dryRun_(dryRun) {
    (void)folder_.loadMarks();  // an error stays the folder's
}

void EventImport::take(const CalendarEvent& event) {
    if (folder_.error() || ownAppointmentsLaterDay(event)) return;
    if (!folder_.inWindow(event.day)) {
        ++report_.skipped["outside the window"];
        return;
    }
    if (ownItemOfItsDay(event)) {
        // A day's own items are one note: put together once the whole file
        // is read, at the place of the first of them.
        auto [group, fresh] = ownItems_.try_emplace(event.day);
        group->second.push_back(event);
        if (fresh) {
            later_.push_back({event.day, {}, true});
            waiting_.insert(event.day);
            if (const std::optional<CivilDay> partner = sharedNamePartner(event.day))
                waiting_.insert(*partner);
        }
        return;
    }
    // What comes after such a day's first own item, on that day or on the
    // other of its shared-name pair, waits with it, so that the lines go in
    // in the file's order.
    if (waiting_.count(event.day) != 0) {
        later_.push_back({event.day, event, false});
        return;
    }
    IncomingLines in{event.day, {}, 0, 1};
    in.lines = linesForEvent(event, in.unmapped);
    place(in);
}

void EventImport::placeWaiting() {
    for (Waiting& waiting : later_) {
        IncomingLines in{waiting.day, {}, 0, 1};
        if (waiting.ownItems) {
            const std::vector<CalendarEvent>& items = ownItems_[waiting.day];
            in.items = static_cast<int>(items.size());
            // A blank line as the organiser's own new note has it: one space.
            for (const std::string& line : noteOfOwnEvents(items))
                in.lines.push_back(
                    isBlank(line) ? " " : toCp437(line, in.unmapped).substr(0, MaxNoteLineLength));
        } else {
            in.lines = linesForEvent(waiting.event, in.unmapped);
        }
        place(in);
    }
    later_.clear();
    ownItems_.clear();
    waiting_.clear();
}

void EventImport::place(const IncomingLines& in) {
    ImportReport& report = report_;
    std::map<CivilDay, PendingNote>& pending = pending_;
    const auto skip = [&](const char* reason) { report.skipped[reason] += in.items; };
    const std::optional<CivilDay> partner = sharedNamePartner(in.day);
    // The other day has the file when it is marked, or is about to be: its
    // lines go in now, or they stand in the file already and only its mark
    // was missing (an import stopped before its marks were saved).
    const auto partnerNote = partner ? pending.find(*partner) : pending.end();
    const bool partnerTakesTheFile = partnerNote != pending.end() &&
                                     (partnerNote->second.changed || partnerNote->second.unmarked);
    if (partner && (folder_.dayMarked(*partner) || partnerTakesTheFile)) {
        skip("file name shared with a noted day");
        return;
    }
    const std::vector<std::string>& lines = in.lines;
    if (lines.empty()) {
        skip("no text");
        return;
    }
    auto [it, fresh] = pending.try_emplace(in.day);
    PendingNote& note = it->second;
    if (fresh) {
        // A file there without the day's mark (and its partner unmarked) is a
        // note whose mark was lost: it is kept and added to, not replaced.
        if (std::optional<NoteText> held = readNote(folder_, in.day)) {
            note.lines = held->lines;
            note.longer = held->longer;
        }
        if (folder_.error()) return;  // no lines are put in a note that was not read
    }
    if (note.longer) {
        skip("note longer than 25 lines");
        return;
    }
    if (standsIn(lines, note.lines)) {
        // An import stopped between the note file and box.dat left the lines
        // in a file without its mark: the mark is all that is missing.
        note.unmarked = folder_.markOf(in.day) != 1;
        skip("already there");
        return;
    }
    const size_t at = usedLines(note.lines);
    if (at + lines.size() > NoteLineCount) {
        skip("past line 25");
        return;
    }
    note.lines.resize(at);
    note.lines.insert(note.lines.end(), lines.begin(), lines.end());
    note.changed = true;
    report.unmapped += in.unmapped;
    report.imported += in.items;
}

bool EventImport::writeNext() {
    if (dryRun_ || folder_.error()) return false;
    if (!writing_) {
        placeWaiting();
        if (folder_.error()) return false;
        bool marksChanged = false;
        std::vector<std::pair<CivilDay, std::vector<std::string>>> changed;
        for (const auto& [day, note] : pending_) {
            if (!note.changed && !note.unmarked) continue;
            if (note.changed) changed.emplace_back(day, note.lines);
            if (folder_.markOf(day) != 1) {
                folder_.markOf(day) = 1;
                marksChanged = true;
            }
        }
        // The marks first, as the organiser's N saves them: cut short between the
        // two, a mark without its file shows "File not found!" and the next import
        // writes the note, while a file without its mark is a note no day shows, and
        // the next import would take it for the other day's of a shared-name pair.
        if (marksChanged && folder_.saveMarks()) return false;
        writing_ = std::make_unique<NotesWriting>(folder_, std::move(changed));
    }
    return writing_->writeNext();
}

ImportReport EventImport::finish() {
    placeWaiting();
    if (dryRun_) return report_;
    while (writeNext()) {
    }
    if (writing_) (void)writing_->commit();  // an error stays the folder's
    return report_;
}

ImportReport importEvents(OpenFolder& folder, const std::vector<CalendarEvent>& events,
                          bool dryRun) {
    EventImport import(folder, dryRun);
    for (const CalendarEvent& event : events) import.take(event);
    return import.finish();
}

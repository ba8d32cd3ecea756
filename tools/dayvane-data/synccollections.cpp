// The notes and the cards as the sync's collections. An item with one of the
// organiser's own UIDs stands for one note or card and replaces it when it comes
// back changed; another client's item is added by the import rules.

#include "synccollections.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "calendar/notes.h"
#include "data/cardfile.h"
#include "exchange/cardexchange.h"
#include "exchange/folder.h"
#include "exchange/noteexchange.h"
#include "exchange/text.h"
#include "exchange/vcard.h"
#include "ical/icalendar.h"
#include "platform/files.h"

namespace {

constexpr std::string_view NoteUidPrefix = "dayvane-";
constexpr std::string_view CardUidPrefix = "dayvane-card-";
constexpr size_t MaxNoteLine = 255;  // a note file's line holds at most 255 characters

TakeResult refused(std::string reason) { return {TakeOutcome::Refused, std::move(reason), {}}; }
TakeResult taken() { return {TakeOutcome::Taken, "", {}}; }
TakeResult unchanged() { return {}; }

// What an import of another client's item did, as the sync's outcome: entries
// skipped as already there are the trace of an earlier sync, not a refusal.
TakeResult outcomeOf(const ImportReport& report) {
    const auto already = report.skipped.find("already there");
    const int others =
        report.skippedCount() - (already == report.skipped.end() ? 0 : already->second);
    if (report.imported > 0)
        return others > 0 ? TakeResult{TakeOutcome::Partly, report.line(), {}} : taken();
    return others > 0 ? refused(report.line()) : unchanged();
}

bool holdsAlready(const ImportReport& dryRun) {
    return outcomeOf(dryRun).outcome == TakeOutcome::Unchanged && dryRun.imported == 0;
}

std::string dayText(CivilDay d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

// --- notes ---

ical::ReadResult readEvents(std::string_view text) {
    return ical::read(text, windowFirst(), windowLast());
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

// The day has its note: marked, and its file there.
bool noted(CivilDay day) { return dayMarked(day) && noteFileExists(day); }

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

// The note lines (UTF-8) that one of the organiser's own events stands for:
// its SUMMARY (a timed event's with "HH:MM " in front), then the DESCRIPTION's
// lines. An older item's DESCRIPTION holds the whole note, its first line the
// summary: a summary changed elsewhere then replaces that line.
std::vector<std::string> ownNoteLines(const CalendarEvent& event) {
    std::string summary(trim(event.summary));
    if (event.startMinute) {
        char time[32];
        std::snprintf(time, sizeof time, "%02d:%02d ", *event.startMinute / 60,
                      *event.startMinute % 60);
        summary = time + summary;
    }
    std::vector<std::string> lines =
        event.description.empty() ? std::vector<std::string>{} : splitLines(event.description);
    const auto first = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& l) { return !trim(l).empty(); });
    if (first == lines.end()) {
        lines = {summary};
        if (!trim(event.location).empty()) lines.emplace_back(trim(event.location));
    } else if (trim(*first) == trim(event.summary)) {
        *first = summary;
    } else {
        lines.insert(lines.begin(), summary);
    }
    for (std::string& line : lines) line = std::string(trimEnd(line));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The first event of an item: its first day entry in the window, else its
// start (outside the window, so that the caller sees that it is).
std::optional<CalendarEvent> firstEvent(const ical::ReadResult& read) {
    if (!read.events.empty()) return read.events.front();
    if (read.items.empty() || !read.items.front().start) return std::nullopt;
    const CalendarItem& item = read.items.front();
    CalendarEvent event;
    event.day = item.start->day;
    event.uid = item.uid;
    event.summary = item.summary;
    event.description = item.description;
    return event;
}

// What importing another client's item does, the reader's own skips counted
// as the import's (an item outside the window is a refusal).
ImportReport importItem(const ical::ReadResult& read, bool dryRun) {
    ImportReport report = importEvents(read.events, dryRun);
    for (const auto& [reason, count] : read.skipped) report.skipped[reason] += count;
    return report;
}

// The lines the day's note stands for in its own item.
std::vector<std::string> shownNoteLines(CivilDay day) {
    std::optional<NoteText> note = readNote(day);
    return note ? ownNoteLines(eventForNote({day, std::move(*note)})) : std::vector<std::string>{};
}

// Erases the day's note: its file (kept while the other day of a shared name
// has its note) and its mark.
bool eraseNote(CivilDay day) {
    const std::optional<CivilDay> partner = sharedNamePartner(day);
    const bool fileShared = partner && noted(*partner);
    if (!fileShared && noteFileExists(day) && !eraseFile(noteFileOf(day))) return false;
    markOf(day) = 0;
    return true;
}

}  // namespace

SyncFailure NotesCollection::items(std::map<std::string, std::string>& items) {
    items.clear();
    loadMarks();
    for (const NotedDay& noted : notedDays(windowFirst(), windowLast()))
        items[noteUid(noted.day)] = ical::write({eventForNote(noted)});
    return {};
}

ParsedItem NotesCollection::parse(std::string_view text) const {
    const ical::ReadResult read = readEvents(text);
    if (!read.ok())
        return {false, "",
                "not valid iCalendar (line " + std::to_string(read.errorLine) + ": " + read.error +
                    ")"};
    if (read.items.empty()) return {false, "", "no event"};
    return {true, read.items.front().uid, ""};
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
    const ical::ReadResult read = readEvents(text);
    const std::optional<CalendarEvent> first = read.ok() ? firstEvent(read) : std::nullopt;
    if (!first) return false;
    const CalendarEvent& event = *first;
    const std::optional<CivilDay> uidDay = dayOfUid(event.uid);
    if (!uidDay) return holdsAlready(importItem(read, true));
    loadMarks();
    if (!inWindow(event.day) || !noted(event.day)) return false;
    if (*uidDay != event.day && inWindow(*uidDay) && noted(*uidDay)) return false;
    return shownNoteLines(event.day) == ownNoteLines(event);
}

TakeResult NotesCollection::take(const std::string& uid, std::string_view text) {
    const ical::ReadResult read = readEvents(text);
    const std::optional<CalendarEvent> first = read.ok() ? firstEvent(read) : std::nullopt;
    if (!first) return refused("not valid iCalendar");
    const std::optional<CivilDay> uidDay = dayOfUid(uid);
    if (!uidDay) return outcomeOf(importItem(read, false));

    const CalendarEvent& event = *first;
    const CivilDay day = event.day;
    if (!inWindow(day)) return refused(dayText(day) + " is outside the window");
    const std::vector<std::string> lines = ownNoteLines(event);
    if (lines.size() > static_cast<size_t>(NoteLineCount))
        return refused("longer than " + std::to_string(NoteLineCount) + " lines");
    loadMarks();
    const std::optional<CivilDay> partner = sharedNamePartner(day);
    if (partner && *partner != *uidDay && noted(*partner))
        return refused(dayText(day) + " shares its note file with the note of " +
                       dayText(*partner));
    const bool moved = *uidDay != day && inWindow(*uidDay) && noted(*uidDay);
    const bool same = noted(day) && shownNoteLines(day) == lines;
    if (same && !moved) return unchanged();

    // The new day first, marks and all, then the old day: a sync stopped between
    // leaves the note on both days, never on none.
    if (!same) {
        std::vector<std::string> cp437;
        cp437.reserve(lines.size());
        int unmapped = 0;
        for (const std::string& line : lines)
            cp437.push_back(toCp437(line, unmapped).substr(0, MaxNoteLine));
        writeNote(day, cp437);
    }
    markOf(day) = 1;
    saveMarks();
    if (moved) {
        if (!eraseNote(*uidDay))
            return refused("the note file of " + dayText(*uidDay) + " cannot be erased");
        saveMarks();
    }
    return taken();
}

// Erases a noted day's note. Of a day that is not noted only a mark left without
// its file (by a sync stopped between the two) is cleared; a file left without
// its mark is a note whose mark was lost, and stays.
TakeResult NotesCollection::remove(const std::string& uid) {
    const std::optional<CivilDay> day = dayOfUid(uid);
    if (!day) return unchanged();
    loadMarks();
    if (!inWindow(*day)) return unchanged();
    if (noted(*day)) {
        if (!eraseNote(*day)) return refused("its note file cannot be erased (read-only)");
    } else if (markOf(*day) != 0 && !noteFileExists(*day)) {
        markOf(*day) = 0;
    } else {
        return unchanged();
    }
    saveMarks();
    return taken();
}

// --- cards ---

namespace {

bool sameContact(const Contact& a, const Contact& b) {
    return a.company == b.company && a.last == b.last && a.first == b.first &&
           a.companyName == b.companyName && a.street == b.street && a.stZip == b.stZip &&
           a.city == b.city && a.phone == b.phone;
}

// The card number (1 … count) whose UID it is, or 0. The list must be loaded.
int cardNumberOf(std::string_view uid) {
    const std::vector<std::string> uids = cardUids(folderCards());
    const auto it = std::find(uids.begin(), uids.end(), uid);
    return it == uids.end() ? 0 : static_cast<int>(it - uids.begin()) + 1;
}

// A card of the loaded list with every field equal to the card's.
bool listHasEqual(const Card& card) {
    const CardList& list = folderCards();
    const Contact wanted = contactOf(card);
    for (int i = 1; i <= list.count; ++i)
        if (sameContact(contactOf(list.slots[i]), wanted)) return true;
    return false;
}

void takeOutCard(int number) {
    CardList& list = folderCards();
    closeGapAt(list, number);
    --list.count;
}

// As the editor adds a card: it waits in the first free slot, then goes to its place.
void putCardInPlace(const Card& card) {
    CardList& list = folderCards();
    ++list.count;
    list.slots[list.count] = card;
    insertCard(list, cardKey(card), NewCard);
}

}  // namespace

SyncFailure CardsCollection::items(std::map<std::string, std::string>& items) {
    items.clear();
    loadCardList();
    const CardList& list = folderCards();
    const std::vector<std::string> uids = cardUids(list);
    for (int i = 1; i <= list.count; ++i)
        items[uids[i - 1]] = vcardOf(list.slots[i], VCardVersion::V3, uids[i - 1]);
    return {};
}

ParsedItem CardsCollection::parse(std::string_view text) const {
    const vcard::ReadResult read = vcard::read(text);
    if (!read.ok())
        return {
            false, "",
            "not valid vCard (line " + std::to_string(read.errorLine) + ": " + read.error + ")"};
    if (read.cards.empty()) return {false, "", "no vCard"};
    const vcard::Property* uid = read.cards.front().find("UID");
    return {true, uid != nullptr ? vcard::unescape(uid->value) : "", ""};
}

// "dayvane-card-" and 16 hex digits, then "-N" for the second and later card of
// the same kind and names.
bool CardsCollection::isOwnUid(std::string_view uid) const {
    if (!uid.starts_with(CardUidPrefix)) return false;
    const std::string_view rest = uid.substr(CardUidPrefix.size());
    if (rest.size() < 16 || !std::all_of(rest.begin(), rest.begin() + 16, [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        }))
        return false;
    const std::string_view suffix = rest.substr(16);
    return suffix.empty() || (suffix.size() >= 2 && suffix[0] == '-' &&
                              std::all_of(suffix.begin() + 1, suffix.end(),
                                          [](char c) { return c >= '0' && c <= '9'; }));
}

bool CardsCollection::holds(std::string_view text) {
    const ContactsResult read = contactsFromVCard(text);
    if (!read.ok() || read.contacts.empty()) return false;
    const ParsedItem item = parse(text);
    if (!isOwnUid(item.uid)) return holdsAlready(importContacts(read.contacts, true));
    loadCardList();
    return listHasEqual(cardForContact(read.contacts.front()));
}

TakeResult CardsCollection::take(const std::string& uid, std::string_view text) {
    const ContactsResult read = contactsFromVCard(text);
    if (!read.ok()) return refused("not valid vCard");
    if (read.contacts.empty()) return refused("neither a person nor a company");
    if (!isOwnUid(uid)) return outcomeOf(importContacts(read.contacts, false));

    loadCardList();
    const Card card = cardForContact(read.contacts.front());
    const int number = cardNumberOf(uid);
    if (number != 0) {
        if (sameContact(contactOf(folderCards().slots[number]), contactOf(card)))
            return unchanged();
        takeOutCard(number);
    } else if (listHasEqual(card)) {
        return unchanged();
    } else if (folderCards().count >= MaxCards) {
        return refused("the card file is full");
    }
    // One save for taking out the old card and putting in the new one.
    putCardInPlace(card);
    saveCardList();
    return taken();
}

TakeResult CardsCollection::remove(const std::string& uid) {
    loadCardList();
    const int number = cardNumberOf(uid);
    if (number == 0) return unchanged();
    takeOutCard(number);
    saveCardList();
    return taken();
}

#include "hosts/web/exchange.h"

#include <emscripten.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "calendar/calendar.h"
#include "exchange/calendarcontent.h"
#include "exchange/cardexchange.h"
#include "exchange/folder.h"
#include "exchange/icsoutline.h"
#include "exchange/noteexchange.h"

namespace {

Host* programHost = nullptr;      // the web host, the program's
std::string answer;               // the text of the last answer
bool failed = false;              // the last answer is an error
IcsOutline outline;               // the first pass of the calendar being imported
std::vector<CalendarItem> items;  // its items as the page's reader gives them
std::vector<ReadNotice> notices;  // what the reading told, in file order

// A run-time error of the organiser's file code as the page says it.
std::string haltMessage(int status) {
    const FolderActivity& a = folderActivity();
    if (a.writing) return "cannot write " + a.file;
    if (status == 100)
        return a.file + " is damaged (shorter than its records); nothing was written";
    return "cannot read " + a.file + "; nothing was written";
}

CivilDay today() {
    const DateTime now = programHost->now();
    return {now.year, now.month, now.day};
}

// Runs the work in the data folder (the current directory) with a folder host,
// whose halt becomes an error answer; then the program's host is back.
const char* inFolder(const std::function<std::string()>& work) {
    FolderHost folder(today());
    setHost(&folder);
    setFolderToday(today());
    failed = false;
    try {
        answer = work();
    } catch (const FolderHalt& halt) {
        failed = true;
        answer = haltMessage(halt.status);
    }
    setHost(programHost);
    return answer.c_str();
}

const char* error(const std::string& message) {
    failed = true;
    answer = message;
    return answer.c_str();
}

void appendJsonString(std::string& json, const std::string& text) {
    json += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += char(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
            json += escape;
        } else {
            json += char(c);
        }
    }
    json += '"';
}

std::string eventsJson(const std::vector<CalendarEvent>& events) {
    std::string json = "{\"prodid\":";
    appendJsonString(json, NotesProdId);
    json += ",\"events\":[";
    for (const CalendarEvent& e : events) {
        if (&e != &events.front()) json += ',';
        json += "{\"year\":" + std::to_string(e.day.year) +
                ",\"month\":" + std::to_string(e.day.month) +
                ",\"day\":" + std::to_string(e.day.day) + ",\"uid\":";
        appendJsonString(json, e.uid);
        json += ",\"summary\":";
        appendJsonString(json, e.summary);
        json += ",\"description\":";
        appendJsonString(json, e.description);
        json += ",\"stamp\":" + std::to_string(e.stamp) + "}";
    }
    return json + "]}";
}

std::string numbersJson(const std::vector<int>& numbers) {
    std::string json = "[";
    for (const int n : numbers) json += (json.size() > 1 ? "," : "") + std::to_string(n);
    return json + "]";
}

std::string stringsJson(const std::vector<std::string>& texts) {
    std::string json = "[";
    for (const std::string& t : texts) {
        if (json.size() > 1) json += ',';
        appendJsonString(json, t);
    }
    return json + "]";
}

// What the import read: the first pass's and the window's skips and notices.
ImportReport importOfItems(bool dryRun) {
    const WindowSelection selection = occurrencesInWindow(items, windowFirst(), windowLast());
    ImportReport report = importEvents(dayEntries(items, selection), dryRun);
    for (const auto& [reason, count] : outline.skipped) report.skipped[reason] += count;
    for (const auto& [reason, count] : selection.skipped) report.skipped[reason] += count;
    std::vector<ReadNotice> told = outline.notices;
    told.insert(told.end(), notices.begin(), notices.end());
    told.insert(told.end(), selection.notices.begin(), selection.notices.end());
    notices = std::move(told);
    return report;
}

EventTime eventTime(int year, int month, int day, int seconds, const char* zone, int hasInstant,
                    double instant) {
    EventTime t;
    t.day = {year, month, day};
    if (seconds >= 0) t.seconds = seconds;
    t.zone = zone;
    if (hasInstant != 0) t.instant = static_cast<int64_t>(instant);
    return t;
}

}  // namespace

void setExchangeProgramHost(Host* host) { programHost = host; }

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* dayvaneExportCards(int csv, int vcard4) {
    return inFolder([&] {
        loadCardList();
        return csv ? csvOf(folderCards())
                   : vcardsOf(folderCards(), vcard4 ? VCardVersion::V4 : VCardVersion::V3);
    });
}

EMSCRIPTEN_KEEPALIVE const char* dayvaneExportNoteEvents() {
    return inFolder([] {
        loadMarks();
        std::vector<CalendarEvent> events;
        for (const NotedDay& noted : notedDays(windowFirst(), windowLast()))
            events.push_back(eventForNote(noted));
        return eventsJson(events);
    });
}

EMSCRIPTEN_KEEPALIVE const char* dayvanePrintMonthSvg() {
    return inFolder([] {
        loadMarks();
        // The month the calendar shows (this month before it has shown one),
        // laid out as dayvane-data prints it; the browser's dialog picks the paper.
        const CivilDay now = today();
        const bool shown = calendar.shownMonth >= 1 && calendar.shownMonth <= 12 &&
                           calendar.shownYear >= 1900 && calendar.shownYear <= 2099;
        const int year = shown ? calendar.shownYear : now.year;
        const int month = shown ? calendar.shownMonth : now.month;
        return svgOf(monthPage(monthContent(year, month, now, {}), PaperA4));
    });
}

EMSCRIPTEN_KEEPALIVE double dayvaneIcsMaxBytes() { return static_cast<double>(MaxIcsBytes); }

EMSCRIPTEN_KEEPALIVE const char* dayvaneIcsOutline(const char* bytes, int size) {
    items.clear();
    notices.clear();
    outline = outlineIcs(std::string_view(bytes, static_cast<size_t>(size)));
    if (!outline.ok())
        return error("line " + std::to_string(outline.errorLine) +
                     ": not valid iCalendar: " + outline.error);
    setFolderToday(today());
    const CivilDay first = windowFirst(), last = windowLast(), stop = nextDay(last);
    failed = false;
    answer = "{\"first\":" + std::to_string(first.year * 10000 + first.month * 100 + first.day) +
             ",\"last\":" + std::to_string(last.year * 10000 + last.month * 100 + last.day) +
             ",\"stop\":" + std::to_string(stop.year * 10000 + stop.month * 100 + stop.day) +
             ",\"maxSteps\":" + std::to_string(MaxExpansionSteps) +
             ",\"maxOccurrences\":" + std::to_string(MaxWindowOccurrences) +
             ",\"eventLines\":" + numbersJson(outline.eventLines) +
             ",\"replacedZones\":" + stringsJson(outline.replacedZones) + ",\"text\":";
    appendJsonString(answer, foldedText(outline.lines));
    outline.lines.clear();
    return (answer += "}").c_str();
}

EMSCRIPTEN_KEEPALIVE void dayvaneIcsItem(int line, const char* uid, const char* summary,
                                         const char* location, const char* description,
                                         double stamp, int cancelled, int recurring) {
    CalendarItem item;
    item.line = line;
    item.uid = uid;
    item.summary = summary;
    item.location = location;
    item.description = description;
    item.stamp = static_cast<int64_t>(stamp);
    item.cancelled = cancelled != 0;
    item.recurring = recurring != 0;
    items.push_back(std::move(item));
}

EMSCRIPTEN_KEEPALIVE void dayvaneIcsTime(int kind, int year, int month, int day, int seconds,
                                         const char* zone, int hasInstant, double instant) {
    if (items.empty()) return;
    CalendarItem& item = items.back();
    const EventTime t = eventTime(year, month, day, seconds, zone, hasInstant, instant);
    switch (kind) {
        case 0:
            item.start = t;
            break;
        case 1:
            item.end = t;
            break;
        case 2:
            item.recurrenceId = t;
            break;
        case 3:
            item.occurrenceStarts.push_back(t);
            break;
        default:
            item.exceptions.push_back(t);
            break;
    }
}

EMSCRIPTEN_KEEPALIVE void dayvaneIcsExpansionCut() {
    if (!items.empty()) items.back().expansionCut = true;
}

EMSCRIPTEN_KEEPALIVE const char* dayvaneIcsExpansionStart(const char* frequency, int interval,
                                                          int count, int byParts, int dayParts) {
    failed = false;
    if (items.empty() || !items.back().start) return error("no item with a start");
    const CalendarItem& item = items.back();
    const ExpansionStart from =
        expansionStart({frequency, interval, count >= 0 ? std::optional<int>(count) : std::nullopt,
                        byParts != 0, dayParts != 0},
                       *item.start, item.end, windowFirst(), windowLast());
    items.back().ruleNotFollowed = !from.followed;
    const CivilDay until = from.until.value_or(CivilDay{});
    answer = "{\"ended\":" + std::string(from.ended || !from.followed ? "true" : "false") +
             ",\"until\":" +
             std::to_string(from.until ? until.year * 10000 + until.month * 100 + until.day : 0) +
             ",\"count\":" + std::to_string(from.count.value_or(-1)) +
             ",\"year\":" + std::to_string(from.start.day.year) +
             ",\"month\":" + std::to_string(from.start.day.month) +
             ",\"day\":" + std::to_string(from.start.day.day) +
             ",\"seconds\":" + std::to_string(from.start.seconds.value_or(-1)) + "}";
    return answer.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* dayvaneIcsRefolded(const char* text) {
    failed = false;
    answer = refolded(text);
    return answer.c_str();
}

EMSCRIPTEN_KEEPALIVE void dayvaneIcsNotice(int line, const char* text) {
    notices.push_back({line, text});
}

EMSCRIPTEN_KEEPALIVE const char* dayvaneImportItemsFinish(int dryRun) {
    return inFolder([&] { return importOfItems(dryRun != 0).line(); });
}

EMSCRIPTEN_KEEPALIVE const char* dayvaneImportNotices() {
    std::string text;
    for (const ReadNotice& n : notices)
        text +=
            (n.line > 0 ? "line " + std::to_string(n.line) + ": " : std::string()) + n.text + "\n";
    answer = std::move(text);
    failed = false;
    return answer.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* dayvaneImportCards(int csv, const char* text, int dryRun) {
    const ContactsResult read = csv ? contactsFromCsv(text) : contactsFromVCard(text);
    if (!read.ok()) {
        return error("line " + std::to_string(read.errorLine) + ": not valid " +
                     (csv ? "CSV" : "vCard") + ": " + read.error);
    }
    return inFolder([&] {
        ImportReport report = importContacts(read.contacts, dryRun != 0);
        for (const auto& [reason, count] : read.skipped) report.skipped[reason] += count;
        return report.line();
    });
}

EMSCRIPTEN_KEEPALIVE int dayvaneExchangeFailed() { return failed ? 1 : 0; }
}

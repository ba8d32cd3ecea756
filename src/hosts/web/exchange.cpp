#include "hosts/web/exchange.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calendar/calendar.h"
#include "exchange/calendarcontent.h"
#include "exchange/cardexchange.h"
#include "exchange/folder.h"
#include "exchange/icsoutline.h"
#include "exchange/noteappointments.h"
#include "exchange/noteexchange.h"
#include "hosts/web/eventblock.h"

namespace {

Host* programHost = nullptr;  // the web host, the program's
std::string answer;           // the text of the last answer
bool failed = false;          // the last answer is an error
std::string icsBlock;         // the day entries of the calendar being imported (eventblock)
SkipCounts icsSkipped;        // what its reading left out, by reason

// The import under way: the block's entries taken up to `at`, on the day it
// started (a step past midnight must not move the window under it).
struct IcsImport {
    IcsImport(std::unique_ptr<OpenFolder> open, bool dryRun)
        : folder(std::move(open)), import(*folder, dryRun) {}
    std::unique_ptr<OpenFolder> folder;  // the folder on the day the import started
    EventImport import;
    size_t at = 0;
    bool written = false;              // all entries taken and the notes written beside their files
    std::optional<std::string> error;  // a step failed: the import ends with this
};
std::optional<IcsImport> icsImport;

// A file of the data folder that could not be read or written, as the page says it.
std::string errorMessage(const FolderError& error) {
    if (error.writing) return "cannot write " + error.file;
    if (error.status == 100)
        return error.file + " is damaged (shorter than its records); nothing was written";
    return "cannot read " + error.file + "; nothing was written";
}

CivilDay today() {
    const DateTime now = programHost->now();
    return {now.year, now.month, now.day};
}

// Runs the work on the folder in the data folder (the current directory) with a
// folder host; then the program's host is back. The folder's error (a file the
// work could not read or write) becomes an error answer.
const char* inFolder(OpenFolder& folder, const std::function<std::string()>& work) {
    FolderHost host(folder.today());
    setHost(&host);
    failed = false;
    answer = work();
    if (folder.error()) {
        failed = true;
        answer = errorMessage(folder.error());
    }
    setHost(programHost);
    return answer.c_str();
}

// The same with the folder open on today.
const char* inFolder(const std::function<std::string(OpenFolder&)>& work) {
    const auto folder = std::make_unique<OpenFolder>(today());  // 25 kB: not on the stack
    return inFolder(*folder, [&] { return work(*folder); });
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
                ",\"day\":" + std::to_string(e.day.day) +
                ",\"startMinute\":" + std::to_string(e.startMinute.value_or(-1)) +
                ",\"endMinute\":" + std::to_string(e.endMinute.value_or(-1)) +
                ",\"noteLine\":" + std::to_string(e.noteLine.value_or(0)) + ",\"uid\":";
        appendJsonString(json, e.uid);
        json += ",\"summary\":";
        appendJsonString(json, e.summary);
        json += ",\"location\":";
        appendJsonString(json, e.location);
        json += ",\"description\":";
        appendJsonString(json, e.description);
        json += ",\"stamp\":" + std::to_string(e.stamp) + "}";
    }
    return json + "]}";
}

}  // namespace

// Needed before the calls that ask today() or run in inFolder(): the first takes the date from
// this host, the second sets it back afterwards.
void setExchangeProgramHost(Host* host) { programHost = host; }

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* dayvaneExportCards(int csv, int vcard4) {
    return inFolder([&](OpenFolder& folder) {
        if (folder.loadCardList()) return std::string();
        return csv ? csvOf(folder.cards())
                   : vcardsOf(folder.cards(), vcard4 ? VCardVersion::V4 : VCardVersion::V3);
    });
}

EMSCRIPTEN_KEEPALIVE const char* dayvaneExportNoteEvents() {
    return inFolder([](OpenFolder& folder) {
        if (folder.loadMarks()) return std::string();
        std::vector<CalendarEvent> events;
        for (const NotedDay& noted : notedDays(folder, folder.windowFirst(), folder.windowLast())) {
            std::vector<CalendarEvent> own =
                ownEvents(noted.day, shownLines(noted.note), noted.note.lastWrite);
            events.insert(events.end(), own.begin(), own.end());
        }
        return eventsJson(events);
    });
}

EMSCRIPTEN_KEEPALIVE const char* dayvanePrintMonthSvg() {
    return inFolder([](OpenFolder& folder) {
        if (folder.loadMarks()) return std::string();
        // The month the calendar shows (this month before it has shown one),
        // laid out as dayvane-data prints it; the browser's dialog picks the paper.
        const CivilDay now = today();
        const bool shown = calendar.shownMonth >= 1 && calendar.shownMonth <= 12 &&
                           calendar.shownYear >= 1900 && calendar.shownYear <= 2099;
        const int year = shown ? calendar.shownYear : now.year;
        const int month = shown ? calendar.shownMonth : now.month;
        return svgOf(monthPage(monthContent(year, month, now, {}, &folder), PaperA4));
    });
}

EMSCRIPTEN_KEEPALIVE double dayvaneIcsMaxBytes() { return static_cast<double>(MaxIcsBytes); }

EMSCRIPTEN_KEEPALIVE const char* dayvaneIcsWindow() {
    failed = false;
    const auto folder = std::make_unique<OpenFolder>(today());
    const CivilDay first = folder->windowFirst(), last = folder->windowLast();
    answer = "{\"first\":" + std::to_string(first.year * 10000 + first.month * 100 + first.day) +
             ",\"last\":" + std::to_string(last.year * 10000 + last.month * 100 + last.day) + "}";
    return answer.c_str();
}

EMSCRIPTEN_KEEPALIVE void dayvaneIcsClear() {
    icsImport.reset();
    icsBlock.clear();
    icsSkipped.clear();
}

EMSCRIPTEN_KEEPALIVE char* dayvaneIcsBlock(int size) {
    icsImport.reset();
    icsBlock.assign(static_cast<size_t>(std::max(size, 0)), '\0');
    return icsBlock.data();
}

EMSCRIPTEN_KEEPALIVE void dayvaneIcsSkipped(const char* reason, int count) {
    icsSkipped[reason] += count;
}

EMSCRIPTEN_KEEPALIVE const char* dayvaneIcsImportStart(int dryRun) {
    icsImport.reset();
    auto folder = std::make_unique<OpenFolder>(today());
    OpenFolder& open = *folder;  // moved into the import, where it stays
    const char* said = inFolder(open, [&] {
        icsImport.emplace(std::move(folder), dryRun != 0);
        return std::string();
    });
    if (failed) icsImport.reset();  // its marks could not be read: no import under way
    return said;
}

EMSCRIPTEN_KEEPALIVE int dayvaneIcsImportStep(double budgetMs) {
    if (!icsImport || icsImport->error) return 0;
    IcsImport& run = *icsImport;
    const double until = emscripten_get_now() + budgetMs;
    inFolder(*run.folder, [&] {
        CalendarEvent event;
        // The clock is asked every few entries: an entry takes a few microseconds.
        for (int n = 1; run.at < icsBlock.size(); ++n) {
            if (!eventblock::readOne(icsBlock, run.at, event)) {
                run.error = "the calendar module's entries are cut short";
                return std::string();
            }
            run.import.take(event);
            if (run.folder->error()) return std::string();
            if (n % 32 == 0 && emscripten_get_now() >= until) return std::string();
        }
        // Then the notes, each written beside its file; the end renames them.
        for (int n = 1; !run.written; ++n) {
            run.written = !run.import.writeNext();
            if (n % 8 == 0 && emscripten_get_now() >= until) break;
        }
        return std::string();
    });
    if (failed) run.error = answer;
    return !run.error && !run.written ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* dayvaneIcsImportEnd() {
    if (!icsImport) return error("no import under way");
    std::optional<IcsImport> run = std::move(icsImport);
    icsImport.reset();
    if (run->error) return error(*run->error);
    return inFolder(*run->folder, [&] {
        ImportReport report = run->import.finish();
        for (const auto& [reason, count] : icsSkipped) report.skipped[reason] += count;
        return report.line();
    });
}

EMSCRIPTEN_KEEPALIVE const char* dayvaneImportCards(int csv, const char* text, int dryRun) {
    const ContactsResult read = csv ? contactsFromCsv(text) : contactsFromVCard(text);
    if (!read.ok()) {
        return error("line " + std::to_string(read.errorLine) + ": not valid " +
                     (csv ? "CSV" : "vCard") + ": " + read.error);
    }
    return inFolder([&](OpenFolder& folder) {
        ImportReport report = importContacts(folder, read.contacts, dryRun != 0);
        for (const auto& [reason, count] : read.skipped) report.skipped[reason] += count;
        // The lines dayvane-data prints, in one line for the page's bar: the
        // report first (the page reads its count), then the fields cut.
        std::string said = report.line();
        for (const std::string& line : report.cutLines()) said += "; " + line;
        return said;
    });
}

// Speaks of the latest answer: dayvaneImportNotices() clears the flag, so the outcome of an import
// must be asked before its notices.
EMSCRIPTEN_KEEPALIVE int dayvaneExchangeFailed() { return failed ? 1 : 0; }
}

// The page's calendar module: the iCalendar codec of dayvane-data (libical and
// the exchange rules) in a program of its own, run in a worker of the page
// (page/calendar-worker.js) at the first import or export, so that the page's
// first screen neither waits for it nor carries it. It reads a file's bytes
// into the day entries of the window and writes the notes' events, exactly as
// dayvane-data does; the organiser's program then imports the entries.
// Each answer is text that stays valid until the next call.

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/calendarevent.h"
#include "hosts/web/eventblock.h"
#include "ical/icalendar.h"

namespace {

std::string answer;
std::string block;  // the last reading's entries (eventblock)
std::vector<CalendarEvent> toWrite;

void appendJsonString(std::string& json, std::string_view text) {
    json += '"';
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned{c});
            json += escape;
        } else {
            json += static_cast<char>(c);
        }
    }
    json += '"';
}

CivilDay dayOf(int yyyymmdd) { return {yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100}; }

}  // namespace

extern "C" {

// The calendar's events over the window (first and last as yyyymmdd): their
// number, with what the reading told, as JSON {errorLine, error, events,
// skipped: {reason: count}, notices: ["line N: …", …]} (errorLine 0 when the
// text is valid); the entries themselves in the block (dayvaneCalendarBlock).
EMSCRIPTEN_KEEPALIVE const char* dayvaneCalendarRead(const char* bytes, int size, int first,
                                                     int last) {
    const ical::ReadResult read =
        ical::read(std::string_view(bytes, static_cast<size_t>(size)), dayOf(first), dayOf(last));
    answer = "{\"errorLine\":" + std::to_string(read.errorLine) + ",\"error\":";
    appendJsonString(answer, read.error);
    block.clear();
    for (const CalendarEvent& e : read.events) eventblock::append(block, e);
    answer += ",\"events\":" + std::to_string(read.events.size());
    answer += ",\"skipped\":{";
    bool firstReason = true;
    for (const auto& [reason, count] : read.skipped) {
        if (!firstReason) answer += ',';
        firstReason = false;
        appendJsonString(answer, reason);
        answer += ':' + std::to_string(count);
    }
    answer += "},\"notices\":[";
    for (const ReadNotice& n : read.notices) {
        if (&n != &read.notices.front()) answer += ',';
        appendJsonString(answer,
                         (n.line > 0 ? "line " + std::to_string(n.line) + ": " : "") + n.text);
    }
    return (answer += "]}").c_str();
}

// The last reading's entries as a block of bytes (hosts/web/eventblock.h).
EMSCRIPTEN_KEEPALIVE const char* dayvaneCalendarBlock() { return block.data(); }
EMSCRIPTEN_KEEPALIVE int dayvaneCalendarBlockSize() { return static_cast<int>(block.size()); }

// The events to write, one a call, then the calendar dayvane-data's export
// writes of them.
EMSCRIPTEN_KEEPALIVE void dayvaneCalendarEvent(int year, int month, int day, int startMinute,
                                               int endMinute, int noteLine, const char* uid,
                                               const char* summary, const char* location,
                                               const char* description, double stamp) {
    CalendarEvent e;
    e.day = {year, month, day};
    if (startMinute >= 0) e.startMinute = startMinute;
    if (startMinute >= 0 && endMinute >= 0) e.endMinute = endMinute;
    if (noteLine > 0) e.noteLine = noteLine;
    e.uid = uid;
    e.summary = summary;
    e.location = location;
    e.description = description;
    e.stamp = static_cast<int64_t>(stamp);
    toWrite.push_back(std::move(e));
}

// The zone the page's clock is on (the browser's, a zone database name):
// the system's zone of the reader and writer, as TZ is the programs'. The
// writer checks the name against the zone files it has.
EMSCRIPTEN_KEEPALIVE void dayvaneCalendarZone(const char* name) {
    if (name != nullptr && name[0] != '\0') ::setenv("TZ", name, 1);
}

EMSCRIPTEN_KEEPALIVE const char* dayvaneCalendarWrite() {
    answer = ical::write(toWrite);
    toWrite.clear();
    return answer.c_str();
}
}

// The first pass over an iCalendar file: nesting, limits, time zones whose
// rules a library would expand without end.

#include "exchange/icsoutline.h"

#include <algorithm>
#include <map>
#include <set>

#include "data/utf8.h"
#include "exchange/text.h"

namespace {

// The property's name: up to its first ";" or ":".
std::string nameOf(std::string_view line) {
    return upperAscii(line.substr(0, std::min(line.find(';'), line.find(':'))));
}

std::string_view valueOf(std::string_view line) {
    const size_t colon = line.find(':');
    return colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
}

// Invalid UTF-8 as U+FFFD, as a browser reads the file.
void makeValidUtf8(std::string& text) {
    // NUL is valid UTF-8 and has to be looked for separately.
    if (utf8::valid(text) && text.find('\0') == std::string::npos) return;
    std::string out;
    out.reserve(text.size() + 16);
    size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = utf8::next(text, pos);
        utf8::append(out, c == 0xFFFFFFFF || c == 0 ? 0xFFFD : c);
    }
    text = std::move(out);
}

// The rule's INTERVAL (1 when it has none), at most one past the limit.
long ruleInterval(std::string_view rule) {
    const std::string text = upperAscii(rule);
    size_t at = text.find("INTERVAL=");
    if (at == std::string::npos) return 1;
    at += 9;
    long interval = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        interval = std::min<long>(interval * 10 + (text[at] - '0'), MaxIcsRuleInterval + 1);
    return interval;
}

// The TZID parameters of a property line ("DTSTART;TZID=Europe/Helsinki:...",
// a quoted value too), before its value.
void addZonesOf(std::string_view line, std::set<std::string>& zones) {
    bool quoted = false;
    size_t start = std::string_view::npos;  // after the ';' of the parameter being read
    for (size_t i = 0; i <= line.size(); ++i) {
        const char c = i < line.size() ? line[i] : ':';
        if (c == '"') quoted = !quoted;
        if (quoted || (c != ';' && c != ':')) continue;
        if (start != std::string_view::npos) {
            const std::string_view parameter = line.substr(start, i - start);
            if (upperAscii(parameter.substr(0, 5)) == "TZID=") {
                std::string_view value = parameter.substr(5);
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                    value = value.substr(1, value.size() - 2);
                zones.emplace(value);
            }
        }
        if (c == ':') return;
        start = i + 1;
    }
}

// A line as a report names it: its first 75 bytes, never cut inside a UTF-8
// sequence.
std::string shownLine(const std::string& text) {
    constexpr size_t Width = 75;
    if (text.size() <= Width) return text;
    size_t cut = Width;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

// A component directly in a VCALENDAR (an event, a time zone, a to-do), held
// until its END shows whether it is kept.
struct PendingComponent {
    std::string name;
    int line = 0;
    std::vector<ContentLine> lines;
    size_t bytes = 0;
    int properties = 0;
    std::string fault;  // why it is left out; empty: kept
    int faultLine = 0;
    bool unreadable = false;      // left out for a line that cannot be read: not valid
    std::string faultText;        // that line
    std::string tzid;             // a VTIMEZONE's TZID
    std::set<std::string> zones;  // the TZIDs its lines name

    // Only the first fault is kept. The lines stored so far are released at once, and property()
    // stores no more of them, so a component that is left out costs no further memory.
    void leaveOut(std::string why, int at) {
        if (!fault.empty()) return;
        fault = std::move(why);
        faultLine = at;
        lines.clear();
        lines.shrink_to_fit();
    }

    void cannotRead(const ContentLine& unreadableLine) {
        if (!fault.empty()) return;
        unreadable = true;
        faultText = shownLine(unreadableLine.text);
        const int at = unreadableLine.line;
        leaveOut("not valid: line " + std::to_string(at) + " cannot be read: " + faultText, at);
    }
};

// A VEVENT kept, as its lines stand in the outline.
struct KeptEvent {
    int line = 0;                 // its BEGIN line
    size_t first = 0, end = 0;    // its lines in IcsOutline::lines
    std::set<std::string> zones;  // the TZIDs it names
};

class Outliner {
public:
    Outliner(IcsOutline& out, const IcsPropertyCheck& readable, std::string_view text, bool apart)
        : out_(out), readable_(readable), text_(text), apart_(apart) {}

    // The line that starts at `at` in the text and the one after it at `next`.
    bool take(ContentLine& line, size_t at, size_t next) {
        at_ = at;
        next_ = next;
        // A line without a colon is no content line: in a component, that
        // component is not valid; elsewhere the text is not iCalendar.
        if (line.text.find(':') == std::string::npos) {
            if (open_.size() < 2)
                return fail(line.line, "not an iCalendar property: " + line.text.substr(0, 40));
            pending_.cannotRead(line);
            return true;
        }
        const std::string fault = lineFault(line);
        std::string keyword, name;
        if (fault.empty() && boundary(line.text, keyword, name))
            return keyword == "BEGIN" ? begin(line, name) : end(line, name);
        if (open_.empty()) return fail(line.line, "text outside a VCALENDAR");
        if (open_.size() == 1) {
            if (!fault.empty()) return fail(line.line, fault.substr(fault.find(' ') + 1));
            if (readable_ && !readable_(line.text)) {
                out_.notices.push_back(
                    {line.line, "skipped: a line that cannot be read: " + shownLine(line.text)});
                return true;
            }
            out_.lines.push_back(std::move(line));
            return true;
        }
        property(line, fault);
        return true;
    }

    bool finish() {
        if (!open_.empty())
            return fail(open_.back().second, "BEGIN:" + open_.back().first + " is never ended");
        if (out_.lines.empty()) return fail(1, "no VCALENDAR in the text");
        leaveOutEventsInInvalidZones();
        return true;
    }

private:
    // Why the line cannot be kept; a NUL and invalid UTF-8 become U+FFFD (a
    // "?" in a note, counted), as a browser reads them.
    static std::string lineFault(ContentLine& line) {
        if (line.text.size() > MaxIcsLineBytes)
            return "with a line longer than " + std::to_string(MaxIcsLineBytes >> 20) + " MiB";
        makeValidUtf8(line.text);
        return "";
    }

    static bool boundary(const std::string& line, std::string& keyword, std::string& name) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon > 5) return false;
        keyword = upperAscii(std::string_view(line).substr(0, colon));
        if (keyword != "BEGIN" && keyword != "END") return false;
        name = upperAscii(std::string_view(line).substr(colon + 1));
        return true;
    }

    bool fail(int line, std::string why) {
        out_.errorLine = line;
        out_.error = std::move(why);
        return false;
    }

    bool begin(ContentLine& line, const std::string& name) {
        if (open_.empty() && name != "VCALENDAR")
            return fail(line.line, "BEGIN:" + name + " outside a VCALENDAR");
        open_.emplace_back(name, line.line);
        if (open_.size() == 1) {
            ++calendars_;
            out_.lines.push_back(std::move(line));
        } else if (open_.size() == 2) {
            pending_ = PendingComponent{};
            pending_.name = name;
            pending_.line = line.line;
            pendingAt_ = at_;
            property(line, "");
        } else {
            if (static_cast<int>(open_.size()) > MaxIcsNesting)
                leaveOut(
                    nullptr,
                    "with components nested more than " + std::to_string(MaxIcsNesting) + " deep",
                    line.line);
            property(line, "");
        }
        return true;
    }

    bool end(ContentLine& line, const std::string& name) {
        // Must match the innermost BEGIN, so an END:VEVENT while a VALARM is open refuses the
        // text.
        if (open_.empty() || open_.back().first != name)
            return fail(line.line, "END:" + name + " without its BEGIN");
        open_.pop_back();
        if (open_.empty()) {
            out_.lines.push_back(std::move(line));
        } else {
            // The END line has to be added before settle() moves the lines out. The name was
            // popped above, so depth 1 means that the component directly in the VCALENDAR has just
            // closed.
            property(line, "");
            if (open_.size() == 1) settle();
        }
        return true;
    }

    // An event left apart has its lines checked by the reader; one that meets
    // a limit is checked here first (its lines so far and `current`), so that
    // a line that cannot be read is told as it would be without the limit.
    bool checkedLater(const PendingComponent& c) const { return apart_ && c.name == "VEVENT"; }

    void leaveOut(const ContentLine* current, std::string why, int at) {
        PendingComponent& c = pending_;
        if (c.fault.empty() && readable_ && checkedLater(c)) {
            for (const ContentLine& l : c.lines)
                if (!isComponentBoundary(l.text) && !readable_(l.text)) return c.cannotRead(l);
            if (current != nullptr && !isComponentBoundary(current->text) &&
                !readable_(current->text))
                return c.cannotRead(*current);
        }
        c.leaveOut(std::move(why), at);
    }

    void property(ContentLine& line, const std::string& fault) {
        PendingComponent& c = pending_;
        if (!fault.empty()) leaveOut(nullptr, fault, line.line);
        const std::string name = nameOf(line.text);
        if (c.name == "VTIMEZONE" && name == "TZID" && c.tzid.empty())
            c.tzid = std::string(valueOf(line.text));
        if (c.name == "VEVENT") addZonesOf(line.text, c.zones);
        std::string keyword, component;
        if (c.fault.empty() && readable_ && !checkedLater(c) &&
            !boundary(line.text, keyword, component) && !readable_(line.text))
            c.cannotRead(line);
        if (name == "RRULE" && ruleInterval(valueOf(line.text)) > MaxIcsRuleInterval)
            leaveOut(&line, "with a rule of an INTERVAL over " + std::to_string(MaxIcsRuleInterval),
                     line.line);
        if (++c.properties > MaxIcsItemProperties)
            leaveOut(&line, "of more than " + std::to_string(MaxIcsItemProperties) + " properties",
                     line.line);
        c.bytes += line.text.size();
        if (c.bytes > MaxIcsItemBytes)
            leaveOut(&line, "larger than " + std::to_string(MaxIcsItemBytes >> 20) + " MiB",
                     line.line);
        if (c.fault.empty()) c.lines.push_back(std::move(line));
    }

    // The component has ended: kept, or left out and told.
    void settle() {
        PendingComponent& c = pending_;
        if (c.fault.empty() && c.name == "VTIMEZONE") checkZone(c);
        const bool event = c.name == "VEVENT";
        if (!event && c.name != "VTIMEZONE") ++out_.skipped["not an event"];
        if (!c.fault.empty()) {
            const std::string where = c.faultLine != c.line && !c.unreadable
                                          ? " (line " + std::to_string(c.faultLine) + ")"
                                          : "";
            out_.notices.push_back({c.line, "skipped: " + c.name + " " + c.fault + where});
            if (event) ++out_.skipped[c.unreadable ? "not valid" : "past a size limit"];
            if (event && c.unreadable) out_.notValid.push_back({c.line, c.faultLine, c.faultText});
            if (c.name == "VTIMEZONE" && c.unreadable)
                invalidZones_[c.tzid] = {c.line, c.faultLine, c.faultText};
            return;
        }
        if (event && apart_) {
            out_.events.push_back({text_.substr(pendingAt_, next_ - pendingAt_), c.line,
                                   calendars_ - 1, std::move(c.zones)});
            c.lines.clear();
            return;
        }
        if (event) {
            out_.eventLines.push_back(c.line);
            events_.push_back({c.line, out_.lines.size(), out_.lines.size() + c.lines.size(),
                               std::move(c.zones)});
        } else if (c.name == "VTIMEZONE") {
            validZones_.insert(c.tzid);
        }
        out_.lines.insert(out_.lines.end(), std::make_move_iterator(c.lines.begin()),
                          std::make_move_iterator(c.lines.end()));
        c.lines.clear();
    }

    // An event's times in a zone whose definition cannot be read cannot be
    // told: each event naming such a zone (and no valid VTIMEZONE of that
    // name) is left out as not valid, wherever the zone stands in the file.
    void leaveOutEventsInInvalidZones() {
        for (const std::string& tzid : validZones_) invalidZones_.erase(tzid);
        if (apart_) out_.invalidZones = invalidZones_;
        if (invalidZones_.empty()) return;
        std::vector<ContentLine> kept;
        std::vector<int> keptEvents;
        size_t next = 0;  // the first line of out_.lines not yet taken
        for (const KeptEvent& e : events_) {
            const auto zone = std::find_if(e.zones.begin(), e.zones.end(), [&](const auto& tzid) {
                return invalidZones_.contains(tzid);
            });
            if (zone == e.zones.end()) {
                keptEvents.push_back(e.line);
                continue;
            }
            const IcsInvalidZone& z = invalidZones_.at(*zone);
            std::move(out_.lines.begin() + static_cast<long>(next),
                      out_.lines.begin() + static_cast<long>(e.first), std::back_inserter(kept));
            next = e.end;
            out_.notices.push_back({e.line, "skipped: VEVENT not valid: its time zone " + *zone +
                                                " cannot be read (line " +
                                                std::to_string(z.faultLine) + ")"});
            ++out_.skipped["not valid"];
            out_.notValid.push_back({e.line, z.faultLine, z.faultText});
        }
        std::move(out_.lines.begin() + static_cast<long>(next), out_.lines.end(),
                  std::back_inserter(kept));
        out_.lines = std::move(kept);
        out_.eventLines = std::move(keptEvents);
        const auto byLine = [](const auto& a, const auto& b) { return a.line < b.line; };
        std::stable_sort(out_.notices.begin(), out_.notices.end(), byLine);
        std::stable_sort(out_.notValid.begin(), out_.notValid.end(), byLine);
    }

    void checkZone(PendingComponent& c) {
        std::string tzid;
        bool yearly = true;
        for (const ContentLine& l : c.lines) {
            const std::string name = nameOf(l.text);
            if (name == "TZID" && tzid.empty()) tzid = std::string(valueOf(l.text));
            if (name == "RRULE" && !yearlyZoneRule(valueOf(l.text))) yearly = false;
        }
        if (yearly) return;
        out_.replacedZones.push_back(tzid);
        c.leaveOut("whose rules are not yearly", c.line);
    }

    IcsOutline& out_;
    const IcsPropertyCheck& readable_;
    std::string_view text_;
    bool apart_ = false;
    size_t at_ = 0, next_ = 0;  // where the line taken starts in text_, and the next one
    size_t pendingAt_ = 0;      // where the pending component's BEGIN line starts
    size_t calendars_ = 0;      // the VCALENDARs begun
    std::vector<std::pair<std::string, int>> open_;  // component names and their BEGIN lines
    PendingComponent pending_;
    std::vector<KeptEvent> events_;                       // the VEVENTs kept, in order
    std::map<std::string, IcsInvalidZone> invalidZones_;  // VTIMEZONEs not valid, by TZID
    std::set<std::string> validZones_;                    // the TZIDs of VTIMEZONEs kept
};

}  // namespace

bool yearlyZoneRule(std::string_view rule) {
    bool yearly = false;
    size_t start = 0;
    while (start <= rule.size()) {
        size_t end = rule.find(';', start);
        if (end == std::string_view::npos) end = rule.size();
        const std::string part = upperAscii(rule.substr(start, end - start));
        start = end + 1;
        const std::string key = part.substr(0, part.find('='));
        const std::string value =
            part.find('=') == std::string::npos ? "" : part.substr(key.size() + 1);
        const auto values = std::count(value.begin(), value.end(), ',') + 1;
        if (key == "FREQ")
            yearly = value == "YEARLY";
        else if (key == "BYMONTH" || key == "BYDAY")
            yearly = yearly && values == 1;
        else if (key == "BYMONTHDAY")
            yearly = yearly && values <= 7;
        else if (key != "UNTIL" && key != "COUNT" && key != "WKST" && key != "INTERVAL" &&
                 !key.empty())
            return false;
    }
    return yearly;
}

namespace {

IcsOutline outline(std::string_view text, const IcsPropertyCheck& readable, bool apart) {
    IcsOutline out;
    if (text.size() > MaxIcsBytes) {
        out.errorLine = 1;
        out.error = "larger than " + std::to_string(MaxIcsBytes >> 20) + " MiB";
        return out;
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Outliner outliner(out, readable, text, apart);
    ContentLineReader reader(text);
    ContentLine line;
    size_t at = reader.position();
    while (reader.next(line)) {
        const size_t next = reader.position();
        if (!line.text.empty() && !outliner.take(line, at, next)) return out;
        at = next;
    }
    outliner.finish();
    return out;
}

}  // namespace

IcsOutline outlineIcs(std::string_view text, const IcsPropertyCheck& readable) {
    return outline(text, readable, false);
}

IcsOutline outlineIcsEventsApart(std::string_view text, const IcsPropertyCheck& readable) {
    return outline(text, readable, true);
}

bool isComponentBoundary(const std::string& line) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon > 5) return false;
    const std::string keyword = upperAscii(std::string_view(line).substr(0, colon));
    return keyword == "BEGIN" || keyword == "END";
}

std::vector<ContentLine> linesOf(const IcsEvent& event) {
    std::vector<ContentLine> lines;
    ContentLineReader reader(event.text);
    ContentLine line;
    while (reader.next(line)) {
        if (line.text.empty()) continue;
        line.line += event.line - 1;
        makeValidUtf8(line.text);
        lines.push_back(std::move(line));
    }
    return lines;
}

void leaveOutUnreadable(IcsOutline& outline, const IcsEvent& event, const ContentLine& line) {
    const std::string text = shownLine(line.text);
    outline.notices.push_back({event.line, "skipped: VEVENT not valid: line " +
                                               std::to_string(line.line) +
                                               " cannot be read: " + text});
    ++outline.skipped["not valid"];
    outline.notValid.push_back({event.line, line.line, text});
}

bool leaveOutInInvalidZone(IcsOutline& outline, const IcsEvent& event) {
    if (outline.invalidZones.empty()) return false;
    const auto zone = std::find_if(event.zones.begin(), event.zones.end(), [&](const auto& tzid) {
        return outline.invalidZones.contains(tzid);
    });
    if (zone == event.zones.end()) return false;
    const IcsInvalidZone& z = outline.invalidZones.at(*zone);
    outline.notices.push_back({event.line, "skipped: VEVENT not valid: its time zone " + *zone +
                                               " cannot be read (line " +
                                               std::to_string(z.faultLine) + ")"});
    ++outline.skipped["not valid"];
    outline.notValid.push_back({event.line, z.faultLine, z.faultText});
    return true;
}

void sortByLine(IcsOutline& outline) {
    const auto byLine = [](const auto& a, const auto& b) { return a.line < b.line; };
    std::stable_sort(outline.notices.begin(), outline.notices.end(), byLine);
    std::stable_sort(outline.notValid.begin(), outline.notValid.end(), byLine);
}

std::string foldedText(const std::vector<ContentLine>& lines) {
    size_t size = 0;
    // Each fold adds three bytes and the line end two; dividing by 70 rather than 74 allows for
    // cuts made early.
    for (const ContentLine& l : lines) size += l.text.size() + l.text.size() / 70 * 3 + 2;
    std::string out;
    out.reserve(size);
    for (const ContentLine& l : lines) appendFolded(out, l.text);
    return out;
}

// Joins the existing folds first and then folds anew, so the old breaks leave no trace; empty
// lines are dropped and each line ends in CR LF.
std::string refolded(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    ContentLineReader reader(text);
    ContentLine line;
    while (reader.next(line))
        if (!line.text.empty()) appendFolded(out, line.text);
    return out;
}

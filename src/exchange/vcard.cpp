// The vCard reader and writer. The reader works in three steps: physical lines
// become logical ones (unfolding, quoted-printable soft breaks), a logical line
// becomes a property (group, name, parameters, value), and the value is
// decoded to UTF-8.

#include "exchange/vcard.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "data/utf8.h"
#include "exchange/contentlines.h"
#include "exchange/text.h"

namespace vcard {

namespace {

// Content lines' names and parameters are case-blind in ASCII alone.
char upperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return upperChar(x) == upperChar(y);
           });
}

// Whether text holds word (in capitals), in any case, without a copy of text.
bool holdsNoCase(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [](char x, char y) { return upperChar(x) == y; }) != text.end();
}

// A name's characters are ASCII letters, digits and "-" (RFC 6350 3.3),
// whatever the locale says a letter is.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

Parameter parseParameter(std::string_view part) {
    Parameter p;
    const size_t eq = part.find('=');
    if (eq == std::string_view::npos) {
        // vCard 2.1 writes types bare: TEL;WORK;VOICE:
        p.name = "TYPE";
        p.value = std::string(part);
        // ... and the encoding too: ADR;QUOTED-PRINTABLE:
        const std::string u = upperAscii(part);
        if (u == "QUOTED-PRINTABLE" || u == "BASE64" || u == "8BIT" || u == "7BIT")
            p.name = "ENCODING";
        return p;
    }
    p.name = upperAscii(part.substr(0, eq));
    std::string_view value = part.substr(eq + 1);
    std::string out;
    for (char c : value)
        if (c != '"') out += c;
    p.value = out;
    return p;
}

bool parseProperty(const ContentLine& raw, Property& property, std::string& error) {
    const std::string_view line = raw.text;
    const size_t colon = valueColon(line);
    if (colon == std::string_view::npos) {
        error = "not a property (no colon)";
        return false;
    }
    const std::vector<std::string_view> head = splitHead(line.substr(0, colon));
    std::string_view name = head[0];
    const size_t dot = name.find('.');
    if (dot != std::string_view::npos) {
        property.group = std::string(name.substr(0, dot));
        name = name.substr(dot + 1);
    }
    if (name.empty() || !std::all_of(name.begin(), name.end(), isNameChar) ||
        !std::all_of(property.group.begin(), property.group.end(), isNameChar)) {
        error = "not a property name: " + std::string(head[0]);
        return false;
    }
    property.name = upperAscii(name);
    for (size_t i = 1; i < head.size(); ++i) {
        if (head[i].empty()) continue;
        property.parameters.push_back(parseParameter(head[i]));
    }
    property.value = std::string(line.substr(colon + 1));
    property.line = raw.line;
    return true;
}

const Parameter* findParameter(const Property& p, std::string_view name) {
    for (const Parameter& q : p.parameters)
        if (q.name == name) return &q;
    return nullptr;
}

bool isQuotedPrintable(const Property& p) {
    const Parameter* e = findParameter(p, "ENCODING");
    return e != nullptr && equalsNoCase(e->value, "QUOTED-PRINTABLE");
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string decodeQuotedPrintable(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '=' && i + 2 < value.size() && hexValue(value[i + 1]) >= 0 &&
            hexValue(value[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2]));
            i += 2;
        } else if (value[i] == '=' && i + 1 == value.size()) {
            // a soft break left at the very end
        } else {
            out += value[i];
        }
    }
    return out;
}

// Bytes 0x80 ... 0x9F of windows-1252; the others equal ISO 8859-1.
constexpr char32_t Windows1252High[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

std::string fromSingleByte(std::string_view bytes, bool windows1252) {
    std::string out;
    for (char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        char32_t cp = b;
        if (windows1252 && b >= 0x80 && b < 0xA0) cp = Windows1252High[b - 0x80];
        utf8::append(out, cp);
    }
    return out;
}

// The value as UTF-8: a declared single-byte charset is converted; text that
// is not UTF-8 where UTF-8 is due is taken as windows-1252, the usual culprit.
std::string toUtf8(const Property& p, std::string value) {
    const Parameter* charset = findParameter(p, "CHARSET");
    const std::string cs = charset ? upperAscii(charset->value) : "";
    if (cs == "ISO-8859-1" || cs == "LATIN1" || cs == "ISO8859-1")
        return fromSingleByte(value, false);
    if (cs == "WINDOWS-1252" || cs == "CP1252") return fromSingleByte(value, true);
    if (utf8::valid(value)) return value;
    return fromSingleByte(value, true);
}

// A value as a message shows it: a hostile one is cut, not copied whole.
std::string shown(std::string_view value) {
    constexpr size_t Shown = 40;
    return value.size() <= Shown ? std::string(value) : std::string(value.substr(0, Shown)) + "...";
}

std::string mebibytes(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// The card being read, and whether it has passed one of a card's limits.
struct CardInReading {
    Card card;
    size_t bytes = 0;
    std::string overLimit;  // why it is skipped; empty while it is within them

    // Counts a content line; false once the card is past a limit.
    bool take(const ContentLine& raw) {
        bytes += raw.text.size();
        if (overLimit.empty() && raw.text.size() > MaxLineBytes)
            overLimit = "a line longer than " + mebibytes(MaxLineBytes) + " (line " +
                        std::to_string(raw.line) + ")";
        if (overLimit.empty() && bytes > MaxCardBytes)
            overLimit = "a vCard longer than " + mebibytes(MaxCardBytes);
        if (overLimit.empty() && card.properties.size() >= MaxCardProperties)
            overLimit = "more than " + std::to_string(MaxCardProperties) + " properties";
        if (!overLimit.empty()) card.properties.clear();
        return overLimit.empty();
    }
};

}  // namespace

size_t valueColon(std::string_view line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) return i;
    }
    return std::string_view::npos;
}

std::vector<std::string_view> splitHead(std::string_view head) {
    std::vector<std::string_view> parts;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < head.size(); ++i) {
        if (head[i] == '"') quoted = !quoted;
        if (head[i] == ';' && !quoted) {
            parts.push_back(head.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(head.substr(start));
    return parts;
}

// Whether the value is quoted-printable is told by the part before the value,
// looked at once, so that a value broken a million times is read in one pass.
bool nextLogicalLine(ContentLineReader& lines, ContentLine& raw) {
    if (!lines.next(raw)) return false;
    const size_t colon = valueColon(raw.text);
    if (colon == std::string::npos ||
        !holdsNoCase(std::string_view(raw.text).substr(0, colon), "QUOTED-PRINTABLE"))
        return true;
    while (!raw.text.empty() && raw.text.back() == '=' && !lines.atEnd()) {
        raw.text.pop_back();
        lines.appendNext(raw);
    }
    return true;
}

const Property* Card::find(std::string_view name) const {
    for (const Property& p : properties)
        if (p.name == name) return &p;
    return nullptr;
}

ReadResult read(std::string_view text) {
    ReadResult result;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    ContentLineReader lines{text};
    ContentLine raw;
    bool inCard = false;
    CardInReading reading;
    size_t properties = 0;  // of the whole text
    auto fail = [&](int line, std::string why) {
        result.cards.clear();
        result.skipped.clear();
        result.errorLine = line;
        result.error = std::move(why);
        return result;
    };
    while (nextLogicalLine(lines, raw)) {
        if (raw.text.find_first_not_of(" \t") == std::string::npos) continue;
        if (inCard && !reading.take(raw) && !equalsNoCase(raw.text, "END:VCARD")) continue;
        if (!inCard && raw.text.size() > MaxLineBytes)
            return fail(raw.line,
                        "a line longer than " + mebibytes(MaxLineBytes) + " outside a vCard");
        Property p;
        std::string error;
        if (!parseProperty(raw, p, error)) return fail(raw.line, shown(error));
        if (p.name == "BEGIN") {
            if (!equalsNoCase(p.value, "VCARD"))
                return fail(raw.line, "BEGIN:" + shown(p.value) + " where a vCard should begin");
            if (inCard) return fail(raw.line, "a vCard begins inside another one");
            if (result.cards.size() + result.skipped.size() >= MaxTextCards)
                return fail(raw.line, "more than " + std::to_string(MaxTextCards) + " vCards");
            inCard = true;
            reading = CardInReading{};
            reading.card.line = raw.line;
            continue;
        }
        if (!inCard) return fail(raw.line, "text outside a vCard");
        if (p.name == "END") {
            if (!equalsNoCase(p.value, "VCARD"))
                return fail(raw.line, "END:" + shown(p.value) + " inside a vCard");
            inCard = false;
            if (reading.overLimit.empty())
                result.cards.push_back(std::move(reading.card));
            else
                result.skipped.push_back({reading.card.line, reading.overLimit});
            continue;
        }
        if (++properties > MaxTextProperties)
            return fail(raw.line, "more than " + std::to_string(MaxTextProperties) + " properties");
        if (isQuotedPrintable(p)) p.value = decodeQuotedPrintable(p.value);
        p.value = toUtf8(p, std::move(p.value));
        if (p.name == "VERSION") reading.card.version = p.value;
        reading.card.properties.push_back(std::move(p));
    }
    if (inCard) return fail(reading.card.line, "the vCard that begins here has no END:VCARD");
    return result;
}

std::vector<std::string> components(std::string_view value) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\') {
            ++i;  // the escaped character, a semicolon too, is in the component
        } else if (value[i] == ';') {
            parts.push_back(unescape(value.substr(start, i - start)));
            start = i + 1;
        }
    }
    parts.push_back(unescape(value.substr(std::min(start, value.size()))));
    return parts;
}

std::string component(const Property* p, size_t index) {
    if (p == nullptr) return {};
    const std::vector<std::string> parts = components(p->value);
    return index < parts.size() ? std::string(trim(parts[index])) : std::string();
}

std::string unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    size_t plain = 0;  // the start of the bytes not yet appended, taken as they are
    for (size_t i = value.find('\\'); i != std::string_view::npos && i + 1 < value.size();
         i = value.find('\\', i + 2)) {
        out.append(value.substr(plain, i - plain));
        const char next = value[i + 1];
        out += (next == 'n' || next == 'N') ? '\n' : next;
        plain = i + 2;
    }
    out.append(value.substr(plain));
    return out;
}

void appendEscaped(std::string& out, std::string_view text) {
    size_t plain = 0;  // the start of the bytes not yet appended, written as they are
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\' && c != ',' && c != ';' && c != '\n' && c != '\r') continue;
        out.append(text.substr(plain, i - plain));
        plain = i + 1;
        if (c == '\n') {
            out += "\\n";
        } else if (c != '\r') {
            out += '\\';
            out += c;
        }
    }
    out.append(text.substr(plain));
}

std::string escape(std::string_view text) {
    std::string out;
    appendEscaped(out, text);
    return out;
}

Writer::Writer(std::string_view version) {
    line("BEGIN:VCARD");
    line("VERSION:" + std::string(version));
}

void Writer::add(std::string_view name, std::string_view value) {
    line_.assign(name);
    line_ += ':';
    line_ += value;
    line(line_);
}

void Writer::addEscaped(std::string_view name, std::initializer_list<std::string_view> components) {
    line_.assign(name);
    line_ += ':';
    bool first = true;
    for (const std::string_view component : components) {
        if (!first) line_ += ';';
        first = false;
        appendEscaped(line_, component);
    }
    line(line_);
}

std::string Writer::finish() {
    line("END:VCARD");
    return std::move(text_);
}

void Writer::line(std::string_view content) { appendFolded(text_, content); }

}  // namespace vcard

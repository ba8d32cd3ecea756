#pragma once
// vCard 2.1, 3.0 (RFC 2426) and 4.0 (RFC 6350) as text: a reader that gives
// each card's properties with their groups, parameters and decoded values, and a
// writer that folds and ends lines as the RFCs ask. Nothing but the standard
// library: the same code runs in the browser.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/contentlines.h"
#include "exchange/skipped.h"

namespace vcard {

// The reader's limits, far above what real address books hold (a photo written
// into a card is some hundred kilobytes, a card some dozen properties): past a
// card's, the card is skipped and reported; past a text's, the text is refused.
// They keep the time and memory of a hostile text in proportion to its size.
inline constexpr size_t MaxLineBytes = size_t{8} << 20;   // one content line, unfolded
inline constexpr size_t MaxCardBytes = size_t{16} << 20;  // the content lines of one card
inline constexpr size_t MaxCardProperties = 10000;
inline constexpr size_t MaxTextCards = 100000;
inline constexpr size_t MaxTextProperties = 1000000;

struct Parameter {
    std::string name;   // upper case; a 2.1 bare value (TEL;WORK:) has the name TYPE
    std::string value;  // as written, quotes removed
};

struct Property {
    std::string group;  // "item1" of item1.TEL; empty when none
    std::string name;   // upper case: N, FN, ORG, ADR, TEL, KIND, ...
    std::vector<Parameter> parameters;
    // UTF-8, quoted-printable and the 2.1 charset undone, backslash escapes kept:
    // split it with components() or turn it into text with unescape().
    std::string value;
    int line = 0;  // the line of the file where the property starts
};

struct Card {
    std::string version;  // "2.1", "3.0", "4.0"; empty when the card has no VERSION
    std::vector<Property> properties;
    int line = 0;  // the line of its BEGIN:VCARD

    // The first property of that name, or nullptr.
    const Property* find(std::string_view name) const;
};

struct ReadResult {
    std::vector<Card> cards;
    std::vector<SkippedEntry> skipped;  // cards past a card's limit, left out
    int errorLine = 0;                  // the line of the first fault; 0 when the text is valid
    std::string error;                  // what is wrong there
    bool ok() const { return errorLine == 0; }
};

// Reads every card of the text. Lines may end in CR LF or LF; folded lines
// (a space or tab in front) and 2.1 quoted-printable soft breaks are joined. A
// line that is no property, a card left open, or text outside a card makes the
// whole text invalid, as is a text past a text's limit.
ReadResult read(std::string_view text);

// Where a content line's value starts: its first colon outside a quoted
// parameter value; npos when there is none.
size_t valueColon(std::string_view line);
// The parts of a content line's head ("name;param;param") split at the
// semicolons outside quotes.
std::vector<std::string_view> splitHead(std::string_view head);

// The next logical line of the text as read() takes it: a content line with
// its folds joined and, where the part before its value says QUOTED-PRINTABLE,
// the lines after a final "=" (a 2.1 soft break) joined on. False at the end.
bool nextLogicalLine(ContentLineReader& lines, ContentLine& line);

// A value's components split at unescaped semicolons (N, ADR, ORG), each unescaped.
std::vector<std::string> components(std::string_view value);
// The component at index of the property's value, unescaped and trimmed;
// empty when there is no property or no such component.
std::string component(const Property* p, size_t index);
// A text value with its backslash escapes undone (\n and \N a newline).
std::string unescape(std::string_view value);
// Escapes backslash, comma, semicolon and newline for a text value or component.
std::string escape(std::string_view text);
void appendEscaped(std::string& out, std::string_view text);

// Builds one card: BEGIN and VERSION first, each line ended by CR LF and folded
// at 75 octets without splitting a UTF-8 character.
class Writer {
public:
    explicit Writer(std::string_view version);
    // Adds a line "NAME:VALUE"; the value is written as given (escape it first).
    void add(std::string_view name, std::string_view value);
    // Adds a line "NAME:VALUE" of the value's components, each escaped,
    // separated by semicolons (one component: a text value).
    void addEscaped(std::string_view name, std::initializer_list<std::string_view> components);
    // Ends the card with END:VCARD and gives its text.
    std::string finish();

private:
    void line(std::string_view content);
    std::string text_;
    std::string line_;  // the line being made, kept for its buffer
};

}  // namespace vcard

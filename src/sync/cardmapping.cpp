// A vCard is edited as text: only the lines of the properties that change are
// replaced, so every other line (PHOTO, EMAIL, other TEL and ADR, X- lines)
// stays byte for byte.

#include "sync/cardmapping.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "exchange/contentlines.h"
#include "exchange/text.h"
#include "exchange/vcard.h"

namespace {

constexpr size_t StZipLength = 10;  // the card's "ST & Zip" field

bool preferred(const vcard::Property& p) {
    for (const vcard::Parameter& q : p.parameters) {
        if (q.name == "PREF") return true;
        if (q.name == "TYPE" && upperAscii(q.value).find("PREF") != std::string::npos) return true;
    }
    return false;
}

// The preferred property of that name, else the first; -1 when none.
int chosen(const vcard::Card& card, std::string_view name) {
    int first = -1;
    for (size_t i = 0; i < card.properties.size(); ++i) {
        if (card.properties[i].name != name) continue;
        // The first preferred property wins at once. Viewing and editing both choose through here,
        // so an edit lands on the same ADR or TEL that was shown.
        if (preferred(card.properties[i])) return static_cast<int>(i);
        if (first < 0) first = static_cast<int>(i);
    }
    return first;
}

// The pointer leads into the card's own vector and is valid only while that card lives unchanged.
const vcard::Property* at(const vcard::Card& card, int index) {
    return index < 0 ? nullptr : &card.properties[static_cast<size_t>(index)];
}

// Measures the text after conversion to code page 437, because UTF-8 bytes would count a letter
// such as é twice.
size_t shownLength(const std::string& utf8) {
    int unmapped = 0;
    return toCp437(utf8, unmapped).size();
}

// Shows both parts when they fit in 10 characters, else the postal code alone. "NY" and "10001"
// make 8 and are joined; "Uusimaa" and "33100" would make 13, so only "33100" is shown. splitStZip
// has to undo this choice.
std::string stZipOf(const std::string& region, const std::string& postal) {
    if (region.empty()) return postal;
    if (postal.empty()) return region;
    const std::string both = region + " " + postal;
    return shownLength(both) <= StZipLength ? both : postal;
}

// --- editing the text ---

// The head of a property line (group, name, parameters) as it was written.
std::string headOf(std::string_view logical) {
    return std::string(logical.substr(0, vcard::valueColon(logical)));
}

std::string quotedPrintable(std::string_view value) {
    std::string out;
    for (const char c : value) {
        // Without the unsigned type, bytes above 0x7F could be negative and print as more than two
        // hex digits. With it, é= becomes =C3=A9=3D, and each escape with its final null just
        // fills hex.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7F || c == '=') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "=%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// A written head, with a charset other than UTF-8 changed to UTF-8 (the value
// is written in UTF-8).
std::string headForUtf8(std::string head) {
    const std::string u = upperAscii(head);
    const size_t at = u.find("CHARSET=");
    if (at == std::string::npos) return head;
    size_t end = head.find_first_of(";:", at);
    if (end == std::string::npos) end = head.size();
    return head.substr(0, at) + "CHARSET=UTF-8" + head.substr(end);
}

std::string folded(const std::string& content, const std::string& lineEnd) {
    std::string out;
    appendFolded(out, content, lineEnd);
    return out;
}

// The text of a card as the reader's logical lines, each kept as the bytes it
// was written in: a property is replaced whole (its folds and soft breaks
// with it), every other byte stays.
class VCardText {
public:
    explicit VCardText(std::string_view text) {
        lineEnd_ = lineEndOf(text);
        ContentLineReader reader(text);
        ContentLine line;
        while (vcard::nextLogicalLine(reader, line))
            lines_.push_back({line.line, line.text,
                              std::string(text.substr(line.begin, line.end - line.begin))});
    }

    // Replaces the value of the property that starts at the physical line.
    void setValue(int line, const std::string& value) { setProperty(line, head(line), value); }

    // The head (group, name, parameters) of the property that starts at the line.
    std::string head(int line) {
        const Line* at = find(line);
        return at ? headOf(at->text) : std::string();
    }

    // Replaces the property that starts at the line with the head and value.
    void setProperty(int line, const std::string& head, const std::string& value) {
        Line* at = find(line);
        if (at == nullptr) return;
        // A quoted-printable value is written whole on one line: folding it
        // with a space would put the space into the value for a 2.1 reader.
        const bool qp = upperAscii(head).find("QUOTED-PRINTABLE") != std::string::npos;
        at->text = headForUtf8(head) + ":" + (qp ? quotedPrintable(value) : value);
        at->written = qp ? at->text + lineEnd_ : folded(at->text, lineEnd_);
    }

    // Adds a property before the card's END.
    void add(const std::string& content) {
        for (size_t i = lines_.size(); i-- > 0;)
            if (upperAscii(lines_[i].text) == "END:VCARD") {
                lines_.insert(lines_.begin() + static_cast<long>(i),
                              {0, content, folded(content, lineEnd_)});
                return;
            }
    }

    std::string text() const {
        std::string out;
        for (const Line& line : lines_) out += line.written;
        return out;
    }

private:
    struct Line {
        int number;           // its first physical line in the text read; 0 for one added
        std::string text;     // unfolded
        std::string written;  // as it is written, line ends included
    };

    Line* find(int number) {
        for (Line& line : lines_)
            if (line.number == number) return &line;
        return nullptr;
    }

    std::vector<Line> lines_;
    std::string lineEnd_;
};

// Pads to at least size parts but never cuts, so extra parts survive. Escaping comes before
// joining, to keep a semicolon within a part from reading as a separator. Doe and Ann with size 5
// give "Doe;Ann;;;".
std::string structured(std::vector<std::string> parts, size_t size) {
    if (parts.size() < size) parts.resize(size);
    std::string value;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) value += ';';
        value += vcard::escape(parts[i]);
    }
    return value;
}

// Takes seconds since 1970 and writes them in UTC: 0 gives 19700101T000000Z.
std::string utcStamp(int64_t now) {
    const time_t t = static_cast<time_t>(now);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

void editNames(const vcard::Card& card, VCardText& out, const Contact& after) {
    const vcard::Property* fn = card.find("FN");
    if (after.company) {
        if (const vcard::Property* org = card.find("ORG")) {
            std::vector<std::string> parts = vcard::components(org->value);
            if (parts.empty()) parts.resize(1);
            // Only the organisation's name changes; the units after it in ORG stay. N is left
            // alone for a company.
            parts[0] = after.companyName;
            out.setValue(org->line, structured(parts, 1));
        } else {
            out.add("ORG:" + vcard::escape(after.companyName));
        }
        if (fn) out.setValue(fn->line, vcard::escape(after.companyName));
        return;
    }
    if (const vcard::Property* n = card.find("N")) {
        std::vector<std::string> parts = vcard::components(n->value);
        // Makes sure both name parts exist before they are set. Further parts, such as middle
        // names and titles, are kept.
        if (parts.size() < 2) parts.resize(2);
        parts[0] = after.last;
        parts[1] = after.first;
        out.setValue(n->line, structured(parts, 5));
    } else {
        out.add("N:" + structured({after.last, after.first}, 5));
    }
    std::string full = after.first;
    // The space goes in only between two names, so a single name gets no stray blank in FN.
    if (!full.empty() && !after.last.empty()) full += ' ';
    full += after.last;
    if (fn) out.setValue(fn->line, vcard::escape(full));
}

// The ST & Zip typed back into region and postal code: the part after the last
// space is the postal code when the card showed both; a card that showed the
// postal code alone changes only that.
void splitStZip(const std::string& typed, const std::string& shownBefore,
                std::vector<std::string>& parts) {
    // Copies, because parts is overwritten below and the old postal code may have to be put back.
    // parts needs at least 6 entries; editAddress provides 7.
    const std::string region = parts[4], postal = parts[5];
    const bool showedBoth =
        !region.empty() && !postal.empty() && shownBefore == region + " " + postal;
    const size_t space = typed.rfind(' ');
    if (showedBoth || (region.empty() && postal.empty()) || shownBefore == region) {
        // Splitting at the last space lets a region contain spaces: "New York 10001" gives "New
        // York" and "10001". Without a space, the text is taken as a postal code at first.
        parts[4] = space == std::string::npos ? "" : typed.substr(0, space);
        parts[5] = space == std::string::npos ? typed : typed.substr(space + 1);
        // Where the card showed only a region, a single word is a new region: "NY" changed to "CA"
        // sets the region and leaves the postal code as it was.
        if (shownBefore == region && !region.empty() && space == std::string::npos) {
            parts[4] = typed;
            parts[5] = postal;
        }
    } else {
        parts[5] = typed;
    }
}

// An ADR's LABEL (the address as the phone shows it) after its fields
// changed: each changed field's old text in the label becomes the new one, so
// the label keeps its layout; a label that did not hold a changed field's old
// text (or held it more than once) is dropped, as it cannot be made to say
// the new address.
std::string headWithLabel(const std::string& head, const vcard::Property& adr,
                          const std::vector<std::string>& parts) {
    const std::vector<std::string_view> split = vcard::splitHead(head);
    std::vector<std::string> params(split.begin(), split.end());  // the first: group and name
    const auto label = std::find_if(params.begin() + 1, params.end(), [](const std::string& p) {
        return upperAscii(p.substr(0, 6)) == "LABEL=";
    });
    if (label == params.end()) return head;
    std::string text = label->substr(6);
    const std::vector<std::string> old = vcard::components(adr.value);
    bool rebuilt = true;
    for (size_t i = 2; i < 7 && rebuilt; ++i) {
        const std::string was = i < old.size() ? std::string(trim(old[i])) : std::string();
        std::string now = parts[i];
        std::replace(now.begin(), now.end(), '"', '\'');
        if (was == now) continue;
        const size_t at = was.empty() ? std::string::npos : text.find(was);
        if (at == std::string::npos || text.find(was, at + 1) != std::string::npos) {
            rebuilt = false;
            break;
        }
        text.replace(at, was.size(), now);
    }
    if (rebuilt)
        *label = "LABEL=" + text;
    else
        params.erase(label);
    std::string out = params.front();
    for (size_t i = 1; i < params.size(); ++i) out += ";" + params[i];
    return out;
}

void editAddress(const vcard::Card& card, VCardText& out, const Contact& before,
                 const Contact& after) {
    const vcard::Property* adr = at(card, chosen(card, "ADR"));
    std::vector<std::string> parts =
        adr ? vcard::components(adr->value) : std::vector<std::string>{};
    if (parts.size() < 7) parts.resize(7);
    if (after.street != before.street) parts[2] = after.street;
    if (after.city != before.city) parts[3] = after.city;
    if (after.stZip != before.stZip) splitStZip(after.stZip, before.stZip, parts);
    if (adr)
        out.setProperty(adr->line, headWithLabel(out.head(adr->line), *adr, parts),
                        structured(parts, 7));
    else
        out.add("ADR:" + structured(parts, 7));
}

// The number as a tel: URI (RFC 3966): digits, a leading "+", "*" and "#",
// the visual separators "-", ".", "(" and ")"; a run of spaces (or anything
// else) between digits is one "-". Parameters after the number (";ext=12")
// stay as they were typed, when they hold nothing a URI cannot.
std::string telUri(const std::string& phone) {
    const size_t semicolon = phone.find(';');
    std::string parameters = semicolon == std::string::npos ? "" : phone.substr(semicolon);
    const bool uriSafe = std::all_of(parameters.begin(), parameters.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               std::string_view(";=-.+").find(c) != std::string_view::npos;
    });
    if (!uriSafe) parameters.clear();
    std::string number;
    bool gap = false;
    for (const char c : phone.substr(0, semicolon)) {
        const bool digit = (c >= '0' && c <= '9') || c == '*' || c == '#';
        const bool separator = c == '-' || c == '.' || c == '(' || c == ')';
        if (c == '+' && number.empty()) {
            number += c;
        } else if (digit || separator) {
            if (gap && !number.empty() && !separator && number.back() != '+' &&
                std::string_view("-.(").find(number.back()) == std::string_view::npos)
                number += '-';
            number += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return "tel:" + number + parameters;
}

void editPhone(const vcard::Card& card, VCardText& out, const Contact& after) {
    const vcard::Property* tel = at(card, chosen(card, "TEL"));
    if (tel == nullptr) {
        out.add("TEL:" + telValue(after.phone));
        return;
    }
    const bool uri = std::string(trim(vcard::unescape(tel->value))).starts_with("tel:");
    out.setValue(tel->line, uri ? telUri(after.phone) : telValue(after.phone));
}

}  // namespace

VCardView viewOfVCard(std::string_view text) {
    VCardView view;
    const vcard::ReadResult read = vcard::read(text);
    if (!read.ok()) {
        view.error =
            "not valid vCard (line " + std::to_string(read.errorLine) + ": " + read.error + ")";
        return view;
    }
    if (read.cards.empty() && !read.skipped.empty()) {
        view.error = "skipped (line " + std::to_string(read.skipped.front().line) +
                     "): " + read.skipped.front().why;
        return view;
    }
    if (read.cards.empty()) {
        view.error = "no vCard";
        return view;
    }
    const vcard::Card& card = read.cards.front();
    view.valid = true;
    if (const vcard::Property* uid = card.find("UID")) view.uid = vcard::unescape(uid->value);
    view.named = namesOfVCard(card, view.contact);
    const vcard::Property* adr = at(card, chosen(card, "ADR"));
    view.contact.street = vcard::component(adr, 2);
    view.contact.city = vcard::component(adr, 3);
    view.contact.stZip = stZipOf(vcard::component(adr, 4), vcard::component(adr, 5));
    view.contact.phone = phoneOfTel(at(card, chosen(card, "TEL")));
    return view;
}

// Passes the contact through the card form and back, giving it as the card shows it.
Contact shownContact(const Contact& full) { return contactOf(cardForContact(full)); }

std::string editVCard(std::string_view text, const Contact& before, const Contact& after,
                      int64_t now) {
    const vcard::ReadResult read = vcard::read(text);
    if (!read.ok() || read.cards.empty()) return {};
    const vcard::Card& card = read.cards.front();
    // The edits below share this one object while card keeps the line numbers of the first
    // reading; that works because setValue never changes the number of entries.
    VCardText out(text);
    bool changed = false;
    if (after.company != before.company || after.last != before.last ||
        after.first != before.first || after.companyName != before.companyName) {
        editNames(card, out, after);
        changed = true;
    }
    if (after.street != before.street || after.city != before.city || after.stZip != before.stZip) {
        editAddress(card, out, before, after);
        changed = true;
    }
    if (after.phone != before.phone) {
        editPhone(card, out, after);
        changed = true;
    }
    // An empty result means either that nothing differed or that no card could be read; the caller
    // gets no edited text in both cases.
    if (!changed) return {};
    // Reached only after a real change, and a card without REV does not get one.
    if (const vcard::Property* rev = card.find("REV")) out.setValue(rev->line, utcStamp(now));
    return out.text();
}

/*
 * Splits a calendar text into nested components that keep their raw bytes, pairs them with the
 * libical tree of the same text, and after edits to that tree puts the text together again. open()
 * has to succeed first: it stores each component's properties as libical serialises them, and
 * text() compares the edited tree with that snapshot. Both sides of the comparison come from
 * libical, so its own folding or parameter order never counts as a change. Components are known by
 * their address, which is why removed ones are freed only in the destructor.
 */
#include "ical/itemtext.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "exchange/contentlines.h"
#include "exchange/text.h"
#include "ical/components.h"

namespace ical {

namespace {

// The property's name: up to its first ";" or ":", in capitals.
std::string nameOf(std::string_view line) {
    // With neither sign in the line both finds give npos and the whole line is the name;
    // "DTSTART;VALUE=DATE:20240101" gives "DTSTART".
    return upperAscii(line.substr(0, std::min(line.find(';'), line.find(':'))));
}

void appendWritten(const WrittenComponent& c, std::string& out) {
    out += c.begin;
    for (const WrittenPart& part : c.parts) {
        if (part.component >= 0)
            appendWritten(c.components[static_cast<size_t>(part.component)], out);
        else
            out += part.bytes;
    }
    out += c.end;
}

// Takes ownership of s: libical's _r functions return memory the caller must free. Null becomes an
// empty string.
std::string textOf(char* s) {
    std::string out = s != nullptr ? s : "";
    free(s);
    return out;
}

// libical keeps the position of this walk inside the component, so the list is gathered whole
// before a caller recurses or walks again.
std::vector<icalcomponent*> childrenOf(icalcomponent* c) {
    std::vector<icalcomponent*> children;
    for (icalcomponent* k = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); k;
         k = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
        children.push_back(k);
    return children;
}

std::vector<std::pair<std::string, std::string>> propertiesOf(icalcomponent* c) {
    std::vector<std::pair<std::string, std::string>> out;
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY))
        out.emplace_back(propertyName(p), textOf(icalproperty_as_ical_string_r(p)));
    return out;
}

}  // namespace

std::string propertyName(icalproperty* p) {
    return upperAscii(textOf(icalproperty_get_property_name_r(p)));
}

WrittenText writtenText(std::string_view text) {
    WrittenText out;
    if (text.starts_with("\xEF\xBB\xBF")) out.head = "\xEF\xBB\xBF";
    out.lineEnd = lineEndOf(text);
    std::vector<WrittenComponent> open;  // the components not yet ended, outermost first
    const std::string_view lines = text.substr(out.head.size());
    ContentLineReader reader(lines);
    ContentLine content;
    while (reader.next(content)) {
        const std::string& line = content.text;
        // The offsets count from after the byte order mark, so the slice comes from lines, not
        // from text.
        const std::string bytes(lines.substr(content.begin, content.end - content.begin));
        const std::string name = nameOf(line);
        const size_t colon = line.find(':');
        const std::string value =
            colon == std::string::npos ? "" : upperAscii(line.substr(colon + 1));
        // A colon at index 5 means BEGIN has no parameters; "BEGIN;X=1:VEVENT" does not start a
        // component.
        if (name == "BEGIN" && colon == 5) {
            open.push_back({value, bytes, "", {}, {}});
            continue;
        }
        if (name == "END" && colon == 3) {
            // An END must close the innermost open component; both names are in capitals, so
            // "begin:vevent" is closed by "END:VEVENT".
            if (open.empty() || open.back().name != value) return out;
            WrittenComponent done = std::move(open.back());
            done.end = bytes;
            open.pop_back();
            if (open.empty()) {
                // Blank lines after a calendar are already in tail, which is written last, so a
                // further calendar could not keep its place.
                if (!out.tail.empty()) return out;  // text between calendars
                out.components.push_back(std::move(done));
            } else {
                WrittenComponent& parent = open.back();
                // The size before the push is the index the component is about to get.
                parent.parts.push_back({"", "", static_cast<int>(parent.components.size())});
                parent.components.push_back(std::move(done));
            }
            continue;
        }
        if (!open.empty()) {
            open.back().parts.push_back({bytes, line.empty() ? "" : name, -1});
        } else if (line.find_first_not_of(" \t") != std::string::npos) {
            return out;  // text outside a calendar
        } else {
            (out.components.empty() ? out.head : out.tail) += bytes;
        }
    }
    out.ok = open.empty() && !out.components.empty();
    return out;
}

TextEdit::~TextEdit() {
    for (icalcomponent* c : removed_) icalcomponent_free(c);
}

bool TextEdit::open(std::string_view text, icalcomponent* root) {
    written_ = writtenText(text);
    if (!written_.ok) return false;
    const std::vector<icalcomponent*> calendars = calendarsOf(root);
    if (calendars.size() != written_.components.size()) return false;
    for (size_t i = 0; i < calendars.size(); ++i)
        if (!match(written_.components[i], calendars[i])) return false;
    return true;
}

bool TextEdit::match(const WrittenComponent& written, icalcomponent* component) {
    const icalcomponent_kind kind = icalcomponent_isa(component);
    // Components of the X kind share one kind in libical, so the written name is not compared for
    // them.
    if (kind != ICAL_X_COMPONENT && upperAscii(icalcomponent_kind_to_string(kind)) != written.name)
        return false;
    // Both maps point into written_, so its component lists must not change after this.
    known_[component] = {&written, propertiesOf(component)};
    tree_[&written] = component;
    const std::vector<icalcomponent*> children = childrenOf(component);
    if (children.size() != written.components.size()) return false;
    for (size_t i = 0; i < children.size(); ++i)
        if (!match(written.components[i], children[i])) return false;
    return true;
}

void TextEdit::removed(icalcomponent* component) { removed_.push_back(component); }

void TextEdit::keptAside(icalcomponent* component) { aside_.push_back(component); }

// Gives each line the item's own line end, folded continuations included; a last line without one
// gets it too.
std::string TextEdit::lines(std::string_view libicalText) const {
    std::string out;
    size_t pos = 0;
    while (pos < libicalText.size()) {
        size_t end = libicalText.find('\n', pos);
        if (end == std::string_view::npos) end = libicalText.size();
        std::string_view line = libicalText.substr(pos, end - pos);
        if (line.ends_with('\r')) line.remove_suffix(1);
        out.append(line);
        out += written_.lineEnd;
        pos = end + 1;
    }
    return out;
}

std::string TextEdit::text() {
    std::string out = written_.head;
    for (const WrittenComponent& c : written_.components) emit(c, tree_.at(&c), out);
    out += written_.tail;
    return out;
}

// The component's lines: each property as it was written while libical's
// properties of its name are as they were; those of a name that changed are
// written anew in the place of the first (or, when only some were added,
// after the last); properties of a new name after the component's last
// property; new components before its END.
void TextEdit::emit(const WrittenComponent& written, icalcomponent* component, std::string& out) {
    // A removed component still has its part in the written parent, so it is reached here and
    // skipped with everything inside it.
    if (std::find(removed_.begin(), removed_.end(), component) != removed_.end()) return;
    if (std::find(aside_.begin(), aside_.end(), component) != aside_.end()) {
        appendWritten(written, out);
        return;
    }
    std::map<std::string, std::vector<std::string>> before, now;
    std::vector<std::string> order;  // names as they come now
    for (const auto& [name, text] : known_.at(component).properties) before[name].push_back(text);
    for (auto& [name, text] : propertiesOf(component)) {
        if (now.count(name) == 0) order.push_back(name);
        now[name].push_back(std::move(text));
    }
    // A missing name compares as an empty list, so a written name libical never listed stays as it
    // is. Order counts: two swapped values are a change.
    const auto unchanged = [&](const std::string& name) { return before[name] == now[name]; };
    // The old values must be an exact prefix: A to A, B is an addition, A to B, A is not.
    const auto added = [&](const std::string& name) {
        const std::vector<std::string>&a = before[name], &b = now[name];
        return a.size() < b.size() && std::equal(a.begin(), a.end(), b.begin());
    };
    std::map<std::string, size_t> last;  // the last written part of each name
    size_t afterProperties = 0;          // where properties of new names go
    for (size_t k = 0; k < written.parts.size(); ++k) {
        if (written.parts[k].component >= 0 || written.parts[k].name.empty()) continue;
        last[written.parts[k].name] = k;
        afterProperties = k + 1;
    }
    std::set<std::string> rewritten;
    out += written.begin;
    // Runs one step past the last part, since afterProperties equals the size when the last part
    // is a property.
    for (size_t k = 0; k <= written.parts.size(); ++k) {
        if (k == afterProperties)
            for (const std::string& name : order)
                if (last.count(name) == 0 && !unchanged(name))
                    for (const std::string& text : now[name]) out += lines(text);
        if (k == written.parts.size()) break;
        const WrittenPart& part = written.parts[k];
        if (part.component >= 0) {
            const WrittenComponent& child = written.components[static_cast<size_t>(part.component)];
            emit(child, tree_.at(&child), out);
        } else if (part.name.empty() || unchanged(part.name)) {
            out += part.bytes;
        } else if (added(part.name)) {
            out += part.bytes;
            // The first before[name].size() values are already there as written, so only the ones
            // after them are made anew.
            if (last.at(part.name) == k)
                for (size_t i = before[part.name].size(); i < now[part.name].size(); ++i)
                    out += lines(now[part.name][i]);
        } else if (rewritten.insert(part.name).second) {
            // Later parts of this name write nothing: three EXDATE lines cut to two both land at
            // the first. A deleted property has no values here, so its lines vanish.
            for (const std::string& text : now[part.name]) out += lines(text);
        }
    }
    // Whatever open() did not record is new and is serialised whole, with its nested components.
    for (icalcomponent* child : childrenOf(component))
        if (known_.count(child) == 0) out += lines(textOf(icalcomponent_as_ical_string_r(child)));
    out += written.end;
}

}  // namespace ical

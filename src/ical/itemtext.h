#pragma once
// Private to the iCalendar folder: an item's text as it was written, its
// content lines grouped into its components, so that an edit writes back only
// the lines of the properties it changed and keeps every other byte (order,
// folding, line ends, parameter order) as the other client wrote it.

#include <libical/ical.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ical {

// One content line as written (its folds and line ends), or a component.
struct WrittenPart {
    std::string bytes;   // the line's bytes; empty for a component
    std::string name;    // the property's name in capitals; "" for a blank line
    int component = -1;  // >= 0: the part is components[component]
};

struct WrittenComponent {
    std::string name;                // "VEVENT", in capitals
    std::string begin, end;          // its BEGIN and END lines as written
    std::vector<WrittenPart> parts;  // its properties and components, in order
    std::vector<WrittenComponent> components;
};

struct WrittenText {
    bool ok = false;                           // the lines nest as components
    std::string head, tail;                    // before the first BEGIN, after the last END
    std::vector<WrittenComponent> components;  // the VCALENDARs
    std::string lineEnd = "\r\n";              // the item's own: that of its first line
};

// The text's content lines, grouped; ok false when they do not nest.
WrittenText writtenText(std::string_view text);

// Edits of a libical tree parsed from a written text, written back into that
// text: the components it had are matched with the tree's first (open), then
// the tree is edited, then text() gives the written text with only the lines
// of the properties that changed (and the components added or removed) made
// anew, in the item's own line ends.
class TextEdit {
public:
    // False when the tree and the text do not match (libical read another
    // structure): text() then cannot be used.
    bool open(std::string_view text, icalcomponent* root);
    // A component removed from the tree: its lines go. The edit keeps it
    // until the end (its address must not come back for a new one).
    void removed(icalcomponent* component);
    // A component the caller took out of the tree for the edit (a time zone
    // the edit must not expand) and still holds: its lines stay as they are.
    void keptAside(icalcomponent* component);
    std::string text();

private:
    struct Snapshot {
        const WrittenComponent* written = nullptr;
        std::vector<std::pair<std::string, std::string>> properties;  // name, as libical writes it
    };
    bool match(const WrittenComponent& written, icalcomponent* component);
    void emit(const WrittenComponent& written, icalcomponent* component, std::string& out);
    std::string lines(std::string_view libicalText) const;

    WrittenText written_;
    std::map<icalcomponent*, Snapshot> known_;  // the tree's components as they were
    std::map<const WrittenComponent*, icalcomponent*> tree_;
    std::vector<icalcomponent*> removed_;  // freed at the end
    std::vector<icalcomponent*> aside_;    // the caller's

public:
    TextEdit() = default;
    TextEdit(const TextEdit&) = delete;
    TextEdit& operator=(const TextEdit&) = delete;
    ~TextEdit();
};

// The name libical gives a property (an X- property's own name), in capitals.
std::string propertyName(icalproperty* p);

}  // namespace ical

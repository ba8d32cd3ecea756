// The three date fields of the biorhythm screen: edited one at a time with the
// line editor, each checked for its form whenever it is left, until F2 in a
// field that passes.

#include <string_view>

#include "biorhythm/biorhythmparts.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "widgets/widgets.h"

namespace {

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

bool isAllBlanks(std::string_view text) { return text.find_first_not_of(' ') == text.npos; }

// "dd mm yyyy" or "mm yyyy": a blank at each blank of the pattern and a digit
// everywhere else. A shorter text fails; what follows the pattern is not looked at.
bool matchesPattern(std::string_view text, std::string_view pattern) {
    if (text.size() < pattern.size()) return false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const bool wantBlank = pattern[i] == ' ';
        const uint8_t c = static_cast<uint8_t>(text[i]);
        if (wantBlank ? c != ' ' : !isDigit(c)) return false;
    }
    return true;
}

// A month of 0 or above 12 names no month for the day count, so it is refused
// like a text of the wrong form.
bool namesAMonth(int month) { return month >= 1 && month <= 12; }

bool dateFieldPasses(int n) {
    const ShortString<255>& text = biorhythm.dateText[n];
    if (n == 3)
        return matchesPattern(text.view(), "mm yyyy") && namesAMonth(dateTextNumber(text, 1, 2));
    return matchesPattern(text.view(), "dd mm yyyy") && namesAMonth(dateTextNumber(text, 4, 2));
}

}  // namespace

void checkDateField(int n) {
    if (n == 2 && isAllBlanks(biorhythm.dateText[2].view())) {
        biorhythm.dateText[2].assign("");  // no second person
        return;
    }
    if (!dateFieldPasses(n)) lineEditor.fieldDone = false;
}

bool enterDates() {
    int n = 1;
    for (;;) {
        const FieldPlace& field = BiorhythmField[n];
        MoveTo(field.x, field.y);
        editLine(biorhythm.dateText[n], biorhythm.dateText[n], field.x, field.right);
        checkDateField(n);
        // A closing window leaves every field at once; a failing one would
        // otherwise be edited again for ever.
        if (closeRequested()) return lineEditor.fieldDone;
        if (!lineEditor.fieldDone) continue;  // the same field again, its text as typed
        if (lineEditor.editWentUp) {
            n = n == 1 ? 3 : n - 1;
        } else {
            n = n == 3 ? 1 : n + 1;
        }
        if (lineEditor.editFinished) return true;
    }
}

// The form check of the three date fields.

#include <gtest/gtest.h>

#include <string>

#include "biorhythm/biorhythmparts.h"
#include "widgets/widgets.h"

namespace {

struct CheckCase {
    int field;
    std::string text;
    bool passes;
    std::string textAfter;  // what the field holds after the check
};

TEST(CheckDateField, TableOfForms) {
    const std::string blanks11(11, ' ');
    // Esc typed in a field is a character of its text.
    const std::string escTyped = std::string("01 05") + '\x1b' + "1970";
    const CheckCase cases[] = {
        {1, "01 05 1970", true, "01 05 1970"},
        {1, "01 05 1970 ", true, "01 05 1970 "},  // the blank the editor keeps after typed text
        {1, "01 05 1970x", true, "01 05 1970x"},  // nothing after the pattern is looked at
        {1, "31 02 1970", true, "31 02 1970"},    // days are not range-checked
        {1, "00 12 1970", true, "00 12 1970"},
        {1, "1 5 1970", false, "1 5 1970"},
        {1, "01-05-1970", false, "01-05-1970"},
        {1, "01 05 70", false, "01 05 70"},
        {1, "01 05 197", false, "01 05 197"},
        {1, "", false, ""},
        {1, blanks11, false, blanks11},
        {1, "0a 05 1970", false, "0a 05 1970"},
        {1, escTyped, false, escTyped},
        {1, "01 00 1970", false, "01 00 1970"},  // months that name no month
        {1, "01 13 1970", false, "01 13 1970"},
        {1, "01 99 1970", false, "01 99 1970"},
        {2, "", true, ""},
        {2, " ", true, ""},
        {2, blanks11, true, ""},
        {2, "15 06 1970 ", true, "15 06 1970 "},
        {2, " 5 06 1970", false, " 5 06 1970"},
        {2, "15 06 197", false, "15 06 197"},
        {2, "15 13 1970", false, "15 13 1970"},
        {3, "05 1970", true, "05 1970"},
        {3, "07 2026 ", true, "07 2026 "},
        {3, "12 0000", true, "12 0000"},
        {3, "5 1970", false, "5 1970"},
        {3, "05-1970", false, "05-1970"},
        {3, "05 197", false, "05 197"},
        {3, "", false, ""},
        {3, "00 2024", false, "00 2024"},
        {3, "13 2024", false, "13 2024"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE("field " + std::to_string(c.field) + " \"" + c.text + "\"");
        biorhythm.dateText[c.field].assign(c.text);
        lineEditor.fieldDone = true;
        checkDateField(c.field);
        EXPECT_EQ(lineEditor.fieldDone, c.passes);
        EXPECT_EQ(biorhythm.dateText[c.field].str(), c.textAfter);
    }
}

TEST(DateTextNumber, DigitsAtTheirPositions) {
    ShortString<255> text;
    text.assign("15 06 1970");
    EXPECT_EQ(dateTextNumber(text, 1, 2), 15);
    EXPECT_EQ(dateTextNumber(text, 4, 2), 6);
    EXPECT_EQ(dateTextNumber(text, 7, 4), 1970);
    EXPECT_EQ(dateTextNumber(text, 9, 4), 7000);  // positions past the text count 0
}

}  // namespace

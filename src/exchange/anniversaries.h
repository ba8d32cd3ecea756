#pragma once
// Birthdays and anniversaries from the BDAY and ANNIVERSARY (3.0: X-ANNIVERSARY)
// of vCards, as the agenda and the reminders list them: "Aino Virtanen: 41st
// birthday" on the day, "birthday" alone when the year is not known, and 29
// February on 28 February in the years that lack it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/calendarevent.h"

// A day of the year, with the year when it is known.
struct AnnualDate {
    std::optional<int> year;
    int month = 0;  // 1 … 12
    int day = 0;    // 1 … 31
    bool operator==(const AnnualDate&) const =
        default;  // (Emscripten's library has no <=> for optional)
};

// A date value of a vCard: "1985-04-12", "19850412" (a time after a T
// ignored), and without a year "--0412" or "--04-12". A year the writer marked
// as left out (Apple's X-APPLE-OMIT-YEAR) is none. None for anything else (a
// text value, a date that is no day).
std::optional<AnnualDate> vcardDate(std::string_view value, std::string_view omitYear = "");

enum class AnniversaryKind { Birthday, Anniversary };

struct Anniversary {
    std::string name;  // UTF-8, FN or else N's given and family names, or ORG
    AnniversaryKind kind = AnniversaryKind::Birthday;
    AnnualDate date;
};

// Every BDAY and ANNIVERSARY of the cards of a vCard text; cards without a
// name and texts that are not valid vCard give none.
std::vector<Anniversary> anniversariesOfVCards(std::string_view text);

// "1st", "2nd", "3rd", "4th", "11th", "12th", "13th", "21st", …
std::string ordinalOf(int n);

// What falls on the day: the anniversary and how many years it is (none when
// the year is not known). Nothing before the date itself.
struct AnniversaryOnDay {
    const Anniversary* anniversary = nullptr;
    std::optional<int> years;
    // "Aino Virtanen: 41st birthday", "Aino Virtanen: birthday", "… 16th anniversary".
    std::string text() const;
};
std::vector<AnniversaryOnDay> anniversariesOn(const std::vector<Anniversary>& all, CivilDay day);

// The anniversaries of every *.vcf file of a vdir, in file name order; files
// that cannot be read or are not valid vCard are passed over.
std::vector<Anniversary> readAnniversaries(const std::string& vdir);

// Birthdays and anniversaries out of vCards.

#include "exchange/anniversaries.h"

#include <algorithm>
#include <filesystem>

#include "exchange/text.h"
#include "exchange/vcard.h"
#include "platform/atomicfile.h"

namespace {

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "MMDD" or "MM-DD" as its four digits; none for anything else.
std::optional<std::string> monthDayDigits(std::string_view text) {
    std::string digits(text);
    // Only the length and the dash's place are looked at here; whether the four characters make a
    // real month and day is left to parseDate in vcardDate.
    if (digits.size() == 5 && digits[2] == '-') digits.erase(2, 1);
    if (digits.size() != 4) return std::nullopt;
    return digits;
}

}  // namespace

// Cuts the value down to eight digits for parseDate. "1990-05-12T08:00" loses its time, splits
// into "1990" and "05-12", and is parsed as "19900512"; "--0512" has no year and is parsed as
// "20000512". A year equal to omitYear is a placeholder and counts as absent. Shorter forms such
// as "1990-05" give none.
std::optional<AnnualDate> vcardDate(std::string_view value, std::string_view omitYear) {
    value = trim(value);
    const size_t time = value.find('T');
    if (time != std::string_view::npos) value = value.substr(0, time);
    std::string_view year;
    std::optional<std::string> monthDay;
    if (value.starts_with("--")) {
        monthDay = monthDayDigits(value.substr(2));
    } else if (value.size() >= 8 && allDigits(value.substr(0, 4))) {
        year = value.substr(0, 4);
        std::string_view rest = value.substr(4);
        if (rest.starts_with('-')) rest.remove_prefix(1);
        monthDay = monthDayDigits(rest);
    }
    if (!monthDay) return std::nullopt;
    // 29 February stands in every year; a year that lacks it is asked for later.
    const bool keepsYear = !year.empty() && omitYear != year;
    // 2000 stands in for an absent year because it is a leap year: "--0229" would not be a date in
    // a common one. It must not reach the result, so date.year is set only when the value's own
    // year was kept.
    const std::optional<CivilDay> day = parseDate(
        (keepsYear ? std::string(year) : std::string("2000")) + *monthDay, DateForm::Basic);
    if (!day) return std::nullopt;
    AnnualDate date;
    if (keepsYear) date.year = day->year;
    date.month = day->month;
    date.day = day->day;
    return date;
}

namespace {

// A name on one line: it goes into a notification and a list of keys.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return text;
}

// Tries FN, then N, then ORG; an FN or N that is blank after trimming falls through to the next.
// An empty result makes anniversariesOfVCards skip the whole card.
std::string nameOf(const vcard::Card& card) {
    if (const vcard::Property* fn = card.find("FN")) {
        std::string name(trim(vcard::unescape(fn->value)));
        if (!name.empty()) return name;
    }
    if (const vcard::Property* n = card.find("N")) {
        const std::vector<std::string> parts = vcard::components(n->value);
        std::string name;
        // N holds the family name first and the given name second, so index 1 is taken before
        // index 0: "Doe;Jane" becomes "Jane Doe". A blank or absent part adds no stray space.
        for (const size_t i : {size_t{1}, size_t{0}}) {
            if (i >= parts.size() || trim(parts[i]).empty()) continue;
            if (!name.empty()) name += ' ';
            name += trim(parts[i]);
        }
        if (!name.empty()) return name;
    }
    if (const vcard::Property* org = card.find("ORG")) {
        const std::vector<std::string> parts = vcard::components(org->value);
        if (!parts.empty()) return std::string(trim(parts[0]));
    }
    return "";
}

// An absent parameter reads the same as an empty one. For X-APPLE-OMIT-YEAR that is harmless, as
// vcardDate compares it with a year of four digits.
std::string parameterOf(const vcard::Property& property, std::string_view name) {
    for (const vcard::Parameter& p : property.parameters)
        if (p.name == name) return p.value;
    return "";
}

bool isTextValue(const vcard::Property& property) {
    std::string value = parameterOf(property, "VALUE");
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value == "text";
}

}  // namespace

std::vector<Anniversary> anniversariesOfVCards(std::string_view text) {
    std::vector<Anniversary> out;
    const vcard::ReadResult read = vcard::read(text);
    // Text that does not read as vCards gives an empty list, which a caller cannot tell from cards
    // without dates.
    if (!read.ok()) return out;
    for (const vcard::Card& card : read.cards) {
        const std::string name = oneLine(nameOf(card));
        if (name.empty()) continue;
        for (const vcard::Property& property : card.properties) {
            AnniversaryKind kind;
            if (property.name == "BDAY")
                kind = AnniversaryKind::Birthday;
            else if (property.name == "ANNIVERSARY" || property.name == "X-ANNIVERSARY")
                kind = AnniversaryKind::Anniversary;
            else
                continue;
            // A date given as free text is not for vcardDate to interpret. Like a date that does
            // not parse, it drops only this property, and the card's others still count.
            if (isTextValue(property)) continue;
            if (const std::optional<AnnualDate> date =
                    vcardDate(property.value, parameterOf(property, "X-APPLE-OMIT-YEAR")))
                out.push_back({name, kind, *date});
        }
    }
    return out;
}

std::string ordinalOf(int n) {
    const int lastTwo = n % 100;
    const char* suffix = "th";
    // 11, 12 and 13 keep "th" in every hundred: 112 leaves 12 and gives "112th", while 21 and 121
    // take "st" from their last digit.
    if (lastTwo < 11 || lastTwo > 13) {
        if (n % 10 == 1) suffix = "st";
        if (n % 10 == 2) suffix = "nd";
        if (n % 10 == 3) suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

std::string AnniversaryOnDay::text() const {
    const char* what = anniversary->kind == AnniversaryKind::Birthday ? "birthday" : "anniversary";
    return anniversary->name + ": " + (years ? ordinalOf(*years) + " " : std::string()) + what;
}

namespace {

// The day the date falls on in the year: 29 February on 28 February when the
// year has no 29th.
bool fallsOn(const AnnualDate& date, CivilDay day) {
    if (date.month != day.month) return false;
    if (date.day == day.day) return true;
    // A 29 February date is due on 28 February 2023, but not on 28 February 2024, when the 29th
    // itself follows.
    return date.month == 2 && date.day == 29 && day.day == 28 && daysInMonth(day.year, 2) == 28;
}

}  // namespace

// The results point into all, so that vector must outlive them and must not be changed while they
// are in use.
std::vector<AnniversaryOnDay> anniversariesOn(const std::vector<Anniversary>& all, CivilDay day) {
    std::vector<AnniversaryOnDay> out;
    for (const Anniversary& a : all) {
        if (!fallsOn(a.date, day)) continue;
        // In a year before the date's own there is nothing to mark yet. In that year itself the
        // entry is listed without a count, so text() never says "0th"; a date without a year has
        // no count either.
        if (a.date.year && *a.date.year > day.year) continue;
        std::optional<int> years;
        if (a.date.year && *a.date.year < day.year) years = day.year - *a.date.year;
        out.push_back({&a, years});
    }
    return out;
}

std::vector<Anniversary> readAnniversaries(const std::string& vdir) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code error;
    // Resolved once, so that a link's resolved parent can be compared with it even when vdir
    // itself is reached through a link.
    const fs::path root = fs::canonical(vdir, error);
    // A symbolic link is an item only when it names a file of the vdir itself,
    // as the sync reads them: what a link out of the vdir names is no contact.
    const auto within = [&](const fs::path& link) {
        // A separate error code keeps a dangling link from touching the one the directory loop
        // tests. Only a target directly in the root passes, not one in a subfolder.
        std::error_code unresolved;
        const fs::path target = fs::canonical(link, unresolved);
        return !unresolved && target.parent_path() == root;
    };
    // The increment sets error afresh, so an entry whose type cannot be read is passed over
    // without ending the loop. A folder that cannot be opened gives an empty list.
    for (fs::directory_iterator it(vdir, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".vcf" && it->is_regular_file(error) &&
            (!it->is_symlink(error) || within(it->path())))
            files.push_back(it->path());
    // The directory yields its entries in no set order; sorting gives the same list on each run.
    std::sort(files.begin(), files.end());
    std::vector<Anniversary> out;
    for (const fs::path& file : files) {
        // An unreadable file stands as empty text, and the remaining files are still read.
        const std::string text = readFileBytes(file).value_or(std::string());
        for (Anniversary& a : anniversariesOfVCards(text)) out.push_back(std::move(a));
    }
    return out;
}

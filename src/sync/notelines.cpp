/*
 * Turns an event's occurrence into the lines of a day's note and reads edited lines back into its
 * fields. fieldsOf gives the lines of each field and linesOf puts them in one block, always
 * summary, location, description, with the start time in front of the first line. splitBlock cuts
 * a block by stored line counts, while splitEdited compares it with the block as it was. ownersNow
 * works on the whole note and finds which block each line belongs to after an edit, with -1 for
 * the note's own lines.
 */
#include "sync/notelines.h"

#include <algorithm>
#include <map>

#include "data/civilday.h"
#include "exchange/noteexchange.h"
#include "exchange/text.h"

namespace {

// The lines the import rules give one field of an event, as the note shows them.
std::vector<std::string> shown(const CalendarEvent& part) {
    int unmapped = 0;
    std::vector<std::string> lines;
    // The import's lines are in code page 437, so they are converted back here; the count of
    // unmapped characters is not used.
    for (const std::string& line : linesForEvent(part, unmapped))
        lines.emplace_back(trimEnd(fromCp437(line)));
    return lines;
}

std::string joined(const std::vector<std::string>& lines, const char* between) {
    std::string text;
    for (const std::string& line : lines) {
        // No separator goes in while the text is still empty, so blank lines at the start leave no
        // gap in front.
        if (!text.empty()) text += between;
        text += trim(line);
    }
    return text;
}

std::string timePrefix(int minute) { return clockTime(minute) + " "; }

enum Field { SummaryField, LocationField, DescriptionField };

struct Shape {
    size_t summary, location, total;
    Field at(size_t line) const {
        if (line < summary) return SummaryField;
        return line < summary + location ? LocationField : DescriptionField;
    }
};

std::vector<std::string>& fieldLines(BlockFields& f, Field field) {
    if (field == SummaryField) return f.summary;
    return field == LocationField ? f.location : f.description;
}

// Two lines that are one line changed: the same "HH:MM " in front, or a word
// of three letters or more in common.
bool alike(const std::string& a, const std::string& b) {
    std::string rest;
    const std::optional<int> ta = leadingTime(a, rest);
    if (ta && ta == leadingTime(b, rest)) return true;
    const auto words = [](const std::string& line) {
        std::vector<std::string> out;
        std::string word;
        // The added space ends the last word, which would otherwise never be pushed.
        for (const char c : line + " ") {
            if (c == ' ' || c == ',' || c == '.' || c == ':' || c == ';') {
                // The length is in bytes and case counts: "Call" and "call" are different words.
                // Shorter words such as "at" would make unrelated lines look alike.
                if (word.size() >= 3) out.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        return out;
    };
    const std::vector<std::string> wa = words(a), wb = words(b);
    return std::any_of(wa.begin(), wa.end(), [&](const std::string& w) {
        return std::find(wb.begin(), wb.end(), w) != wb.end();
    });
}

// A block none of whose lines was found, whose lines stand together among the
// note's own lines now, was moved, not removed.
void keepMovedBlocks(const std::vector<std::string>& before, const std::vector<int>& owners,
                     const std::vector<std::string>& now, std::vector<int>& result) {
    std::map<int, std::vector<std::string>> blocks;
    for (size_t i = 0; i < before.size() && i < owners.size(); ++i)
        if (owners[i] >= 0) blocks[owners[i]].push_back(before[i]);
    for (const auto& [block, lines] : blocks) {
        // One line still found is enough for the block to count as present; its missing lines were
        // then removed, not moved.
        if (std::find(result.begin(), result.end(), block) != result.end()) continue;
        for (size_t at = 0; at + lines.size() <= now.size(); ++at) {
            bool same = true;
            // Only lines still without an owner can be claimed, so a block never takes lines from
            // another. Of two removed blocks with the same text, the lower number gets the first
            // place and the other the next.
            for (size_t k = 0; k < lines.size() && same; ++k)
                same = result[at + k] == -1 && now[at + k] == lines[k];
            if (!same) continue;
            std::fill(result.begin() + static_cast<long>(at),
                      result.begin() + static_cast<long>(at + lines.size()), block);
            break;
        }
    }
}

}  // namespace

// "09:30 Call" gives 570 and the rest "Call"; "09:30" alone gives an empty rest. "9:30", "09:30h"
// and "24:00" are no times, and rest is then left as it was.
std::optional<int> leadingTime(const std::string& line, std::string& rest) {
    const auto digit = [&](size_t i) { return line[i] >= '0' && line[i] <= '9'; };
    if (line.size() < 5 || !digit(0) || !digit(1) || line[2] != ':' || !digit(3) || !digit(4))
        return std::nullopt;
    if (line.size() > 5 && line[5] != ' ') return std::nullopt;
    const int hour = (line[0] - '0') * 10 + (line[1] - '0');
    const int minute = (line[3] - '0') * 10 + (line[4] - '0');
    if (hour > 23 || minute > 59) return std::nullopt;
    rest = line.size() > 6 ? line.substr(6) : std::string();
    return hour * 60 + minute;
}

BlockFields fieldsOf(const ItemOccurrence& occurrence, CivilDay day) {
    BlockFields f;
    // One event is used three times with a single text field filled, so that the lines of each
    // field can be told apart; that is why each field is cleared before the next is set.
    CalendarEvent part;
    part.day = day;
    part.summary = occurrence.summary;
    // A blank summary still needs a line, as the start time has no other place to stand.
    if (trim(part.summary).empty()) part.summary = "(no title)";
    f.summary = shown(part);
    // Only the first day of an occurrence shows the time; on its later days the block has none.
    if (occurrence.startMinute && day == occurrence.firstDay) f.minute = occurrence.startMinute;
    part.summary.clear();
    part.location = occurrence.location;
    f.location = shown(part);
    part.location.clear();
    part.description = occurrence.description;
    f.description = shown(part);
    return f;
}

std::vector<std::string> linesOf(const BlockFields& fields) {
    std::vector<std::string> lines = fields.summary;
    // Without a summary line the time is not shown at all, rather than put in front of the
    // location.
    if (fields.minute && !lines.empty()) lines.front() = timePrefix(*fields.minute) + lines.front();
    lines.insert(lines.end(), fields.location.begin(), fields.location.end());
    lines.insert(lines.end(), fields.description.begin(), fields.description.end());
    return lines;
}

BlockFields splitBlock(const std::vector<std::string>& lines, bool timed, int summaryLines,
                       int locationLines) {
    BlockFields f;
    // The counts are clamped, negative ones to 0 and large ones to the lines there are, so a
    // shortened block is never read past its end. Five lines with counts 1 and 2 give summary 0,
    // location 1 to 2 and description 3 to 4.
    const size_t s = std::min(lines.size(), static_cast<size_t>(std::max(summaryLines, 0)));
    const size_t l = std::min(lines.size() - s, static_cast<size_t>(std::max(locationLines, 0)));
    f.summary.assign(lines.begin(), lines.begin() + static_cast<long>(s));
    f.location.assign(lines.begin() + static_cast<long>(s),
                      lines.begin() + static_cast<long>(s + l));
    f.description.assign(lines.begin() + static_cast<long>(s + l), lines.end());
    // When timed is false, a title that happens to start with "09:30 " keeps it as text.
    if (timed && !f.summary.empty()) {
        std::string rest;
        if (const std::optional<int> minute = leadingTime(f.summary.front(), rest)) {
            f.minute = minute;
            f.summary.front() = rest;
        }
    }
    return f;
}

// Lines equal at the start (p) and at the end (q) keep their fields, and what lies between takes
// the field of the first old line replaced or, for a pure insertion, of the line above. With one
// line per field and a new line put in before the description, p is 2, q is 1 and the new line
// goes to the location.
BlockFields splitEdited(const BlockFields& before, const std::vector<std::string>& after) {
    const std::vector<std::string> old = linesOf(before);
    const Shape shape{before.summary.size(), before.location.size(), old.size()};
    const size_t n = old.size();
    const size_t m = after.size();
    size_t p = 0;
    while (p < n && p < m && old[p] == after[p]) ++p;
    // The bounds keep the equal end from overlapping the equal start: old "A", "A" and new "A"
    // give p 1 and q 0, not the same line twice.
    size_t q = 0;
    while (q < n - p && q < m - p && old[n - 1 - q] == after[m - 1 - q]) ++q;
    Field middle = SummaryField;
    if (n - q > p)
        middle = shape.at(p);
    else if (p > 0)
        middle = shape.at(p - 1);
    // As many changed lines as before: each is the line it replaces.
    const bool inPlace = n == m;
    BlockFields f;
    for (size_t j = 0; j < m; ++j) {
        Field field = middle;
        if (j < p || inPlace)
            field = shape.at(j);
        else if (j >= m - q)
            field = shape.at(j + n - m);
        fieldLines(f, field).push_back(after[j]);
    }
    if (before.minute) {
        // A time the user deleted from the title leaves the old one standing; only another valid
        // time replaces it. A block that had no time keeps a typed "10:00 " as part of its
        // summary.
        f.minute = before.minute;
        std::string rest;
        if (!f.summary.empty())
            if (const std::optional<int> minute = leadingTime(f.summary.front(), rest)) {
                f.minute = minute;
                f.summary.front() = rest;
            }
    }
    return f;
}

std::string summaryText(const BlockFields& fields) { return joined(fields.summary, " "); }
std::string locationText(const BlockFields& fields) { return joined(fields.location, " "); }

std::string descriptionText(const BlockFields& fields) {
    std::string text;
    for (size_t i = 0; i < fields.description.size(); ++i) {
        // Tested by index and not by empty text, so that a blank first line keeps its line break.
        if (i > 0) text += '\n';
        text += trimEnd(fields.description[i]);
    }
    return text;
}

// Lines found unchanged keep their owner, and the stretches between them are settled by likeness.
// With "09:30 Call" (owner 0) and "Milk" (owner -1) before, and "10:00 Call" and "Milk" now, the
// result is 0 and -1: "Milk" is found, and the first lines share "Call".
std::vector<int> ownersNow(const std::vector<std::string>& before, const std::vector<int>& owners,
                           const std::vector<std::string>& now) {
    const size_t n = before.size();
    const size_t m = now.size();
    // The longest common run of lines, by the usual table (notes are short).
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    // Filled from the end, so common[i][j] counts the matches still possible from i and j on,
    // which lets the walk below go forward.
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            common[i][j] = before[i] == now[j] ? common[i + 1][j + 1] + 1
                                               : std::max(common[i + 1][j], common[i][j + 1]);
    std::vector<int> result(m, -1);
    const auto ownerOf = [&](size_t i) { return i < owners.size() ? owners[i] : -1; };
    // One stretch of changed lines: old [a, b) became new [c, d). A new line
    // like the next old one (the same time in front, or a word in common) is
    // taken as that line changed; an old line that no new one is like was
    // removed; a new line like none was added, and belongs to a block only
    // when it stands inside it.
    const auto assign = [&](size_t a, size_t b, size_t c, size_t d) {
        size_t i = a;
        for (size_t j = c; j < d; ++j) {
            size_t k = i;
            while (k < b && !alike(before[k], now[j])) ++k;
            if (k < b) {
                result[j] = ownerOf(k);
                // The search goes on after the line matched, so each old line is used once at most
                // and the order is kept.
                i = k + 1;
                continue;
            }
            // Inside means that the old lines on both sides have the same owner: with owners 1, 1,
            // 2, a line added before the second gets 1, one before the third gets -1.
            result[j] = i > 0 && i < n && ownerOf(i - 1) == ownerOf(i) ? ownerOf(i) : -1;
        }
    };
    size_t i = 0, j = 0, a = 0, c = 0;
    while (i < n && j < m) {
        if (before[i] == now[j]) {
            // The stretch before this match is settled first, while a and c still mark its start.
            assign(a, i, c, j);
            result[j] = ownerOf(i);
            a = ++i;
            c = ++j;
        } else if (common[i + 1][j] >= common[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    // What follows the last match is a stretch too, or the whole note when nothing matched.
    assign(a, n, c, m);
    // Has to come last: it looks for blocks that got no line above and takes only lines left at
    // -1.
    keepMovedBlocks(before, owners, now, result);
    return result;
}

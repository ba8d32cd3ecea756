#pragma once
// Which lines of a day's note stand for which occurrence of another client's
// event, and what the user changed of them. Pure: tested as tables.

#include <optional>
#include <string>
#include <vector>

#include "exchange/eventitem.h"

// The lines of one occurrence on one day, split by the field they show.
struct BlockFields {
    std::optional<int> minute;         // the "HH:MM " of the first line (first day of a timed one)
    std::vector<std::string> summary;  // the summary's lines (without the time)
    std::vector<std::string> location;
    std::vector<std::string> description;
    bool operator==(const BlockFields&) const = default;
};

// The lines an occurrence shows on a day (UTF-8, as the note shows them): the
// summary with "HH:MM " in front on its first day when timed, the location,
// the description, each wrapped at the note line's width.
BlockFields fieldsOf(const ItemOccurrence& occurrence, CivilDay day);
std::vector<std::string> linesOf(const BlockFields& fields);
// The fields of the lines a block shows, as they were when the sync wrote them.
BlockFields splitBlock(const std::vector<std::string>& lines, bool timed, int summaryLines,
                       int locationLines);

// The block's lines after the user's edit, split into fields by what stayed:
// lines kept at the front and the back keep their field, the changed ones in
// between go to the first field they touch.
BlockFields splitEdited(const BlockFields& before, const std::vector<std::string>& after);

// Field values as the item holds them: the summary's lines joined by spaces
// (as they were wrapped at spaces), the description's by line ends.
std::string summaryText(const BlockFields& fields);
std::string locationText(const BlockFields& fields);
std::string descriptionText(const BlockFields& fields);

// For each line of the note now, the owner of the line in the note as the last
// sync left it (an index into its blocks; -1 for the note's own lines), found
// by a line-by-line comparison: a kept line keeps its owner, a changed line
// its old line's, lines added between two lines of a block belong to it,
// other added lines are the note's own.
std::vector<int> ownersNow(const std::vector<std::string>& before, const std::vector<int>& owners,
                           const std::vector<std::string>& now);

// "HH:MM " at the front of a line: the minute, and the rest of the line.
std::optional<int> leadingTime(const std::string& line, std::string& rest);

#pragma once
// Every note file of the data folder, the window's and older years' alike: a
// note file stays on disk when its year leaves the grid, so search and "on this
// day" find it by its name.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/calendarevent.h"
#include "exchange/folder.h"

// The days whose note file has this name ("531994.dat"): none for a name no
// day has, two for the five names that two days of a year share.
std::vector<CivilDay> daysOfNoteFileName(std::string_view name);

struct NoteFileEntry {
    CivilDay day;      // the day the file belongs to
    std::string name;  // its name in the folder
};

// Every note file of the folder (the current directory), in date order. A name
// two days share belongs to the one of them that is marked, when exactly one
// is (the marks must be loaded); otherwise, and outside the window, to the
// earlier day.
std::vector<NoteFileEntry> noteFilesOfFolder(OpenFolder& folder);

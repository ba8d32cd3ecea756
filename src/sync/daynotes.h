#pragma once
// The day notes as one sync run sees them. Both parts of a calendar sync (the
// other clients' lines and the organiser's own items) look at every note, so
// each note file is read once a run and what was read is shared; a part that
// writes or erases a note says so, and the next look reads it again.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "exchange/folder.h"

class DayNotes {
public:
    explicit DayNotes(OpenFolder& folder) : folder_(folder) {}
    // The folder the notes are of; its marks say which days are noted.
    OpenFolder& folder() const { return folder_; }
    // The day's note file as readNote gives it: none when it is not there or
    // cannot be read (then with the folder's error, and no file is read after it).
    const std::optional<NoteText>& file(CivilDay day);
    // Its lines in UTF-8 as shown (shownLines); none without a file.
    const std::vector<std::string>& shown(CivilDay day);
    // Marked, and its file there. The marks must be loaded.
    bool noted(CivilDay day);
    // The run is writing or erasing the day's note file (which may be the file
    // of the other day of a shared name too).
    void changed(CivilDay day);

private:
    struct Day {
        bool read = false;
        std::optional<NoteText> file;
        std::vector<std::string> shown;
        std::optional<bool> exists;  // noteFileExists, once asked
    };
    Day& read(CivilDay day);

    OpenFolder& folder_;
    std::map<CivilDay, Day> days_;
};

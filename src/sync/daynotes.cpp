/*
 * Caches what was read of each day, so repeated questions cost one file read until changed() drops
 * the day.
 */
#include "sync/daynotes.h"

#include "exchange/noteexchange.h"

DayNotes::Day& DayNotes::read(CivilDay day) {
    Day& d = days_[day];
    if (!d.read) {
        d.file = readNote(folder_, day);
        if (d.file) d.shown = shownLines(*d.file);
        d.read = true;
    }
    return d;
}

const std::optional<NoteText>& DayNotes::file(CivilDay day) { return read(day).file; }

const std::vector<std::string>& DayNotes::shown(CivilDay day) { return read(day).shown; }

bool DayNotes::noted(CivilDay day) {
    if (!folder_.dayMarked(day)) return false;
    Day& d = days_[day];
    if (!d.exists) d.exists = noteFileExists(day);
    return *d.exists;
}

void DayNotes::changed(CivilDay day) {
    // Erasing destroys the entry, so references got earlier from file() or shown() for this day or
    // its partner are dead afterwards.
    days_.erase(day);
    if (const std::optional<CivilDay> partner = sharedNamePartner(day)) days_.erase(*partner);
}

#pragma once
// Other clients' calendar items and the day notes: each occurrence in the
// window shows as lines in its day's note; what the user changed of those
// lines goes back into the same item, changing only the properties they
// stand for; an item the user did not change is never written.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "exchange/eventitem.h"
#include "sync/daynotes.h"
#include "sync/syncengine.h"

// What other clients' items hold after their sync: the lines of each day's
// note that are theirs (the organiser's own item of a day is the rest of the
// note), and their vdir files (which the sync of the own items leaves alone).
struct ForeignShown {
    std::map<CivilDay, std::vector<std::vector<std::string>>> lines;
    std::set<std::string> files;
    std::vector<std::string> listed;  // every item file of the vdir (listed once a run)
};

// Syncs the other clients' items of the vdir with the notes (as the run reads
// them). The data folder must be held and be the current folder, the vdir locked.
SyncFailure syncForeignEvents(const EventItemCodec& codec, const SyncPlaces& places,
                              SyncReport& report, DayNotes& notes, ForeignShown& shown);

// After the organiser's own items changed the notes: the state learns where
// the other clients' lines stand now, so the next sync compares with that.
SyncFailure recordForeignEvents(const SyncPlaces& places, DayNotes& notes);

// The collections the last sync had other clients' items of, by name (an
// older state's one vdir by its folder's name).
std::set<std::string> foreignEventCollections(const std::string& dataFolder);

#pragma once
// The sync of a data folder with its calendars and address books: each a
// vdir, holding other clients' items and (in the own one of each kind) the
// organiser's own notes and cards. The front of dayvane-data, and of any
// other program that syncs a data folder.

#include <optional>
#include <string>

#include "exchange/eventitem.h"
#include "exchange/folder.h"
#include "sync/collections.h"
#include "sync/syncengine.h"

struct SyncFolders {
    std::string dataFolder;           // the organiser's data folder; held, and the current folder
    SyncCollections collections;      // the calendars and address books, and the own ones
    std::optional<int> alarmMinutes;  // each own appointment's item gets an alarm this many
                                      // minutes before it; none: no alarms
};

// Opens and locks each vdir it may write (as the data folder is locked: a
// second sync of it finds it held, status 75), then syncs the calendars and
// the address books. A vdir that the last sync had items in and that is not
// there now ends the sync (66) before anything is written. The folder is the
// data folder open (its marks and cards are read and written through it).
SyncFailure syncDataFolder(const EventItemCodec& codec, OpenFolder& folder,
                           const SyncFolders& folders, SyncReport& report);

#pragma once
// The sync of a data folder with its two vdirs: the calendar (other clients'
// items and the organiser's own notes) and the contacts (other clients' vCards
// and the organiser's own cards). The front of dayvane-data, and of any other
// program that syncs a data folder.

#include <optional>
#include <string>

#include "exchange/eventitem.h"
#include "sync/syncengine.h"

struct SyncFolders {
    std::string dataFolder;           // the organiser's data folder; held, and the current folder
    std::string calendar;             // the calendar's vdir
    std::string contacts;             // the contacts' vdir
    std::optional<int> alarmMinutes;  // each own appointment's item gets an alarm this many
                                      // minutes before it; none: no alarms
};

// Locks each vdir (as the data folder is locked: a second sync of it finds it
// held, status 75), then syncs the calendar and the contacts.
SyncFailure syncDataFolder(const EventItemCodec& codec, const SyncFolders& folders,
                           SyncReport& report);

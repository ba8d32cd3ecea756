#pragma once
// What the last sync of one collection left behind, kept in the data folder:
// per UID the version the organiser had and the vdir file with its version, so
// the next sync can tell which side changed since.

#include <cstdint>
#include <map>
#include <string>

#include "sync/vdir.h"

struct SyncedItem {
    std::string fileName;    // the item's file in the vdir
    uint64_t organiserHash;  // contentHash of the organiser's item text
    uint64_t vdirHash;       // contentHash of the vdir file
    bool operator==(const SyncedItem&) const = default;
};

struct SyncState {
    std::string vdir;  // the vdir's collection name (an older state: its absolute path);
                       // another collection has no state
    std::map<std::string, SyncedItem> items;    // by UID: the organiser's items at the last sync
    std::map<std::string, uint64_t> keptFiles;  // another client's items left in the vdir (some
                                                // of it could not be taken), by file name: hash
    bool operator==(const SyncState&) const = default;
};

// Reads the state file; a missing file is an empty state. A file that is not a
// state this program wrote fails, so nothing is decided on a guess.
FileResult loadSyncState(const std::string& path, SyncState& state);
// Replaces the state file atomically.
FileResult saveSyncState(const std::string& folder, const std::string& name,
                         const SyncState& state);

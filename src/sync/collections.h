#pragma once
// The collections a sync runs over: each calendar and address book by its
// name (what the state calls it: never a path, so that a folder moved
// elsewhere syncs as in place) and the folder it is in now.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sync/syncconfig.h"
#include "sync/syncengine.h"

inline constexpr size_t NoOwnCollection = static_cast<size_t>(-1);

// The calendars and the address books of a run, with the one of each kind that
// takes the organiser's own items (NoOwnCollection when every one is read-only).
struct SyncCollections {
    std::vector<VdirCollection> calendars;
    std::vector<VdirCollection> contacts;
    size_t ownCalendar = NoOwnCollection;
    size_t ownContacts = NoOwnCollection;
    // The own ones were named (own-calendar, own-contacts); otherwise the sync
    // keeps the own items where the last sync put them while that collection
    // is there, so that a new folder below a "/*" sorting first takes none.
    bool ownCalendarNamed = false;
    bool ownContactsNamed = false;
    std::vector<std::string> notes;  // folders below a "/*" that are no collection, by name
};

// A name a collection may have in the state: not empty, no slash, no control
// character (the state's fields and the report's lines hold it), not hidden.
bool usableCollectionName(std::string_view name);

// The collections the config names, each "/*" path expanded to the folders
// below it in name order (each named after its folder; hidden ones are not
// collections), and the own ones by the config's own-calendar/own-contacts or
// else the first that is not read-only. A "/*" folder that is not there, or
// two collections of a kind with one name: 78, naming the file and line.
SyncFailure collectionsOfConfig(const SyncConfig& config, const std::string& configPath,
                                SyncCollections& collections);

// Collections named on the command line, each named after its folder; two of
// one name: 64.
SyncFailure collectionsOfFolders(const std::vector<std::string>& folders,
                                 std::vector<VdirCollection>& collections);

// The first collection that is not read-only, or the one named own when it is
// there and writable.
size_t ownCollectionOf(const std::vector<VdirCollection>& collections, const std::string& own);

// Whether the name a state recorded is this collection's. A state of this
// program names collections; one of an older one names the absolute path of
// its only vdir of the kind, and is this collection's when the path is its
// folder's, or when no collection of the run is in that folder and this one is
// the fallback (the own collection for the own items' state, the collection
// of that folder's name otherwise, else the first).
bool recordedAsCollection(const std::string& recorded, size_t index,
                          const std::vector<VdirCollection>& collections, size_t fallback);

// The index of the collection an older state's absolute vdir path stands for
// (by path, then by folder name, then the fallback).
size_t collectionOfOldPath(const std::string& path, const std::vector<VdirCollection>& collections,
                           size_t fallback);

// "NAME/FILE": an item's name in a state that spans collections; and back.
std::string qualifiedItemName(const std::string& collection, const std::string& file);
bool splitItemName(const std::string& qualified, std::string& collection, std::string& file);

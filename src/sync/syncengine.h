#pragma once
// The two-way sync of one collection of the organiser with its vdir, and the
// report of what it did.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "sync/synccollection.h"

// What one direction carried.
struct SyncCounts {
    int added = 0;
    int changed = 0;
    int deleted = 0;
    int conflicts = 0;  // changes of this direction that met a change on the other
                        // side: they were kept under sync-conflicts/ instead
};

struct SyncReport {
    SyncCounts toVdir;                    // the organiser's changes carried to the vdirs
    SyncCounts toOrganiser;               // the vdirs' changes carried to the organiser
    std::map<std::string, int> notShown;  // other clients' entries that do not fit, by reason:
                                          // left as they are, never deleted for it
    std::vector<std::string> notes;       // one line a conflict, a skipped or a kept item
    int readOnly = 0;                     // other clients' items of read-only collections
                                          // whose changes here were kept in the organiser only
};

// One vdir of a run: a calendar or an address book.
struct VdirCollection {
    std::string name;       // its name: what the state and the report call it, never a path
    std::string path;       // its folder now (absolute once the run opened it)
    bool readOnly = false;  // never written: no file made, changed or removed there
};

struct SyncPlaces {
    std::string dataFolder;  // the organiser's data folder (it holds the state)
    std::string vdir;        // the collection's vdir (its absolute path)
    const std::set<std::string>* othersFiles = nullptr;  // other clients' items: left alone
    // The vdir's item files, when this run has listed them already (and removed
    // the temporaries that cut-short writes left there before that).
    const std::vector<std::string>* listed = nullptr;
    std::string collection;  // the vdir's name in the state (empty: its folder's name)
    // Every collection of the kind, for the parts that read them all (other
    // clients' items), and which of them is vdir (the own items' collection;
    // static_cast<size_t>(-1) when none takes them).
    std::vector<VdirCollection> collections;
    size_t own = static_cast<size_t>(-1);
};

// The state and the conflicts live in the data folder under these names.
inline constexpr const char* SyncStateFolder = ".dayvane-sync";
inline constexpr const char* SyncConflictsFolder = "sync-conflicts";

// Syncs the collection both ways and adds what it did to the report. Every write
// replaces one file atomically, and they come in an order that lets a sync
// stopped at any point be finished by the next one: the organiser's files first,
// then the vdir, then the state. An unchanged collection writes nothing.
SyncFailure syncCollection(SyncCollection& collection, const SyncPlaces& places,
                           SyncReport& report);

// "organiser -> vdir: added 1, changed 0, deleted 0, conflicts 0" and the line
// of the other direction, "not shown N: REASON M, ..." when some did not fit,
// "read-only N" when changes to items of read-only collections were kept in
// the organiser only, then the notes.
std::string syncReportText(const SyncReport& report);

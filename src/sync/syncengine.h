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

// A vdir entry named like an item that the sync left alone this round.
struct NotRead {
    std::string vdir;        // the vdir's folder, as SyncPlaces names it
    std::string collection;  // the vdir's name (what the report calls it)
    std::string name;        // the entry's name in it
    std::string why;
};

struct SyncReport {
    SyncCounts toVdir;                    // the organiser's changes carried to the vdirs
    SyncCounts toOrganiser;               // the vdirs' changes carried to the organiser
    std::map<std::string, int> notShown;  // other clients' entries that do not fit, by reason:
                                          // left as they are, never deleted for it
    std::vector<std::string> notes;       // one line a conflict, a skipped or a kept item
    std::vector<NotRead> notRead;         // each entry once, in the order found
    int readOnly = 0;                     // other clients' items of read-only collections
                                          // whose changes here were kept in the organiser only

    // Adds the entry unless it is there already (both parts of a vdir's sync
    // may come across it).
    void leftUnread(const std::string& vdir, const std::string& collection, const std::string& name,
                    const std::string& why);
    bool unread(const std::string& vdir, const std::string& name) const;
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
// "not read N: COLLECTION/NAME (WHY), ..." when some were left alone,
// "read-only N" when changes to items of read-only collections were kept in
// the organiser only, then the notes.
std::string syncReportText(const SyncReport& report);

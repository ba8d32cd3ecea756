#include "sync/syncdata.h"

#include <memory>

#include "data/folderlock.h"
#include "sync/cardscollection.h"
#include "sync/foreigncards.h"
#include "sync/foreignevents.h"
#include "sync/notescollection.h"
#include "sync/syncstate.h"
#include "sync/vdir.h"

namespace {

// The collections of one kind as the run opens them: each folder by its
// absolute path, locked when it may be written.
struct OpenKind {
    std::vector<VdirCollection> collections;
    size_t own = NoOwnCollection;
    std::vector<std::unique_ptr<FolderLock>> locks;
};

// Whether the last sync had items in the collection: of the own items (their
// state names it) or of other clients'.
bool hadItems(const std::string& dataFolder, const char* kind, const VdirCollection& c,
              const std::vector<VdirCollection>& all, size_t index, size_t own,
              const std::set<std::string>& foreign) {
    if (foreign.count(c.name) != 0) return true;
    if (index != own) return false;
    SyncState last;
    loadSyncState(dataFolder + "/" + SyncStateFolder + "/" + kind + ".state", last);
    return !last.items.empty() && recordedAsCollection(last.vdir, index, all, own);
}

// Each collection's folder, made when it is not there (a read-only one is
// never made: it is left out of the run), unless the last sync had items in
// it: a vdir that was synced and is gone now (a drive not mounted, a typo)
// must not read as "every item deleted there".
SyncFailure openKind(const std::string& dataFolder, const char* kind,
                     const std::vector<VdirCollection>& wanted, size_t own,
                     const std::set<std::string>& foreign, OpenKind& open) {
    const std::string ownName = own < wanted.size() ? wanted[own].name : "";
    for (size_t i = 0; i < wanted.size(); ++i) {
        VdirCollection c = wanted[i];
        if (FileResult r = checkVdirPath(c.path); !r.ok) return {StatusMissing, r.error};
        if (!folderExists(c.path)) {
            if (hadItems(dataFolder, kind, c, wanted, i, own, foreign))
                return {StatusMissing, c.path + ": the " + std::string(kind) + " vdir " + c.name +
                                           " of the last sync is not there"};
            if (c.readOnly) continue;
            if (FileResult r = makeFolder(c.path); !r.ok) return {StatusCannotWrite, r.error};
        }
        c.path = absolutePath(c.path);
        if (!c.readOnly) {
            auto lock = std::make_unique<FolderLock>();
            switch (lock->acquire(c.path)) {
                case LockResult::Held:
                    removeStaleTemporaries(c.path);
                    break;
                case LockResult::Busy:
                    return {ExitFolderLocked, c.path + ": another sync is writing this vdir"};
                case LockResult::Failed:
                    return {StatusMissing, c.path + ": cannot be opened"};
            }
            open.locks.push_back(std::move(lock));
        }
        if (c.name == ownName) open.own = open.collections.size();
        open.collections.push_back(std::move(c));
    }
    return {};
}

// The own collection when none is named: the one the last sync of the own
// items used, while it is there and writable; else the first writable.
size_t ownOfLastSync(const std::string& dataFolder, const char* kind,
                     const std::vector<VdirCollection>& wanted, size_t fallback) {
    SyncState last;
    loadSyncState(dataFolder + "/" + SyncStateFolder + "/" + kind + ".state", last);
    if (last.items.empty()) return fallback;
    for (size_t i = 0; i < wanted.size(); ++i)
        if (!wanted[i].readOnly && recordedAsCollection(last.vdir, i, wanted, fallback)) return i;
    return fallback;
}

SyncPlaces placesOf(const std::string& dataFolder, const OpenKind& open) {
    SyncPlaces places;
    places.dataFolder = dataFolder;
    places.collections = open.collections;
    places.own = open.own;
    if (open.own < open.collections.size()) {
        places.vdir = open.collections[open.own].path;
        places.collection = open.collections[open.own].name;
    }
    return places;
}

SyncFailure syncCalendar(const EventItemCodec& codec, OpenFolder& folder, const SyncPlaces& places,
                         std::optional<int> alarmMinutes, SyncReport& report) {
    DayNotes notes(folder);  // each note read once, by both parts
    ForeignShown others;
    if (SyncFailure f = syncForeignEvents(codec, places, report, notes, others)) return f;
    if (places.own >= places.collections.size()) {
        report.notes.push_back(
            "calendar: every calendar is read-only: the organiser's own notes go to none");
        return {};
    }
    SyncPlaces own = places;
    own.othersFiles = &others.files;
    own.listed = &others.listed;
    NotesCollection ownItems(codec, others, notes, alarmMinutes);
    const SyncCounts before = report.toOrganiser;
    if (SyncFailure f = syncCollection(ownItems, own, report)) return f;
    // Own items taken in moved the other clients' lines in their notes.
    const SyncCounts& after = report.toOrganiser;
    if (after.added == before.added && after.changed == before.changed &&
        after.deleted == before.deleted)
        return {};
    return recordForeignEvents(places, notes);
}

SyncFailure syncContacts(OpenFolder& folder, const SyncPlaces& places, SyncReport& report) {
    ForeignCards others;
    if (SyncFailure f = syncForeignCards(folder, places, report, others)) return f;
    if (places.own >= places.collections.size()) {
        report.notes.push_back(
            "contacts: every address book is read-only: the organiser's own cards go to none");
        return {};
    }
    SyncPlaces own = places;
    own.othersFiles = &others.files;
    own.listed = &others.listed;
    CardsCollection cards(folder, others.cards);
    return syncCollection(cards, own, report);
}

}  // namespace

SyncFailure syncDataFolder(const EventItemCodec& codec, OpenFolder& folder,
                           const SyncFolders& folders, SyncReport& report) {
    const SyncCollections& c = folders.collections;
    for (const std::string& note : c.notes) report.notes.push_back(note);
    OpenKind calendars, contacts;
    const size_t ownCalendar = c.ownCalendarNamed ? c.ownCalendar
                                                  : ownOfLastSync(folders.dataFolder, "calendar",
                                                                  c.calendars, c.ownCalendar);
    const size_t ownContacts = c.ownContactsNamed ? c.ownContacts
                                                  : ownOfLastSync(folders.dataFolder, "contacts",
                                                                  c.contacts, c.ownContacts);
    if (SyncFailure f = openKind(folders.dataFolder, "calendar", c.calendars, ownCalendar,
                                 foreignEventCollections(folders.dataFolder), calendars))
        return f;
    if (SyncFailure f = openKind(folders.dataFolder, "contacts", c.contacts, ownContacts,
                                 foreignCardCollections(folders.dataFolder), contacts))
        return f;
    if (!calendars.collections.empty())
        if (SyncFailure f = syncCalendar(codec, folder, placesOf(folders.dataFolder, calendars),
                                         folders.alarmMinutes, report))
            return f;
    if (contacts.collections.empty()) return {};
    return syncContacts(folder, placesOf(folders.dataFolder, contacts), report);
}

#include "sync/syncdata.h"

#include <climits>
#include <cstdlib>

#include "data/folderlock.h"
#include "sync/cardscollection.h"
#include "sync/foreigncards.h"
#include "sync/foreignevents.h"
#include "sync/notescollection.h"
#include "sync/syncstate.h"
#include "sync/vdir.h"

namespace {

std::string absolutePath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
    return path;
}

// The vdir, made when it is not there, unless the last sync had items in it:
// a vdir that was synced and is gone now (a drive not mounted, a typo) must
// not read as "every item deleted there".
SyncFailure openVdir(const std::string& dataFolder, const std::string& collection,
                     const std::string& vdir, FolderLock& lock, std::string& path) {
    if (!folderExists(vdir)) {
        SyncState last;
        loadSyncState(dataFolder + "/" + SyncStateFolder + "/" + collection + ".state", last);
        if (!last.items.empty() && last.vdir == absolutePath(vdir))
            return {StatusMissing,
                    vdir + ": the " + collection + " vdir of the last sync is not there"};
        if (FileResult r = makeFolder(vdir); !r.ok) return {StatusCannotWrite, r.error};
    }
    path = absolutePath(vdir);
    switch (lock.acquire(path)) {
        case LockResult::Held:
            removeStaleTemporaries(path);
            return {};
        case LockResult::Busy:
            return {ExitFolderLocked, path + ": another sync is writing this vdir"};
        case LockResult::Failed:
            break;
    }
    return {StatusMissing, path + ": cannot be opened"};
}

SyncFailure syncCalendar(const EventItemCodec& codec, const SyncPlaces& places,
                         std::optional<int> alarmMinutes, SyncReport& report) {
    DayNotes notes;  // each note read once, by both parts
    ForeignShown others;
    if (SyncFailure f = syncForeignEvents(codec, places, report, notes, others)) return f;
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

SyncFailure syncContacts(const SyncPlaces& places, SyncReport& report) {
    ForeignCards others;
    if (SyncFailure f = syncForeignCards(places, report, others)) return f;
    SyncPlaces own = places;
    own.othersFiles = &others.files;
    own.listed = &others.listed;
    CardsCollection cards(others.cards);
    return syncCollection(cards, own, report);
}

}  // namespace

SyncFailure syncDataFolder(const EventItemCodec& codec, const SyncFolders& folders,
                           SyncReport& report) {
    FolderLock calendarLock, contactsLock;
    SyncPlaces calendar{folders.dataFolder, "", nullptr, nullptr};
    SyncPlaces contacts{folders.dataFolder, "", nullptr, nullptr};
    if (SyncFailure f =
            openVdir(folders.dataFolder, "calendar", folders.calendar, calendarLock, calendar.vdir))
        return f;
    if (SyncFailure f =
            openVdir(folders.dataFolder, "contacts", folders.contacts, contactsLock, contacts.vdir))
        return f;
    if (SyncFailure f = syncCalendar(codec, calendar, folders.alarmMinutes, report)) return f;
    return syncContacts(contacts, report);
}

#pragma once
// One of the organiser's collections as the sync sees it: the notes as
// iCalendar items, the cards as vCard items. The sync engine knows only this
// interface; the collections know the organiser's files and formats.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/folder.h"

// The statuses a sync fails with, as every command's.
inline constexpr int StatusInvalid = 65;      // a damaged data or state file
inline constexpr int StatusMissing = 66;      // a file that cannot be read
inline constexpr int StatusCannotWrite = 73;  // a file that cannot be written
inline constexpr int StatusUsage = 64;        // collections the command line cannot name
inline constexpr int StatusConfig = 78;       // a configuration file that is wrong

// A failure that ends the sync: the command's status and what to say.
struct SyncFailure {
    int status = 0;       // 0 none; 65 a damaged data file, 66 unreadable, 73 cannot write
    std::string message;  // one line, naming the file
    FolderError folder;   // a file of the data folder that failed: the command words it
    explicit operator bool() const { return status != 0; }
};

// The failure of the data folder's error; none while it has none.
inline SyncFailure folderFailure(const FolderError& error) {
    if (!error) return {};
    switch (failureOf(error)) {
        case FolderFailure::Damaged:
            return {StatusInvalid, error.file + " is damaged", error};
        case FolderFailure::Unreadable:
            return {StatusMissing, "cannot read " + error.file, error};
        case FolderFailure::Unwritable:
            break;
    }
    return {StatusCannotWrite, "cannot write " + error.file, error};
}

// What reading a vdir item found.
struct ParsedItem {
    bool valid = false;
    std::string uid;    // the item's UID (its first one when it holds several)
    std::string error;  // why it is not valid, with the line of the first fault
};

enum class TakeOutcome {
    Taken,      // the organiser now holds the item
    Unchanged,  // it held it already; nothing was written
    Partly,     // some of it was taken, the rest could not be (reason says why)
    Refused,    // none of it could be taken (reason says why); nothing was written
};

struct TakeResult {
    TakeOutcome outcome = TakeOutcome::Unchanged;
    std::string reason;   // for Partly and Refused
    SyncFailure failure;  // a write of the data folder failed: the sync stops
};

// A take or remove that stopped on the data folder's error.
inline TakeResult failedTake(const FolderError& error) {
    return {TakeOutcome::Unchanged, "", folderFailure(error)};
}

class SyncCollection {
public:
    virtual ~SyncCollection() = default;
    // "calendar" or "contacts": the name of its state file and of its report lines.
    virtual std::string name() const = 0;
    // ".ics" or ".vcf": the ending of its item files.
    virtual std::string extension() const = 0;
    // The organiser's items now, UID to the item's text as the organiser writes
    // it: the same text for as long as the note or card does not change.
    virtual SyncFailure items(std::map<std::string, std::string>& items) = 0;
    // Reads a vdir item: its UID, or why it is not valid.
    virtual ParsedItem parse(std::string_view text) const = 0;
    // True for the UIDs the organiser gives its own items.
    virtual bool isOwnUid(std::string_view uid) const = 0;
    // False for an own UID the organiser cannot hold now (a note's day that has
    // left the three years): its item is left as it is on both sides.
    virtual bool withinReach(std::string_view uid) const {
        (void)uid;
        return true;
    }
    // The part of the organiser's item text that tells whether it changed: all
    // of it, unless a line changes without the note or card changing (an
    // iCalendar DTSTAMP follows the note file's date, which a save of the same
    // lines moves).
    virtual std::string significantText(std::string_view text) const { return std::string(text); }
    // True when taking the item would change nothing in the organiser.
    virtual bool holds(std::string_view text) = 0;
    // Takes a vdir item into the organiser. An item with one of the organiser's
    // own UIDs replaces the note or card that UID names (and adds it where there
    // is none); another client's item is added by the import rules, so taking it
    // twice changes nothing the second time.
    virtual TakeResult take(const std::string& uid, std::string_view text) = 0;
    // Deletes the note or card the UID names (nothing when there is none).
    virtual TakeResult remove(const std::string& uid) = 0;
    // A file of the organiser's that could not be read or written: what the
    // collection told since then stands on what it could not read, and the
    // sync stops before it writes anything on it. None while all could be.
    virtual SyncFailure failure() const { return {}; }
    // Asked when the organiser holds none of its items now, though the last
    // sync left these (their UIDs): true when they were more likely lost (a
    // file gone, box.dat restored with another date) than each deleted by the
    // user, and then nothing is deleted for them. A collection that cannot
    // tell the two apart says lost.
    virtual bool lostAtOnce(const std::vector<std::string>& uids) {
        (void)uids;
        return true;
    }
};

// The sync of one collection runs in three steps:
//   1. read: the state of the last sync, every vdir item, the organiser's items;
//   2. bring in: each vdir change of the organiser's own items goes into its
//      files (or, on a conflict, is kept under sync-conflicts/);
//   3. mirror: the vdir is made to hold the organiser's items as they now are,
//      and the state is saved.
// Other clients' items are not this part's: they are left as they are (see
// foreignevents.h and foreigncards.h).
// Every write is one atomic replace, and each step looks at what is there, not
// at what the last run meant to do, so a run stopped anywhere is finished by the
// next: an item written to the vdir but not yet to the state is found equal to
// the organiser's and merely recorded.

#include "sync/syncengine.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "sync/collections.h"
#include "sync/conflicts.h"
#include "sync/foreignfiles.h"
#include "sync/syncplan.h"
#include "sync/syncstate.h"
#include "sync/vdir.h"

namespace {

struct VdirFile {
    std::string name;
    std::string text;
    uint64_t hash = 0;
    bool link = false;  // a symbolic link: read, never written or removed through
};

SyncFailure cannotWrite(const FileResult& result) { return {StatusCannotWrite, result.error}; }

std::string folderNameOf(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

class CollectionSync {
public:
    CollectionSync(SyncCollection& collection, const SyncPlaces& places, SyncReport& report)
        : c_(collection), places_(places), report_(report) {}

    SyncFailure run() {
        if (SyncFailure f = openVdir()) return f;
        if (SyncFailure f = readState()) return f;
        if (SyncFailure f = readVdir()) return f;
        if (SyncFailure f = c_.items(organiser_)) return f;
        distrustAnEmptiedSide();
        if (SyncFailure f = bringInOwnItems()) return f;
        if (organiserWritten_)
            if (SyncFailure f = reloadOrganiser()) return f;
        if (SyncFailure f = mirrorToVdir()) return f;
        return saveState();
    }

private:
    // --- 1. read ---

    SyncFailure openVdir() {
        stateFolder_ = places_.dataFolder + "/" + SyncStateFolder;
        stateName_ = c_.name() + ".state";
        name_ = places_.collection.empty() ? folderNameOf(places_.vdir) : places_.collection;
        if (folderExists(places_.vdir)) {
            vdir_ = absolutePath(places_.vdir);
            // A caller that listed the vdir for this run opened it, and cleaned it then.
            if (places_.listed == nullptr) removeStaleTemporaries(vdir_);
            return {};
        }
        // A vdir that was synced and is gone now (a drive not mounted, a typo) must
        // not read as "every item deleted there".
        SyncState last;
        loadSyncState(stateFolder_ + "/" + stateName_, last);
        if (!last.items.empty() && isThisCollection(last.vdir, absolutePath(places_.vdir)))
            return {StatusMissing,
                    places_.vdir + ": the " + c_.name() + " vdir of the last sync is not there"};
        if (FileResult r = makeFolder(places_.vdir); !r.ok) return cannotWrite(r);
        vdir_ = absolutePath(places_.vdir);
        return {};
    }

    SyncFailure readState() {
        FileResult r = loadSyncState(stateFolder_ + "/" + stateName_, state_);
        if (!r.ok)
            return {StatusInvalid, r.error + " (remove it, and the next sync starts as the first)"};
        // Another collection's state: a first sync.
        if (!isThisCollection(state_.vdir, vdir_)) state_ = SyncState{name_, {}, {}};
        return {};
    }

    // The state names its collection; a state of an older version named the
    // absolute path of the one vdir it had, which is this collection's unless
    // another collection of the run is in that folder (a folder moved
    // elsewhere keeps its state).
    bool isThisCollection(const std::string& recorded, const std::string& path) const {
        if (places_.collections.empty())
            return recorded == name_ || (recorded.starts_with("/") && recorded == path);
        return recordedAsCollection(recorded, places_.own, places_.collections, places_.own);
    }

    SyncFailure readVdir() {
        std::vector<std::string> names;
        if (places_.listed != nullptr) {
            names = *places_.listed;
        } else {
            std::vector<VdirOddity> odd;
            if (FileResult r = listVdir(vdir_, c_.extension(), names, &odd); !r.ok)
                return {StatusMissing, r.error};
            for (const VdirOddity& o : odd) report_.leftUnread(places_.vdir, name_, o.name, o.why);
        }
        std::map<std::string, std::string> knownByFile;  // file name to UID, of the last sync
        for (const auto& [uid, item] : state_.items) knownByFile[item.fileName] = uid;
        vdirItemCount_ = names.size();
        for (const std::string& name : names) {
            if (!usableItemName(name)) continue;
            if (places_.othersFiles != nullptr && places_.othersFiles->count(name) != 0) {
                untouchable_.insert(name);  // another client's: the other part of the sync
                --vdirItemCount_;
                continue;
            }
            VdirFile file{name, {}, 0, isSymbolicLink(vdir_, name)};
            if (FileResult r = readWholeFile(vdir_ + "/" + name, file.text); !r.ok) {
                report_.leftUnread(places_.vdir, name_, name,
                                   unreadReason({StatusMissing, r.error}));
                continue;  // left alone below, with the entries no part could read
            }
            file.hash = contentHash(file.text);
            classify(file, knownByFile);
        }
        // What could not be read this round is neither deleted nor written over,
        // and the vdir is not empty for it.
        for (const NotRead& n : report_.notRead) {
            if (n.vdir != places_.vdir) continue;
            untouchable_.insert(n.name);
            if (std::find(names.begin(), names.end(), n.name) == names.end()) ++vdirItemCount_;
            const auto known = knownByFile.find(n.name);
            if (known != knownByFile.end()) leaveAlone_.insert(known->second);
        }
        if (outOfReach_ > 0)
            note("left as " + std::string(outOfReach_ == 1 ? "it is: 1 item" : "they are: ") +
                 (outOfReach_ == 1 ? "" : std::to_string(outOfReach_) + " items") +
                 " the organiser cannot hold now (outside its window)");
        return {};
    }

    void classify(VdirFile& file, const std::map<std::string, std::string>& knownByFile) {
        const auto known = knownByFile.find(file.name);
        if (known != knownByFile.end() && !c_.withinReach(known->second)) {
            keepOutOfReach(file);
            return;
        }
        if (known != knownByFile.end() && state_.items[known->second].vdirHash == file.hash) {
            ownFiles_[known->second] = std::move(file);  // unchanged: no need to read it again
            return;
        }
        const auto kept = state_.keptFiles.find(file.name);
        if (kept != state_.keptFiles.end() && kept->second == file.hash) {
            newKept_[file.name] = file.hash;
            return;
        }
        const ParsedItem item = c_.parse(file.text);
        if (!item.valid || item.uid.empty()) {
            untouchable_.insert(file.name);
            note("skipped " + file.name + ": " + (item.valid ? "no UID" : item.error));
            if (known != knownByFile.end()) leaveAlone_.insert(known->second);
            return;
        }
        if (ownFiles_.count(item.uid) != 0) {
            untouchable_.insert(file.name);
            note("skipped " + file.name + ": its UID " + item.uid + " is also " +
                 ownFiles_[item.uid].name + "'s");
            return;
        }
        if ((state_.items.count(item.uid) != 0 || c_.isOwnUid(item.uid)) &&
            !c_.withinReach(item.uid))
            keepOutOfReach(file);
        else if (state_.items.count(item.uid) != 0 || c_.isOwnUid(item.uid))
            ownFiles_[item.uid] = std::move(file);
        else
            untouchable_.insert(file.name);  // another client's item
    }

    // A side that had items at the last sync and has none now was far more
    // likely lost (a vdir emptied by a tool, box.dat restored with another date
    // so no day is marked) than emptied one item at a time: syncing that as
    // "everything deleted" would carry the loss to the other side and to every
    // device. The sync goes on as a first one instead, which fills the empty
    // side again and deletes nothing. The organiser's side is trusted where its
    // collection can tell that the user deleted every item.
    void distrustAnEmptiedSide() {
        if (state_.items.empty()) return;
        if (vdirItemCount_ == 0 && !organiser_.empty()) {
            note("the vdir " + places_.vdir +
                 " is empty now: nothing is deleted here, the organiser's items are written "
                 "there again");
            state_.items.clear();
        } else if (organiser_.empty() && vdirItemCount_ != 0 && c_.lostAtOnce(knownUids())) {
            note("the organiser's " + c_.name() +
                 " is empty now: nothing is deleted in the vdir, its items are taken in again");
            state_.items.clear();
        }
    }

    std::vector<std::string> knownUids() const {
        std::vector<std::string> uids;
        for (const auto& entry : state_.items) uids.push_back(entry.first);
        return uids;
    }

    // An item of the organiser's that it cannot hold any more (its day has left
    // the window) stays in the vdir, and on the server, untouched: the organiser
    // dropping a year is no deletion.
    void keepOutOfReach(const VdirFile& file) {
        newKept_[file.name] = file.hash;
        ++outOfReach_;
    }

    // --- 2. bring in ---

    ItemSides sidesOf(const std::string& uid) const {
        ItemSides s;
        const auto last = state_.items.find(uid);
        const auto mine = organiser_.find(uid);
        const auto theirs = ownFiles_.find(uid);
        s.known = last != state_.items.end();
        s.hasOrganiser = mine != organiser_.end();
        s.hasVdir = theirs != ownFiles_.end();
        if (s.known) {
            s.organiserChanged =
                !s.hasOrganiser || organiserHash(mine->second) != last->second.organiserHash;
            s.vdirChanged = !s.hasVdir || theirs->second.hash != last->second.vdirHash;
        } else {
            s.organiserChanged = s.hasOrganiser;
            s.vdirChanged = s.hasVdir;
        }
        return s;
    }

    std::set<std::string> allUids() const {
        std::set<std::string> uids;
        for (const auto& entry : state_.items)
            if (c_.withinReach(entry.first)) uids.insert(entry.first);
        for (const auto& entry : organiser_) uids.insert(entry.first);
        for (const auto& entry : ownFiles_) uids.insert(entry.first);
        return uids;
    }

    SyncFailure bringInOwnItems() {
        for (const std::string& uid : allUids()) {
            if (leaveAlone_.count(uid) != 0) continue;
            const ItemSides sides = sidesOf(uid);
            const auto held = [&] { return c_.holds(ownFiles_.at(uid).text); };
            const IncomingAction action = decideIncoming(sides, held);
            if (SyncFailure f = c_.failure()) return f;
            switch (action) {
                case IncomingAction::None:
                    if (sides.known && !sides.hasOrganiser)
                        if (SyncFailure f = finishRemoval(uid)) return f;
                    break;
                case IncomingAction::Take:
                    if (SyncFailure f = takeOwn(uid, sides)) return f;
                    break;
                case IncomingAction::Remove:
                    if (SyncFailure f = removeInOrganiser(uid)) return f;
                    break;
                case IncomingAction::KeepOther:
                    if (SyncFailure f = keepAside(uid)) return f;
                    if (sides.known && !sides.hasOrganiser)
                        if (SyncFailure f = finishRemoval(uid)) return f;
                    break;
                case IncomingAction::KeepOrganiser:
                    ++report_.toOrganiser.conflicts;
                    note("conflict " + uid + ": deleted in " + places_.vdir +
                         " but changed here; the organiser's version is kept");
                    break;
            }
        }
        return {};
    }

    SyncFailure takeOwn(const std::string& uid, const ItemSides& sides) {
        const VdirFile& file = ownFiles_.at(uid);
        TakeResult r = c_.take(uid, file.text);
        if (r.failure) return r.failure;
        switch (r.outcome) {
            case TakeOutcome::Taken:
            case TakeOutcome::Partly:
                organiserWritten_ = true;
                broughtIn_.insert(uid);
                ++(sides.hasOrganiser ? report_.toOrganiser.changed : report_.toOrganiser.added);
                if (r.outcome == TakeOutcome::Partly)
                    note("taken in part " + file.name + ": " + r.reason);
                break;
            case TakeOutcome::Unchanged:
                break;
            case TakeOutcome::Refused:
                note("skipped " + file.name + ": " + r.reason);
                leaveAlone_.insert(uid);
                break;
        }
        return {};
    }

    SyncFailure removeInOrganiser(const std::string& uid) {
        TakeResult r = c_.remove(uid);
        if (r.failure) return r.failure;
        if (r.outcome == TakeOutcome::Refused) {
            note("not deleted " + uid + ": " + r.reason);
            leaveAlone_.insert(uid);
            return {};
        }
        organiserWritten_ = true;
        broughtIn_.insert(uid);
        ++report_.toOrganiser.deleted;
        return {};
    }

    // Gone from the organiser since the last sync: a removal that a stopped run
    // began (a note's file erased, its mark still set) is finished; otherwise
    // nothing is written.
    SyncFailure finishRemoval(const std::string& uid) {
        TakeResult r = c_.remove(uid);
        if (r.failure) return r.failure;
        if (r.outcome == TakeOutcome::Taken) organiserWritten_ = true;
        return {};
    }

    // The vdir's version goes to sync-conflicts/, named by its content so that a
    // run stopped here and done again keeps one copy, not two.
    SyncFailure keepAside(const std::string& uid) {
        if (SyncFailure f = c_.failure()) return f;
        const VdirFile& file = ownFiles_.at(uid);
        std::string kept;
        if (FileResult r =
                keepConflictCopy(places_.dataFolder, file.name, c_.extension(), file.text, kept);
            !r.ok)
            return cannotWrite(r);
        ++report_.toOrganiser.conflicts;
        note("conflict " + uid +
             ": changed on both sides; the organiser's version is kept, the other is " + kept);
        return {};
    }

    // The organiser's items after what came in. Those it changed are echoes of
    // the vdir's changes: they go back out (as the organiser's own items) but are
    // not counted as changes of the organiser.
    SyncFailure reloadOrganiser() {
        std::map<std::string, std::string> before = std::move(organiser_);
        if (SyncFailure f = c_.items(organiser_)) return f;
        for (const auto& [uid, text] : organiser_) {
            const auto was = before.find(uid);
            if (was == before.end() || was->second != text) broughtIn_.insert(uid);
        }
        for (const auto& entry : before)
            if (organiser_.count(entry.first) == 0) broughtIn_.insert(entry.first);
        return {};
    }

    // --- 3. mirror ---

    // Nothing goes to the vdir on an organiser's side that could not be read
    // whole (the collection's failure): those checks come before each write.
    SyncFailure mirrorToVdir() {
        if (SyncFailure f = c_.failure()) return f;
        ItemBatch batch(vdir_);
        std::vector<std::string> removals;
        for (const std::string& uid : allUids()) {
            if (leaveAlone_.count(uid) != 0) {
                const auto last = state_.items.find(uid);
                if (last != state_.items.end()) newItems_[uid] = last->second;
                continue;
            }
            if (SyncFailure f = mirrorItem(uid, batch, removals)) return f;
        }
        if (SyncFailure f = c_.failure()) return f;
        if (FileResult r = batch.commit(); !r.ok) return cannotWrite(r);
        if (FileResult r = removeFiles(vdir_, removals); !r.ok) return cannotWrite(r);
        return {};
    }

    SyncFailure mirrorItem(const std::string& uid, ItemBatch& batch,
                           std::vector<std::string>& removals) {
        const auto mine = organiser_.find(uid);
        const auto theirs = ownFiles_.find(uid);
        const bool counted = broughtIn_.count(uid) == 0;  // not just the echo of a change taken in
        if (mine == organiser_.end()) {
            if (theirs == ownFiles_.end()) return {};
            if (theirs->second.link) return keepLink(uid, "deleted here; not removed");
            removals.push_back(theirs->second.name);
            if (counted) ++report_.toVdir.deleted;
            return {};
        }
        const uint64_t mineHash = organiserHash(mine->second);
        const uint64_t written = contentHash(mine->second);  // the vdir file's hash once written
        if (theirs == ownFiles_.end()) {
            const std::string name = uid + c_.extension();
            if (!usableItemName(name) || untouchable_.count(name) != 0) return {};
            if (FileResult r = batch.add(name, mine->second); !r.ok) return cannotWrite(r);
            if (counted) ++report_.toVdir.added;
            newItems_[uid] = {name, mineHash, written};
            return {};
        }
        const VdirFile& file = theirs->second;
        uint64_t vdirHash = file.hash;
        const bool replace = file.text != mine->second && mustReplace(uid, mineHash, file);
        if (SyncFailure f = c_.failure()) return f;
        if (replace) {
            if (file.link) return keepLink(uid, "changed here; not written");
            if (FileResult r = batch.add(file.name, mine->second); !r.ok) return cannotWrite(r);
            vdirHash = written;
            if (counted) ++report_.toVdir.changed;
        }
        newItems_[uid] = {file.name, mineHash, vdirHash};
        return {};
    }

    // An item that is a symbolic link is never written or removed through: the
    // state stays as the last sync left it, so that the change is told again.
    SyncFailure keepLink(const std::string& uid, const std::string& what) {
        const VdirFile& file = ownFiles_.at(uid);
        note(file.name + " is a symbolic link, which the sync never writes through: " + what);
        const auto last = state_.items.find(uid);
        if (last != state_.items.end()) newItems_[uid] = last->second;
        return {};
    }

    uint64_t organiserHash(const std::string& text) const {
        return contentHash(c_.significantText(text));
    }

    // A vdir item that says what the organiser holds, in other words, is left as
    // it is while the organiser's item does not change: rewriting it would send it
    // to the server and back on every sync.
    // The same goes for an item just taken in: the organiser now holds what
    // the other client wrote, and writing its own text back would only upload
    // the item again with a new DTSTAMP.
    bool mustReplace(const std::string& uid, uint64_t mineHash, const VdirFile& file) {
        if (broughtIn_.count(uid) != 0) return !c_.holds(file.text);
        const auto last = state_.items.find(uid);
        const bool organiserChanged =
            last == state_.items.end() || last->second.organiserHash != mineHash;
        return organiserChanged || !c_.holds(file.text);
    }

    SyncFailure saveState() {
        if (SyncFailure f = c_.failure()) return f;
        SyncState next{name_, newItems_, newKept_};
        if (next == state_) return {};
        if (FileResult r = makeFolder(stateFolder_); !r.ok) return cannotWrite(r);
        if (FileResult r = saveSyncState(stateFolder_, stateName_, next); !r.ok)
            return cannotWrite(r);
        return {};
    }

    void note(const std::string& line) { report_.notes.push_back(c_.name() + ": " + line); }

    SyncCollection& c_;
    const SyncPlaces& places_;
    SyncReport& report_;
    std::string vdir_;                              // the vdir's absolute path
    std::string name_;                              // the vdir's name in the state
    std::string stateFolder_;                       // the data folder's .dayvane-sync
    std::string stateName_;                         // "calendar.state"
    SyncState state_;                               // what the last sync left
    std::map<std::string, std::string> organiser_;  // UID to the organiser's item text
    std::map<std::string, VdirFile> ownFiles_;      // UID to its vdir file, for the
                                                    // organiser's UIDs and those of the state
    std::set<std::string> untouchable_;  // files this run must not write over (bad items)
    std::set<std::string> leaveAlone_;   // UIDs this run must not touch (a bad or refused item)
    std::set<std::string> broughtIn_;    // UIDs changed in the organiser by what came in
    std::map<std::string, SyncedItem> newItems_;  // the state being made
    std::map<std::string, uint64_t> newKept_;
    size_t vdirItemCount_ = 0;  // item files in the vdir, good and bad
    int outOfReach_ = 0;        // items left alone, the organiser cannot hold them (new or changed)
    bool organiserWritten_ = false;
};

}  // namespace

SyncFailure syncCollection(SyncCollection& collection, const SyncPlaces& places,
                           SyncReport& report) {
    return CollectionSync(collection, places, report).run();
}

void SyncReport::leftUnread(const std::string& vdir, const std::string& collection,
                            const std::string& name, const std::string& why) {
    if (!unread(vdir, name)) notRead.push_back({vdir, collection, name, why});
}

bool SyncReport::unread(const std::string& vdir, const std::string& name) const {
    return std::any_of(notRead.begin(), notRead.end(),
                       [&](const NotRead& n) { return n.vdir == vdir && n.name == name; });
}

std::string syncReportText(const SyncReport& report) {
    const auto line = [](const char* direction, const SyncCounts& n) {
        return std::string(direction) + ": added " + std::to_string(n.added) + ", changed " +
               std::to_string(n.changed) + ", deleted " + std::to_string(n.deleted) +
               ", conflicts " + std::to_string(n.conflicts) + "\n";
    };
    std::string text = line("organiser -> vdir", report.toVdir);
    text += line("vdir -> organiser", report.toOrganiser);
    int hidden = 0;
    std::string reasons;
    for (const auto& [reason, count] : report.notShown) {
        hidden += count;
        reasons += (reasons.empty() ? ": " : ", ") + reason + " " + std::to_string(count);
    }
    if (hidden > 0) text += "not shown " + std::to_string(hidden) + reasons + "\n";
    if (!report.notRead.empty()) {
        text += "not read " + std::to_string(report.notRead.size());
        for (size_t i = 0; i < report.notRead.size(); ++i) {
            const NotRead& n = report.notRead[i];
            text += (i == 0 ? ": " : ", ") + shownName(qualifiedItemName(n.collection, n.name)) +
                    " (" + n.why + ")";
        }
        text += "\n";
    }
    if (report.readOnly > 0) text += "read-only " + std::to_string(report.readOnly) + "\n";
    for (const std::string& note : report.notes) text += note + "\n";
    return text;
}

// Other clients' items in the notes, in five steps:
//   1. read: the state of the last sync (each day's note as the sync left it,
//      which lines were whose), the vdir's items, the notes now;
//   2. the organiser's side: a line-by-line comparison of each note with the
//      one the sync left tells which occurrence's lines the user changed or
//      removed;
//   3. each item: the user's changes are merged with what changed in the vdir
//      field by field and written into the item (only what changed), and its
//      occurrences are laid out again in the notes;
//   4. the notes are written (marks first for a note that appears, the files
//      first for a note that goes), then the vdir;
//   5. the state.
// A run stopped anywhere is finished by the next: what it wrote looks like a
// change made on that side, and the same change met on both sides is no
// conflict and no write.

#include "sync/foreignevents.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <set>

#include "data/daymarks.h"
#include "data/notefile.h"
#include "exchange/folder.h"
#include "exchange/noteappointments.h"
#include "exchange/noteexchange.h"
#include "exchange/ownuid.h"
#include "exchange/text.h"
#include "platform/files.h"
#include "sync/collections.h"
#include "sync/conflicts.h"
#include "sync/daynotes.h"
#include "sync/fieldmerge.h"
#include "sync/foreignfiles.h"
#include "sync/notelines.h"
#include "sync/records.h"
#include "sync/syncstate.h"

namespace {

constexpr std::string_view StateHeader = "dayvane-sync-foreign-events 1";
constexpr const char* StateName = "calendar.foreign";
// The state a run is about to reach, with the notes it is about to write: a
// run stopped while writing them is finished from it by the next.
constexpr const char* PendingName = "calendar.foreign.pending";

// --- the state ---

struct ShownBlock {
    std::string file;  // the item's vdir file, by its name in the state ("COLLECTION/FILE")
    std::string key;   // the occurrence (ItemOccurrence::key)
    bool timed = false;
    int summaryLines = 0;
    int locationLines = 0;
    size_t start = 0;  // its lines in the day's note
    size_t count = 0;
    bool operator==(const ShownBlock&) const = default;
};

struct ShownDay {
    std::vector<std::string> lines;  // the note as the sync left it (UTF-8, as shown)
    std::vector<ShownBlock> blocks;
    bool operator==(const ShownDay&) const = default;
};

struct KnownFile {
    std::string uid;
    uint64_t hash = 0;
    uint64_t signature = 0;  // of the file as the last sync saw it (VdirEntry)
    int notShown = 0;        // occurrences that did not fit
    std::string reason;      // why (the first reason)
    bool operator==(const KnownFile&) const = default;
};

// A note the run writes: what it held, and what it is to hold.
struct NoteChange {
    CivilDay day;
    std::vector<std::string> before, after;
    bool operator==(const NoteChange&) const = default;
};

struct EventsState {
    std::string vdir;    // only in a state of an older version: its one vdir's absolute path
    std::string window;  // the window's first day: another window lays everything out again
    std::map<std::string, KnownFile> files;
    std::map<CivilDay, ShownDay> days;
    std::vector<NoteChange> changes;  // only in the pending state
    bool operator==(const EventsState&) const = default;
};

bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<CivilDay> dayOfKey(const std::string& text) {
    return parseDate(text, DateForm::Basic);
}

std::optional<long> number(const std::string& text, long limit) {
    if (text.empty() || text.size() > 9 || !allDigits(text)) return std::nullopt;
    const long n = std::stol(text);
    return n <= limit ? std::optional<long>(n) : std::nullopt;
}

// An item's name in the state: "COLLECTION/FILE", or a bare file name in a
// state of an older version.
bool usableStateName(const std::string& name) {
    std::string collection, file;
    return usableItemName(name) || splitItemName(name, collection, file);
}

// Takes the record's fields into the state.
bool readRecord(Record& r, EventsState& s, ShownDay*& day) {
    if (r[0] == "vdir" && r.size() == 2) {
        s.vdir = r[1];
    } else if (r[0] == "window" && r.size() == 2) {
        s.window = r[1];
    } else if (r[0] == "file" && r.size() == 7 && usableStateName(r[1])) {
        KnownFile f{r[2], 0, 0, 0, r[5]};
        const std::optional<long> hidden = number(r[4], 1000000);
        if (!parseHash(r[3], f.hash) || !parseHash(r[6], f.signature) || !hidden) return false;
        f.notShown = static_cast<int>(*hidden);
        s.files.insert_or_assign(s.files.end(), r[1], f);  // written in order: at the end
    } else if (r[0] == "day" && r.size() == 2) {
        const std::optional<CivilDay> d = dayOfKey(r[1]);
        if (!d) return false;
        day = &s.days.try_emplace(s.days.end(), *d)->second;
    } else if (r[0] == "line" && r.size() == 2 && day != nullptr &&
               day->lines.size() < NoteLineCount) {
        day->lines.push_back(std::move(r[1]));
    } else if (r[0] == "change" && r.size() == 2 && dayOfKey(r[1])) {
        s.changes.push_back({*dayOfKey(r[1]), {}, {}});
    } else if ((r[0] == "before" || r[0] == "after") && r.size() == 2 && !s.changes.empty()) {
        std::vector<std::string>& lines =
            r[0] == "before" ? s.changes.back().before : s.changes.back().after;
        if (lines.size() >= NoteLineCount) return false;
        lines.push_back(std::move(r[1]));
    } else if (r[0] == "block" && r.size() == 8 && day != nullptr) {
        ShownBlock b{std::move(r[1]), std::move(r[2]), r[3] == "1", 0, 0, 0, 0};
        const std::optional<long> s1 = number(r[4], NoteLineCount);
        const std::optional<long> l1 = number(r[5], NoteLineCount);
        const std::optional<long> at = number(r[6], NoteLineCount);
        const std::optional<long> n = number(r[7], NoteLineCount);
        if (!s1 || !l1 || !at || !n || *at + *n > static_cast<long>(day->lines.size()))
            return false;
        b.summaryLines = static_cast<int>(*s1);
        b.locationLines = static_cast<int>(*l1);
        b.start = static_cast<size_t>(*at);
        b.count = static_cast<size_t>(*n);
        day->blocks.push_back(b);
    } else {
        return false;
    }
    return true;
}

// Reads the state; one of an older version (one vdir, named by its absolute
// path) is named as this run names it: its items under that vdir's collection.
FileResult loadState(const std::string& path, const RunCollections& collections, EventsState& state,
                     bool& older) {
    state = {};
    ShownDay* day = nullptr;  // the day the lines and blocks that follow are of
    FileResult r = readStateRecords(path, StateHeader,
                                    [&](Record& rec) { return readRecord(rec, state, day); });
    older = !state.vdir.empty();
    if (!r.ok || !older) return r;
    const std::string collection = collections.ofOldPath(state.vdir).name;
    qualifyOldNames(state.files, collection);
    for (auto& [d, shown] : state.days)
        for (ShownBlock& b : shown.blocks) b.file = qualifiedItemName(collection, b.file);
    state.vdir.clear();
    return r;
}

std::string stateText(const EventsState& s) {
    std::string text = std::string(StateHeader) + "\n";
    appendRecord(text, {"window", s.window});
    for (const auto& [name, f] : s.files)
        appendRecord(text, {"file", name, f.uid, hashText(f.hash), std::to_string(f.notShown),
                            f.reason, hashText(f.signature)});
    for (const auto& [day, shown] : s.days) {
        appendRecord(text, {"day", basicDate(day)});
        for (const std::string& line : shown.lines) appendRecord(text, {"line", line});
        for (const ShownBlock& b : shown.blocks)
            appendRecord(text, {"block", b.file, b.key, b.timed ? "1" : "0",
                                std::to_string(b.summaryLines), std::to_string(b.locationLines),
                                std::to_string(b.start), std::to_string(b.count)});
    }
    for (const NoteChange& c : s.changes) {
        appendRecord(text, {"change", basicDate(c.day)});
        for (const std::string& line : c.before) appendRecord(text, {"before", line});
        for (const std::string& line : c.after) appendRecord(text, {"after", line});
    }
    return text;
}

// --- the notes ---

// The day's note as the user sees it: its file, unless the file is the other
// day's of a shared name (then this day has no note of its own).
std::vector<std::string> linesNow(DayNotes& notes, CivilDay day) {
    const std::optional<CivilDay> partner = sharedNamePartner(day);
    if (partner && notes.noted(*partner)) return {};
    // A file without its mark is a note whose mark was lost: kept and added to.
    return notes.shown(day);
}

std::vector<int> ownersOf(const ShownDay& day) {
    std::vector<int> owners(day.lines.size(), -1);
    for (size_t b = 0; b < day.blocks.size(); ++b)
        for (size_t k = 0; k < day.blocks[b].count; ++k)
            owners[day.blocks[b].start + k] = static_cast<int>(b);
    return owners;
}

// One occurrence's lines on one day, as laid out now.
struct Placed {
    std::string file;
    std::string key;
    BlockFields fields;
    // What the state keeps for the block, when not its lines as shown: the
    // lines the user changed of an item that could not be read this round
    // stay in the note, and the state keeps them as the last sync left them,
    // so that the next sync that reads the item writes the change back.
    std::optional<BlockFields> remembered;
};

// What happens to a day's note.
struct DayPlan {
    std::vector<std::string> now;  // the note's lines now
    std::vector<int> owners;       // for each line now, its block of the last sync (or -1)
    std::vector<std::optional<Placed>> kept;  // by old block: its lines from now on (none: gone)
    std::vector<bool> toOwn;                  // by old block: its lines stay, as the note's own
    std::vector<Placed> added;                // new blocks, after the note's last line
    bool longer = false;                      // the file has text past line 25: nothing is added
    // By old block, worked out once for the comparisons of its item: its lines
    // now, its fields as the last sync left them, whether the user edited it.
    std::vector<std::vector<std::string>> linesNow;
    std::vector<BlockFields> before;
    std::vector<bool> edited;
};

// The plan's old blocks as they stand now, and as the last sync left them.
void describeBlocks(const ShownDay& shown, DayPlan& plan) {
    const size_t count = shown.blocks.size();
    plan.linesNow.assign(count, {});
    for (size_t j = 0; j < plan.now.size(); ++j)
        if (plan.owners[j] >= 0 && static_cast<size_t>(plan.owners[j]) < count)
            plan.linesNow[static_cast<size_t>(plan.owners[j])].push_back(plan.now[j]);
    plan.before.clear();
    plan.edited.clear();
    for (size_t b = 0; b < count; ++b) {
        const ShownBlock& block = shown.blocks[b];
        const std::vector<std::string> lines(
            shown.lines.begin() + static_cast<long>(block.start),
            shown.lines.begin() + static_cast<long>(block.start + block.count));
        plan.before.push_back(
            splitBlock(lines, block.timed, block.summaryLines, block.locationLines));
        plan.edited.push_back(plan.linesNow[b] != linesOf(plan.before[b]));
    }
}

struct VdirItem : ForeignFile {
    std::optional<EventItem> item;
};

// The user's side of one occurrence.
struct OrganiserSide {
    bool changed = false;       // some of its lines changed
    bool removed = false;       // all its lines are gone, on every day
    BlockFields before, after;  // of the changed block
    CivilDay day;               // where it changed
};

class EventsSync {
public:
    EventsSync(const EventItemCodec& codec, const SyncPlaces& places, SyncReport& report,
               DayNotes& notes)
        : codec_(codec),
          places_(places),
          report_(report),
          notes_(notes),
          folder_(notes.folder()),
          collections_(places) {}

    SyncFailure run(ForeignShown& shown) {
        if (SyncFailure f = readState()) return f;
        if (SyncFailure f = readVdir()) return f;
        if (FolderError e = folder_.loadMarks()) return folderFailure(e);
        readNotes();
        if (SyncFailure f = folderFailed()) return f;
        for (auto& [name, file] : vdir_)
            if (SyncFailure f = syncItem(name, &file)) return f;
        for (const auto& entry : state_.files) {
            if (vdir_.count(entry.first) != 0 || isOwnUid(entry.second.uid)) continue;
            // Not read this round (gone while the sync ran, unreadable): as it was.
            if (unread_.count(entry.first) != 0) {
                keepAsItWas(entry.first, blocksOf(entry.first), true);
                continue;
            }
            if (SyncFailure f = syncItem(entry.first, nullptr)) return f;
        }
        if (SyncFailure f = folderFailed()) return f;
        for (const auto& entry : vdir_) {
            std::string file;
            if (collections_.of(entry.first, file) == ownCollection()) shown.files.insert(file);
        }
        shown.listed = listed_;
        compose();
        if (SyncFailure f = writeVdir()) return f;
        if (SyncFailure f = savePending()) return f;
        if (SyncFailure f = saveNotes()) return f;
        // The other clients' lines as the notes show them (the state may
        // remember others for an item not read this round).
        for (const auto& [day, kept] : next_.days) {
            const auto note = noteDays_.find(day);
            const ShownDay& s = note != noteDays_.end() ? note->second : kept;
            for (const ShownBlock& b : s.blocks)
                shown.lines[day].emplace_back(
                    s.lines.begin() + static_cast<long>(b.start),
                    s.lines.begin() + static_cast<long>(b.start + b.count));
        }
        return saveState();
    }

private:
    // A note that could not be read: nothing is written on what the sync did not read.
    SyncFailure folderFailed() const { return folderFailure(folder_.error()); }

    // --- 1. read ---

    SyncFailure readState() {
        stateFolder_ = places_.dataFolder + "/" + SyncStateFolder;
        own_ = OwnItemFiles(stateFolder_ + "/calendar.state");
        if (FileResult r = loadState(stateFolder_ + "/" + StateName, collections_, state_, older_);
            !r.ok)
            return {StatusInvalid, r.error + " (remove it, and the next sync starts as the first)"};
        if (SyncFailure f = finishPending()) return f;
        window_ = basicDate(folder_.windowFirst());
        next_ = EventsState{"", window_, {}, {}, {}};
        return {};
    }

    const VdirCollection* ownCollection() const {
        return collections_.own() < collections_.all().size()
                   ? &collections_.all()[collections_.own()]
                   : nullptr;
    }

    // The folder of an item (by its name in the state) and its file name there.
    std::string folderOf(const std::string& name, std::string& file) const {
        const VdirCollection* c = collections_.of(name, file);
        return c != nullptr ? c->path : std::string();
    }

    SyncFailure readItemFile(const std::string& name, VdirItem& file) const {
        return readCollectionFile(collections_, name, file);
    }

    void leftUnread(const std::string& name, const SyncFailure& failure) {
        leaveUnread(collections_, name, failure, report_, unread_);
    }

    SyncFailure readVdir() {
        // A vdir emptied at once (lost, most likely) takes the other clients'
        // lines out of the notes: they are still on the server and come back
        // with the items, and lines the user changed stay as the note's own.
        const auto parse = [this](VdirItem& file) {
            file.item = codec_.read(file.text, folder_.windowFirst(), folder_.windowLast());
            return ParsedForeign{file.item->valid, file.item->valid && isOwnUid(file.item->uid)};
        };
        return readForeignCollections(collections_, ".ics", state_.files, state_.window == window_,
                                      own_, parse, listed_, vdir_, report_, unread_);
    }

    static bool isOwnUid(const std::string& uid) { return ownUidKind(uid).has_value(); }

    void readNotes() {
        for (auto& [day, shown] : state_.days) {
            if (!folder_.inWindow(day)) continue;  // a day gone from the window is left as it is
            DayPlan& plan = plan_[day];
            plan.now = linesNow(notes_, day);
            plan.owners = ownersNow(shown.lines, ownersOf(shown), plan.now);
            plan.kept.assign(shown.blocks.size(), std::nullopt);
            plan.toOwn.assign(shown.blocks.size(), false);
            describeBlocks(shown, plan);
        }
        // An organiser whose notes are all gone at once lost its files: nothing
        // is deleted for it, and the lines are laid out again. Only a file gone
        // behind the organiser's back counts: the user who empties a note leaves
        // its file, and D clears the mark with the file, so removing every
        // other client's line, on however many days, is the user's deletion.
        const bool marksThere = fileExists(DayMarksFileName);
        size_t lost = 0;
        for (const auto& [day, plan] : plan_)
            if (plan.now.empty() && !notes_.file(day) && (!marksThere || folder_.dayMarked(day)))
                ++lost;
        lostNotes_ = lost >= 2 && lost == plan_.size();
        if (lostNotes_)
            note(
                "the organiser has none of its notes with other clients' lines now: nothing is "
                "deleted in the vdir, the lines are written again");
    }

    DayPlan& planOf(CivilDay day) {
        auto [it, fresh] = plan_.try_emplace(day);
        if (fresh) {
            it->second.now = linesNow(notes_, day);
            it->second.owners.assign(it->second.now.size(), -1);
            if (!sharedNamePartner(day) || !notes_.noted(*sharedNamePartner(day)))
                if (const std::optional<NoteText>& note = notes_.file(day))
                    it->second.longer = note->longer;
        }
        return it->second;
    }

    // --- 2. the organiser's side ---

    // Each block of the file in the last sync's layout: its day and index.
    const std::vector<std::pair<CivilDay, size_t>>& blocksOf(const std::string& file) {
        if (!blocksIndexed_) {
            for (const auto& [day, shown] : state_.days) {
                if (plan_.count(day) == 0) continue;
                for (size_t b = 0; b < shown.blocks.size(); ++b)
                    blocksByFile_[shown.blocks[b].file].emplace_back(day, b);
            }
            blocksIndexed_ = true;
        }
        static const std::vector<std::pair<CivilDay, size_t>> none;
        const auto it = blocksByFile_.find(file);
        return it == blocksByFile_.end() ? none : it->second;
    }

    const std::vector<std::string>& linesNowOf(CivilDay day, size_t block) const {
        return plan_.at(day).linesNow.at(block);
    }

    const BlockFields& fieldsBefore(CivilDay day, size_t block) const {
        return plan_.at(day).before.at(block);
    }

    bool editedHere(CivilDay day, size_t block) const { return plan_.at(day).edited.at(block); }

    std::map<std::string, OrganiserSide> organiserSide(
        const std::vector<std::pair<CivilDay, size_t>>& blocks) const {
        std::map<std::string, OrganiserSide> sides;
        std::map<std::string, int> present;
        for (const auto& [day, b] : blocks) {
            const ShownBlock& shown = state_.days.at(day).blocks[b];
            OrganiserSide& side = sides[shown.key];
            if (lostNotes_) {
                ++present[shown.key];
                continue;
            }
            const std::vector<std::string>& now = linesNowOf(day, b);
            const BlockFields& before = fieldsBefore(day, b);
            if (!now.empty()) ++present[shown.key];
            if (!now.empty() && editedHere(day, b) && !side.changed) {
                side.changed = true;
                side.before = before;
                side.after = splitEdited(before, now);
                side.day = day;
            }
        }
        for (auto& [key, side] : sides) side.removed = present[key] == 0;
        return sides;
    }

    // --- 3. each item ---

    SyncFailure syncItem(const std::string& name, VdirItem* file) {
        const auto& blocks = blocksOf(name);
        std::map<std::string, OrganiserSide> mine = organiserSide(blocks);
        if (SyncFailure f = folderFailed()) return f;
        if (file == nullptr) return goneFromVdir(name, blocks, mine);
        if (file->item && !file->item->valid) {
            note("skipped " + name + ": " + file->item->error);
            return keepAsItWas(name, blocks);
        }
        if (collections_.readOnly(name) && sameAsLastSync(name, *file))
            return keepReadOnly(name, *file, blocks, mine);
        std::vector<OccurrenceChange> changes;
        bool conflicted = false;
        if (!file->changed) {
            for (const auto& [key, side] : mine)
                if (side.removed || side.changed) changes.push_back(changeOf(key, side, nullptr));
        } else if (!collections_.readOnly(name)) {
            changes = mergedChanges(name, *file, mine, conflicted);
        }  // a read-only item changed there: its lines are the item's again
        std::erase_if(changes, [](const OccurrenceChange& c) { return emptyChange(c); });
        if (changes.empty() && !file->changed && !lostNotes_)
            return keepAsItWas(name, blocks);  // unchanged on both sides: not even read
        if (SyncFailure f = readItemFile(name, *file)) {
            leftUnread(name, f);
            return keepAsItWas(name, blocks, true);
        }
        if (!changes.empty()) {
            bool written = false;
            if (SyncFailure f = writeBack(name, *file, changes, conflicted, written)) return f;
            if (!written) return keepAsItWas(name, blocks);
        }
        if (deleted_.count(name) != 0) return {};
        if (!file->item)
            file->item = codec_.read(file->text, folder_.windowFirst(), folder_.windowLast());
        if (!file->item->valid) return keepAsItWas(name, blocks);
        layOut(name, *file, blocks);
        return {};
    }

    // The item as the last sync saw it (its file not read again, or read and
    // the same text).
    bool sameAsLastSync(const std::string& name, const VdirItem& file) const {
        const auto known = state_.files.find(name);
        if (known == state_.files.end()) return false;
        return !file.changed || (file.read && file.hash == known->second.hash);
    }

    // A read-only item, unchanged there: never written, so the lines the user
    // changed or removed stay as they left them (the state remembers them so)
    // until the item itself changes. In another window its occurrences on the
    // days that came into it are laid out; the days the last window had keep
    // what the user left.
    SyncFailure keepReadOnly(const std::string& name, VdirItem& file,
                             const std::vector<std::pair<CivilDay, size_t>>& blocks,
                             const std::map<std::string, OrganiserSide>& mine) {
        if (std::any_of(mine.begin(), mine.end(),
                        [](const auto& m) { return m.second.changed || m.second.removed; }) &&
            !lostNotes_) {
            ++report_.readOnly;
            note("read-only " + name + ": the changes stay in the organiser only");
        }
        if (state_.window == window_) return keepAsItWas(name, blocks);
        if (SyncFailure f = readItemFile(name, file)) {
            leftUnread(name, f);
            return keepAsItWas(name, blocks);  // the user's lines, as read-only ones stay
        }
        if (!file.item)
            file.item = codec_.read(file.text, folder_.windowFirst(), folder_.windowLast());
        if (!file.item->valid) return keepAsItWas(name, blocks);
        layOut(name, file, blocks, true);
        return {};
    }

    // Deleted in the vdir: lines unchanged here go; lines the user changed stay
    // as the note's own.
    SyncFailure goneFromVdir(const std::string& name,
                             const std::vector<std::pair<CivilDay, size_t>>& blocks,
                             std::map<std::string, OrganiserSide>& mine) {
        bool any = false;
        for (const auto& [day, b] : blocks) {
            const std::string& key = state_.days.at(day).blocks[b].key;
            any = any || !linesNowOf(day, b).empty();
            if (!mine[key].changed) continue;
            plan_[day].toOwn[b] = true;
            conflict(name, "deleted in the vdir but changed here; its lines stay in the note of " +
                               isoDate(day));
        }
        if (any) ++report_.toOrganiser.deleted;
        return {};
    }

    static bool emptyChange(const OccurrenceChange& c) {
        return !c.remove && !c.summary && !c.location && !c.description && c.shiftMinutes == 0 &&
               !c.timedAt;
    }

    // The change the user made, field by field; where the vdir changed the same
    // field to another value, the user's value wins and that is a conflict.
    OccurrenceChange changeOf(const std::string& key, const OrganiserSide& side,
                              const BlockFields* theirs, bool* conflicted = nullptr) const {
        OccurrenceChange c;
        c.key = key;
        if (side.removed) {
            c.remove = true;
            return c;
        }
        const BlockFields& b = side.before;
        const BlockFields& a = side.after;
        // Without the vdir's side, the vdir's field is as the last sync left it.
        const auto decide = [&](const std::vector<std::string>& mineLines,
                                const std::vector<std::string>& baseLines,
                                const std::vector<std::string>* theirLines) {
            const FieldMerge m =
                mergeField(baseLines, mineLines, theirLines ? *theirLines : baseLines);
            if (m.conflict && conflicted != nullptr) *conflicted = true;
            return m.takeMine;
        };
        if (decide(a.summary, b.summary, theirs ? &theirs->summary : nullptr))
            c.summary = summaryText(a);
        if (decide(a.location, b.location, theirs ? &theirs->location : nullptr))
            c.location = locationText(a);
        if (decide(a.description, b.description, theirs ? &theirs->description : nullptr))
            c.description = descriptionText(a);
        // The time is a field as the others are, none for a whole day. The
        // user's time moves the vdir's by the difference; one the vdir made
        // of a whole day while the user moved it is timed again at the
        // user's time.
        const std::optional<int> their = theirs ? theirs->minute : b.minute;
        if (a.minute && b.minute) {
            const FieldMerge m = mergeField(b.minute, a.minute, their);
            if (m.conflict && conflicted != nullptr) *conflicted = true;
            if (m.takeMine && their) c.shiftMinutes = *a.minute - *their;
            if (m.takeMine && !their) c.timedAt = a.minute;
        }
        return c;
    }

    std::vector<OccurrenceChange> mergedChanges(const std::string& name, VdirItem& file,
                                                const std::map<std::string, OrganiserSide>& mine,
                                                bool& conflicted) {
        std::vector<OccurrenceChange> changes;
        for (const auto& [key, side] : mine) {
            if (!side.changed && !side.removed) continue;
            const ItemOccurrence* theirs = nullptr;
            for (const ItemOccurrence& o : file.item->occurrences)
                if (o.key == key) theirs = &o;
            if (theirs == nullptr) {
                if (side.changed) {
                    for (const auto& [day, b] : blocksOf(name))
                        if (state_.days.at(day).blocks[b].key == key) plan_[day].toOwn[b] = true;
                    conflict(name,
                             "an occurrence deleted in the vdir but changed here; its lines "
                             "stay in the note of " +
                                 isoDate(side.day));
                }
                continue;
            }
            if (side.removed) {
                // Removed here: an occurrence changed there comes back instead.
                bool same = true;
                for (const auto& [day, b] : blocksOf(name))
                    if (state_.days.at(day).blocks[b].key == key)
                        same = same && fieldsBefore(day, b) == fieldsOf(*theirs, day);
                if (same) changes.push_back(changeOf(key, side, nullptr));
                continue;
            }
            const BlockFields their = fieldsOf(*theirs, side.day);
            changes.push_back(changeOf(key, side, &their, &conflicted));
        }
        return changes;
    }

    SyncFailure writeBack(const std::string& name, VdirItem& file,
                          const std::vector<OccurrenceChange>& changes, bool conflicted,
                          bool& written) {
        if (file.link) {  // its changes stay in the note, and are told
            note("not written back " + name +
                 ": a symbolic link, which the sync never writes through; the changes stay "
                 "in the notes only");
            return {};
        }
        const ItemEditResult edit =
            codec_.edit(file.text, changes, static_cast<int64_t>(std::time(nullptr)));
        if (!edit.error.empty()) {
            note("not written back " + name + ": " + edit.error);
            return {};
        }
        written = true;
        if (SyncFailure f = folderFailed()) return f;
        if (conflicted) {
            std::string kept;
            std::string bare;
            folderOf(name, bare);
            if (FileResult r = keepConflictCopy(places_.dataFolder, bare, ".ics", file.text, kept);
                !r.ok)
                return {StatusCannotWrite, r.error};
            ++report_.toOrganiser.conflicts;
            note("conflict " + name +
                 ": changed on both sides; the organiser's version is kept, "
                 "the other is " +
                 kept);
        }
        if (edit.deleteItem) {
            deleted_.insert(name);
            ++report_.toVdir.deleted;
            return {};
        }
        file.text = edit.text;
        file.hash = contentHash(file.text);
        file.item = codec_.read(file.text, folder_.windowFirst(), folder_.windowLast());
        writes_[name] = file.text;
        ++report_.toVdir.changed;
        return {};
    }

    // An item that cannot be read now: its lines keep their places. Unread:
    // the file could not be read this round, so the user's changes to its
    // lines wait in the note for a round that can write them back.
    SyncFailure keepAsItWas(const std::string& name,
                            const std::vector<std::pair<CivilDay, size_t>>& blocks,
                            bool unread = false) {
        for (const auto& [day, b] : blocks) {
            const std::vector<std::string>& now = linesNowOf(day, b);
            const ShownBlock& shown = state_.days.at(day).blocks[b];
            const BlockFields& before = fieldsBefore(day, b);
            // Lines as the sync left them split into the fields they were.
            if (lostNotes_ || (!now.empty() && !editedHere(day, b)))
                plan_[day].kept[b] = Placed{name, shown.key, before, std::nullopt};
            else if (!now.empty())
                plan_[day].kept[b] = Placed{name, shown.key, splitEdited(before, now),
                                            unread ? std::optional(before) : std::nullopt};
        }
        const auto known = state_.files.find(name);
        if (known != state_.files.end()) {
            next_.files[name] = known->second;
            const auto now = vdir_.find(name);
            if (now != vdir_.end()) next_.files[name].signature = now->second.signature;
        }
        return {};
    }

    // The item's occurrences in the notes: a block of the last sync is
    // replaced where it stands, a new one goes after the note's last line.
    // asUserLeft: a read-only item the user's lines of which stay as they are
    // (see keepReadOnly).
    void layOut(const std::string& name, const VdirItem& file,
                const std::vector<std::pair<CivilDay, size_t>>& blocks, bool asUserLeft = false) {
        std::map<std::pair<std::string, CivilDay>, size_t> before;
        for (const auto& [day, b] : blocks) before[{state_.days.at(day).blocks[b].key, day}] = b;
        KnownFile known{file.item->uid, file.hash, file.signature, 0, ""};
        for (const ItemOccurrence& o : file.item->occurrences) {
            for (const CivilDay day : o.days) {
                if (!folder_.inWindow(day)) continue;
                Placed placed{name, o.key, fieldsOf(o, day)};
                const auto was = before.find({o.key, day});
                if (was != before.end() && asUserLeft) {
                    keepAsUserLeft(day, was->second, std::move(placed));
                    continue;
                }
                if (was != before.end()) {
                    if (!plan_[day].toOwn[was->second]) plan_[day].kept[was->second] = placed;
                    continue;
                }
                if (asUserLeft && inLastWindow(day))
                    continue;  // removed by the user, or did not fit
                if (const std::string why = placeNew(day, std::move(placed)); !why.empty()) {
                    ++known.notShown;
                    if (known.reason.empty()) known.reason = why;
                    ++report_.notShown[why];
                }
            }
        }
        if (file.changed && !asUserLeft)
            ++(state_.files.count(name) != 0 ? report_.toOrganiser.changed
                                             : report_.toOrganiser.added);
        next_.files[name] = known;
    }

    // A block of a read-only item: the user's lines, edited or not; none when
    // the user removed them.
    void keepAsUserLeft(CivilDay day, size_t block, Placed placed) {
        const std::vector<std::string>& now = linesNowOf(day, block);
        if (now.empty() && !lostNotes_) return;
        if (editedHere(day, block) && !lostNotes_)
            placed.fields = splitEdited(fieldsBefore(day, block), now);
        else
            placed.fields = fieldsBefore(day, block);
        plan_[day].kept[block] = std::move(placed);
    }

    // The day was in the window of the last sync.
    bool inLastWindow(CivilDay day) const {
        const std::optional<CivilDay> first = dayOfKey(state_.window);
        return first && basicDate(day) >= state_.window &&
               basicDate(day) <= basicDate({first->year + 2, 12, 31});
    }

    // Puts a new block on the day, or says why it does not fit.
    std::string placeNew(CivilDay day, Placed placed) {
        const std::optional<CivilDay> partner = sharedNamePartner(day);
        if (partner && (notes_.noted(*partner) || hasForeignLines(*partner)))
            return "file name shared with a noted day";
        DayPlan& plan = planOf(day);
        if (plan.longer) return "note longer than 25 lines";
        if (adopt(plan, placed)) return "";
        const size_t lines = linesOf(placed.fields).size();
        if (finalLength(plan) + lines > NoteLineCount) return "past line 25";
        plan.added.push_back(std::move(placed));
        return "";
    }

    bool hasForeignLines(CivilDay day) const {
        const auto it = plan_.find(day);
        if (it == plan_.end()) return false;
        return !it->second.added.empty() ||
               std::any_of(it->second.kept.begin(), it->second.kept.end(),
                           [](const auto& k) { return k.has_value(); });
    }

    // Lines that stand in the note already as the note's own (a run stopped
    // before its state, or a note made from the same event by an import)
    // become the block: nothing is written twice.
    bool adopt(DayPlan& plan, const Placed& placed) {
        const std::vector<std::string> lines = linesOf(placed.fields);
        for (size_t at = 0; at + lines.size() <= plan.now.size(); ++at) {
            bool same = true;
            for (size_t k = 0; k < lines.size() && same; ++k)
                same = plan.owners[at + k] == -1 && plan.now[at + k] == lines[k];
            if (!same) continue;
            const int index = static_cast<int>(plan.kept.size());
            for (size_t k = 0; k < lines.size(); ++k) plan.owners[at + k] = index;
            plan.kept.emplace_back(placed);
            plan.toOwn.push_back(false);
            return true;
        }
        return false;
    }

    static size_t finalLength(const DayPlan& plan) {
        size_t n = 0;
        std::set<int> seen;
        for (size_t j = 0; j < plan.now.size(); ++j) {
            const int o = plan.owners[j];
            if (o < 0 || plan.toOwn[static_cast<size_t>(o)]) {
                ++n;
            } else if (seen.insert(o).second && plan.kept[static_cast<size_t>(o)]) {
                n += linesOf(plan.kept[static_cast<size_t>(o)]->fields).size();
            }
        }
        for (size_t b = 0; b < plan.kept.size(); ++b)
            if (plan.kept[b] && seen.count(static_cast<int>(b)) == 0 && !plan.toOwn[b])
                n += linesOf(plan.kept[b]->fields).size();
        for (const Placed& p : plan.added) n += linesOf(p.fields).size();
        return n;
    }

    // --- 4. write ---

    // Each day's note from now on, and where its blocks stand.
    void compose() {
        for (auto& [day, plan] : plan_) {
            ShownDay shown;
            std::set<int> seen;
            std::map<size_t, BlockFields> remembered;  // by block of shown
            const auto put = [&](const Placed& p) {
                if (p.remembered) remembered[shown.blocks.size()] = *p.remembered;
                const std::vector<std::string> lines = linesOf(p.fields);
                shown.blocks.push_back({p.file, p.key, p.fields.minute.has_value(),
                                        static_cast<int>(p.fields.summary.size()),
                                        static_cast<int>(p.fields.location.size()),
                                        shown.lines.size(), lines.size()});
                shown.lines.insert(shown.lines.end(), lines.begin(), lines.end());
            };
            for (size_t j = 0; j < plan.now.size(); ++j) {
                const int o = plan.owners[j];
                if (o < 0 || plan.toOwn[static_cast<size_t>(o)]) {
                    shown.lines.push_back(plan.now[j]);
                } else if (seen.insert(o).second && plan.kept[static_cast<size_t>(o)]) {
                    put(*plan.kept[static_cast<size_t>(o)]);
                }
            }
            for (size_t b = 0; b < plan.kept.size(); ++b)
                if (plan.kept[b] && seen.count(static_cast<int>(b)) == 0 && !plan.toOwn[b])
                    put(*plan.kept[b]);
            for (const Placed& p : plan.added) put(p);
            while (!shown.lines.empty() && trim(shown.lines.back()).empty()) {
                if (!shown.blocks.empty() &&
                    shown.blocks.back().start + shown.blocks.back().count == shown.lines.size())
                    break;
                shown.lines.pop_back();
            }
            if (shown.lines.size() > NoteLineCount) {  // grown by a change: shown as it was
                note("the note of " + isoDate(day) + " would pass line 25: left as it is");
                shown = state_.days.count(day) ? state_.days.at(day) : ShownDay{plan.now, {}};
                if (shown.lines != plan.now) shown = ShownDay{plan.now, {}};
                remembered.clear();
            }
            if (shown.lines != plan.now) changedDays_[day] = shown.lines;
            if (shown.blocks.empty()) continue;
            noteDays_[day] = shown;
            next_.days[day] = withRemembered(shown, remembered);
        }
        for (const auto& [day, s] : state_.days)
            if (!folder_.inWindow(day)) next_.days[day] = s;
    }

    // The day as the state keeps it: the blocks of remembered with the lines
    // remembered for them; as shown when that would not be a note's length.
    static ShownDay withRemembered(const ShownDay& shown,
                                   const std::map<size_t, BlockFields>& remembered) {
        if (remembered.empty()) return shown;
        ShownDay kept;
        size_t at = 0;  // the next line of shown
        for (size_t b = 0; b < shown.blocks.size(); ++b) {
            ShownBlock block = shown.blocks[b];
            kept.lines.insert(kept.lines.end(), shown.lines.begin() + static_cast<long>(at),
                              shown.lines.begin() + static_cast<long>(block.start));
            std::vector<std::string> lines(
                shown.lines.begin() + static_cast<long>(block.start),
                shown.lines.begin() + static_cast<long>(block.start + block.count));
            at = block.start + block.count;
            if (const auto r = remembered.find(b); r != remembered.end()) {
                lines = linesOf(r->second);
                block.summaryLines = static_cast<int>(r->second.summary.size());
                block.locationLines = static_cast<int>(r->second.location.size());
            }
            block.start = kept.lines.size();
            block.count = lines.size();
            kept.lines.insert(kept.lines.end(), lines.begin(), lines.end());
            kept.blocks.push_back(std::move(block));
        }
        kept.lines.insert(kept.lines.end(), shown.lines.begin() + static_cast<long>(at),
                          shown.lines.end());
        return kept.lines.size() <= NoteLineCount ? kept : shown;
    }

    // The organiser's order of saves: a note that appears gets its mark first,
    // a note that goes loses its file first, so that a stop in between leaves
    // no note that no day shows.
    SyncFailure saveNotes() {
        if (changedDays_.empty()) return {};
        for (const auto& entry : changedDays_) notes_.changed(entry.first);  // read again after
        std::vector<std::pair<CivilDay, std::vector<std::string>>> files;
        std::vector<CivilDay> going;
        bool appearing = false;
        for (const auto& [day, lines] : changedDays_) {
            if (lines.empty()) {
                going.push_back(day);
                continue;
            }
            std::vector<std::string> cp437;
            int unmapped = 0;
            for (const std::string& line : lines) cp437.push_back(toCp437(line, unmapped));
            files.emplace_back(day, std::move(cp437));
            if (folder_.markOf(day) != 1) {
                folder_.markOf(day) = 1;
                appearing = true;
            }
        }
        if (appearing)
            if (FolderError e = folder_.saveMarks()) return folderFailure(e);
        if (!files.empty())
            if (FolderError e = writeNotes(folder_, files)) return folderFailure(e);
        bool cleared = false;
        for (const CivilDay day : going) {
            if (noteFileExists(day) && !eraseNoteFile(folder_, day)) {
                if (SyncFailure f = folderFailed()) return f;
                return {StatusCannotWrite, noteFileOf(day) + ": cannot be erased"};
            }
            if (folder_.markOf(day) != 0) {
                folder_.markOf(day) = 0;
                cleared = true;
            }
        }
        if (cleared) return folderFailure(folder_.saveMarks());
        return {};
    }

    SyncFailure writeVdir() {
        if (SyncFailure f = folderFailed()) return f;
        return writeForeignCollections(collections_, ".ics", writes_, deleted_, next_.files);
    }

    // The notes of a run stopped while writing them: each that still holds what
    // it held then gets what it was to hold, and the state is the one that run
    // reached. A note changed since is left as it is.
    SyncFailure finishPending() {
        EventsState pending;
        bool older = false;
        if (FileResult r =
                loadState(stateFolder_ + "/" + PendingName, collections_, pending, older);
            !r.ok)
            return {StatusInvalid, r.error + " (remove it, and the next sync starts as the first)"};
        if (pending.window.empty()) return {};  // no run was stopped while writing notes
        if (FolderError e = folder_.loadMarks()) return folderFailure(e);
        for (const NoteChange& c : pending.changes) {
            const std::vector<std::string> now = linesNow(notes_, c.day);
            if (now == c.before && now != c.after) changedDays_[c.day] = c.after;
        }
        if (SyncFailure f = folderFailed()) return f;
        if (SyncFailure f = saveNotes()) return f;
        changedDays_.clear();
        pending.changes.clear();
        state_ = pending;
        if (FileResult r = replaceFileAtomically(stateFolder_, StateName, stateText(state_)); !r.ok)
            return {StatusCannotWrite, r.error};
        if (FileResult r = removeFiles(stateFolder_, {PendingName}); !r.ok)
            return {StatusCannotWrite, r.error};
        return {};
    }

    SyncFailure savePending() {
        if (SyncFailure f = folderFailed()) return f;
        if (changedDays_.empty()) return {};
        EventsState pending = next_;
        for (const auto& [day, lines] : changedDays_)
            pending.changes.push_back({day, plan_.at(day).now, lines});
        if (FileResult r = makeFolder(stateFolder_); !r.ok) return {StatusCannotWrite, r.error};
        if (FileResult r = replaceFileAtomically(stateFolder_, PendingName, stateText(pending));
            !r.ok)
            return {StatusCannotWrite, r.error};
        pendingSaved_ = true;
        return {};
    }

    // --- 5. the state ---

    SyncFailure saveState() {
        if (SyncFailure f = folderFailed()) return f;
        for (const auto& [name, known] : next_.files)
            if (known.notShown > 0 && vdir_.count(name) != 0 && !vdir_.at(name).changed)
                report_.notShown[known.reason] += known.notShown;
        // The text holds every field of the state: the same state is the same
        // text (but for a state of an older version, written anew).
        if (!(next_ == state_) || older_) {
            const std::string text = stateText(next_);
            if (FileResult r = makeFolder(stateFolder_); !r.ok) return {StatusCannotWrite, r.error};
            if (FileResult r = replaceFileAtomically(stateFolder_, StateName, text); !r.ok)
                return {StatusCannotWrite, r.error};
        }
        if (pendingSaved_)
            if (FileResult r = removeFiles(stateFolder_, {PendingName}); !r.ok)
                return {StatusCannotWrite, r.error};
        return {};
    }

    void note(const std::string& line) { report_.notes.push_back("calendar: " + line); }
    void conflict(const std::string& name, const std::string& what) {
        ++report_.toOrganiser.conflicts;
        note("conflict " + name + ": " + what);
    }

    const EventItemCodec& codec_;
    const SyncPlaces& places_;
    SyncReport& report_;
    DayNotes& notes_;
    OpenFolder& folder_;  // the notes' folder: its marks and window
    std::string stateFolder_;
    std::string window_;
    RunCollections collections_;
    bool older_ = false;  // the state file is of an older version
    EventsState state_;
    EventsState next_;
    std::map<std::string, VdirItem> vdir_;  // the other clients' items, by file name
    std::map<CivilDay, DayPlan> plan_;
    std::map<CivilDay, std::vector<std::string>> changedDays_;
    std::map<CivilDay, ShownDay> noteDays_;      // each day composed, as its note shows it
    std::map<std::string, std::string> writes_;  // vdir files to replace
    std::set<std::string> deleted_;              // vdir files to remove (the user's deletions)
    std::vector<std::string> listed_;            // every item file of the vdir
    std::set<std::string> unread_;               // entries left alone this round
    bool lostNotes_ = false;
    bool pendingSaved_ = false;
    bool blocksIndexed_ = false;
    std::map<std::string, std::vector<std::pair<CivilDay, size_t>>> blocksByFile_;
    OwnItemFiles own_{""};  // the last sync of the organiser's own items: their files
};

}  // namespace

SyncFailure syncForeignEvents(const EventItemCodec& codec, const SyncPlaces& places,
                              SyncReport& report, DayNotes& notes, ForeignShown& shown) {
    return EventsSync(codec, places, report, notes).run(shown);
}

SyncFailure recordForeignEvents(const SyncPlaces& places, DayNotes& notes) {
    const std::string folder = places.dataFolder + "/" + SyncStateFolder;
    EventsState state;
    bool older = false;
    if (FileResult r = loadState(folder + "/" + StateName, RunCollections(places), state, older);
        !r.ok)
        return {StatusInvalid, r.error};
    if (state.days.empty()) return {};
    if (FolderError e = notes.folder().loadMarks()) return folderFailure(e);
    EventsState next = state;
    for (auto& [day, shown] : next.days) {
        if (!notes.folder().inWindow(day)) continue;
        const std::vector<std::string> now = linesNow(notes, day);
        const std::vector<int> owners = ownersNow(shown.lines, ownersOf(shown), now);
        for (size_t b = 0; b < shown.blocks.size(); ++b) {
            const auto first = std::find(owners.begin(), owners.end(), static_cast<int>(b));
            shown.blocks[b].start = static_cast<size_t>(first - owners.begin());
            shown.blocks[b].count =
                static_cast<size_t>(std::count(owners.begin(), owners.end(), static_cast<int>(b)));
        }
        std::erase_if(shown.blocks, [](const ShownBlock& b) { return b.count == 0; });
        shown.lines = now;
    }
    if (SyncFailure f = folderFailure(notes.folder().error())) return f;
    std::erase_if(next.days, [](const auto& d) { return d.second.blocks.empty(); });
    if (next == state) return {};
    if (FileResult r = replaceFileAtomically(folder, StateName, stateText(next)); !r.ok)
        return {StatusCannotWrite, r.error};
    return {};
}

std::set<std::string> foreignEventCollections(const std::string& dataFolder) {
    return collectionsInState<EventsState>(dataFolder, StateName, loadState);
}

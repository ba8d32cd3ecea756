#pragma once
// What the two foreign collections (events and contacts) share in reading a
// vdir: a file's text read only when needed, the own items' files that the
// other part of the sync left as they were, which are not read again, and the
// reading of the vdir itself.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sync/collections.h"
#include "sync/synccollection.h"
#include "sync/syncengine.h"
#include "sync/vdir.h"

// A vdir file as a foreign collection sees it; the text is read when needed:
// not for a file unchanged since the last sync.
struct ForeignFile {
    std::string text;
    bool read = false;
    uint64_t hash = 0;
    uint64_t signature = 0;
    bool changed = true;  // new, or another text than at the last sync
    bool link = false;    // a symbolic link: read, never written or removed through
};

// Reads the file's text and its hash, once.
SyncFailure readForeignFile(const std::string& vdir, const std::string& name, ForeignFile& file);
// What a failed read says of the file ("Permission denied"), for the report.
std::string unreadReason(const SyncFailure& failure);

// The own items' files as the last sync of the own items (its state file)
// left them, loaded when first asked.
class OwnItemFiles {
public:
    explicit OwnItemFiles(std::string statePath) : statePath_(std::move(statePath)) {}

    // The file holds that own item unchanged: the other part's, not read again.
    bool unchanged(const std::string& name, uint64_t hash);
    // The organiser held the own item of that UID with a text of that hash.
    bool heldUnchanged(const std::string& uid, uint64_t organiserHash);

private:
    void load();

    std::string statePath_;
    bool loaded_ = false;
    std::map<std::string, uint64_t> files_;      // file name -> hash of its text
    std::map<std::string, uint64_t> organiser_;  // UID -> hash of the organiser's item text
};

// What a collection found in a new or changed item file.
struct ParsedForeign {
    bool valid = false;
    bool ownUid = false;  // one of the organiser's own UIDs: the other part's item
};

// Lists the vdir (every item file into listed) and takes each usable file into
// files. A file the last sync saw (known, by name: its hash and signature) is
// not opened while its signature is the same, and is unchanged while its text
// is; a new or changed one is parsed (parse fills in what it read), and left
// out when it is the other part's (an own item as the last sync of those left
// it, or a new one with an own UID) or new and not valid. lastHolds false: the
// last sync's view of the files no longer holds (another window), every file is
// read again. An entry that is no item this round (a folder, a link out of
// the vdir, a file that cannot be read or is gone) is reported, and its name
// goes into unread: the caller leaves what the last sync knew of it as it was.
template <typename File, typename Known, typename Parse>
SyncFailure readForeignVdir(const VdirCollection& collection, std::string_view extension,
                            const std::map<std::string, Known>& known, bool lastHolds,
                            OwnItemFiles& own, Parse parse, std::vector<std::string>& listed,
                            std::map<std::string, File>& files, SyncReport& report,
                            std::set<std::string>& unread) {
    const std::string& vdir = collection.path;
    std::vector<VdirEntry> entries;
    std::vector<VdirOddity> odd;
    if (FileResult r = listVdir(vdir, extension, entries, &odd); !r.ok)
        return {StatusMissing, r.error};
    for (const VdirOddity& o : odd) {
        report.leftUnread(vdir, collection.name, o.name, o.why);
        unread.insert(o.name);
    }
    for (const VdirEntry& entry : entries) listed.push_back(entry.name);
    for (const VdirEntry& entry : entries) {
        const std::string& name = entry.name;
        if (!usableItemName(name)) continue;
        File file;
        file.signature = entry.signature;
        file.link = entry.link;
        const auto last = known.find(name);
        const bool wasKnown = last != known.end();
        if (wasKnown && lastHolds && last->second.signature == entry.signature) {
            file.hash = last->second.hash;
            file.changed = false;
            files.emplace(name, std::move(file));
            continue;
        }
        if (SyncFailure f = readForeignFile(vdir, name, file)) {
            report.leftUnread(vdir, collection.name, name, unreadReason(f));
            unread.insert(name);
            continue;
        }
        const bool same = wasKnown && lastHolds && last->second.hash == file.hash;
        if (!same && own.unchanged(name, file.hash)) continue;
        if (!same) {
            const ParsedForeign parsed = parse(file);
            if (!wasKnown && (!parsed.valid || parsed.ownUid)) continue;
        }
        file.changed = !same;
        files.emplace(name, std::move(file));
    }
    return {};
}

// The collections of the kind the run syncs (places.collections; a caller
// that names none has the one vdir, named after its folder), by name.
class RunCollections {
public:
    explicit RunCollections(const SyncPlaces& places);

    const std::vector<VdirCollection>& all() const { return list_; }
    size_t own() const { return own_; }  // the own items' collection, or past the end
    // The collection of a qualified item name ("NAME/FILE"), and its file; null
    // for a name of no collection of this run.
    const VdirCollection* of(const std::string& qualified, std::string& file) const;
    bool readOnly(const std::string& qualified) const;
    // An older state's absolute vdir path: the collection it stands for.
    const VdirCollection& ofOldPath(const std::string& path) const;

private:
    std::vector<VdirCollection> list_;
    std::map<std::string, size_t> byName_;
    size_t own_ = 0;
};

// Reads the file of an item by its qualified name ("NAME/FILE"), once.
SyncFailure readCollectionFile(const RunCollections& collections, const std::string& name,
                               ForeignFile& file);
// An item whose file could not be read now (by its qualified name): reported,
// and left alone this round (its name goes into unread).
void leaveUnread(const RunCollections& collections, const std::string& name,
                 const SyncFailure& failure, SyncReport& report, std::set<std::string>& unread);

// The state's file names of an older version (one vdir, its file names bare)
// as this run names them: each under the collection of that vdir.
template <typename Known>
void qualifyOldNames(std::map<std::string, Known>& files, const std::string& collection) {
    std::map<std::string, Known> named;
    for (auto& [name, known] : files) named.emplace(collection + "/" + name, std::move(known));
    files = std::move(named);
}

// The collections a state's qualified file names ("NAME/FILE") are under.
template <typename Known>
std::set<std::string> collectionsNamed(const std::map<std::string, Known>& files) {
    std::set<std::string> names;
    for (const auto& entry : files) {
        std::string collection, file;
        if (splitItemName(entry.first, collection, file)) names.insert(collection);
    }
    return names;
}

// The collections a foreign state of the data folder names, read as it
// stands: load is that state's reader (path, collections, state, older), and
// an older state's vdir is not named anew. None when it cannot be read.
template <typename State, typename Load>
std::set<std::string> collectionsInState(const std::string& dataFolder, const char* stateName,
                                         Load load) {
    SyncPlaces none;
    none.vdir = "/";
    State state;
    bool older = false;
    const std::string path = dataFolder + "/" + SyncStateFolder + "/" + stateName;
    if (!load(path, RunCollections(none), state, older).ok) return {};
    return collectionsNamed(state.files);
}

// Reads every collection's items into files, under their qualified names
// ("NAME/FILE"); known holds the last sync's, by the same names. The own
// items' state is asked only about the own collection's files, and only its
// files are listed in ownListed. What no collection could read this round is
// reported and goes into unread, by its qualified name (see readForeignVdir).
template <typename File, typename Known, typename Parse>
SyncFailure readForeignCollections(const RunCollections& collections, std::string_view extension,
                                   const std::map<std::string, Known>& known, bool lastHolds,
                                   OwnItemFiles& own, Parse parse,
                                   std::vector<std::string>& ownListed,
                                   std::map<std::string, File>& files, SyncReport& report,
                                   std::set<std::string>& unread) {
    OwnItemFiles none("");
    for (size_t c = 0; c < collections.all().size(); ++c) {
        const VdirCollection& collection = collections.all()[c];
        const std::string prefix = collection.name + "/";
        std::map<std::string, Known> knownHere;
        for (auto it = known.lower_bound(prefix);
             it != known.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
            knownHere.emplace(it->first.substr(prefix.size()), it->second);
        std::vector<std::string> listed;
        std::map<std::string, File> read;
        std::set<std::string> unreadHere;
        if (SyncFailure f = readForeignVdir(collection, extension, knownHere, lastHolds,
                                            c == collections.own() ? own : none, parse, listed,
                                            read, report, unreadHere))
            return f;
        if (c == collections.own()) ownListed = std::move(listed);
        for (auto& [name, file] : read) files.emplace(prefix + name, std::move(file));
        for (const std::string& name : unreadHere) unread.insert(prefix + name);
    }
    return {};
}

// Replaces the written items' files and removes the deleted ones; each file
// written gets its new signature in files (the next state), so that the next
// sync does not read it again.
template <typename Known>
SyncFailure writeForeignItems(const std::string& vdir, std::string_view extension,
                              const std::map<std::string, std::string>& writes,
                              const std::vector<std::string>& removals,
                              std::map<std::string, Known>& files) {
    std::map<std::string, uint64_t> signatures;
    if (FileResult r = writeItems(vdir, extension, writes, removals, signatures); !r.ok)
        return {StatusCannotWrite, r.error};
    for (const auto& [name, signature] : signatures) {
        const auto f = files.find(name);
        if (f != files.end() && writes.count(name) != 0) f->second.signature = signature;
    }
    return {};
}

// writeForeignItems for items of every collection, by their qualified names:
// each collection's as one batch. A read-only collection is never written:
// its items are not in writes or removals (asked, they are left out).
template <typename Known, typename Removals>
SyncFailure writeForeignCollections(const RunCollections& collections, std::string_view extension,
                                    const std::map<std::string, std::string>& writes,
                                    const Removals& removals, std::map<std::string, Known>& files) {
    for (const VdirCollection& c : collections.all()) {
        if (c.readOnly) continue;
        const std::string prefix = c.name + "/";
        std::map<std::string, std::string> mine;
        std::vector<std::string> gone;
        for (const auto& [name, text] : writes)
            if (name.starts_with(prefix)) mine[name.substr(prefix.size())] = text;
        for (const std::string& name : removals)
            if (name.starts_with(prefix)) gone.push_back(name.substr(prefix.size()));
        if (mine.empty() && gone.empty()) continue;
        std::map<std::string, uint64_t> signatures;
        if (FileResult r = writeItems(c.path, extension, mine, gone, signatures); !r.ok)
            return {StatusCannotWrite, r.error};
        for (const auto& [name, signature] : signatures) {
            const auto f = files.find(prefix + name);
            if (f != files.end() && mine.count(name) != 0) f->second.signature = signature;
        }
    }
    return {};
}

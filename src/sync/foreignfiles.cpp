/*
 * Reads vdir files for the foreign syncs and answers whose file or collection a name means.
 * RunCollections settles the run's list of collections once, and the functions below it turn a
 * name like "NAME/FILE" into a folder and a bare file name before reading or reporting.
 * OwnItemFiles answers from the own items' state, which its first question loads.
 */
#include "sync/foreignfiles.h"

#include <cerrno>
#include <cstring>

#include "sync/collections.h"
#include "sync/syncstate.h"
#include "sync/vdir.h"

SyncFailure readForeignFile(const std::string& vdir, const std::string& name, ForeignFile& file) {
    if (file.read) return {};
    // On failure read stays false, so a later call tries the file again.
    if (FileResult r = readWholeFile(vdir + "/" + name, file.text); !r.ok)
        return {StatusMissing, r.error};
    file.read = true;
    file.hash = contentHash(file.text);
    return {};
}

std::string unreadReason(const SyncFailure& failure) {
    // The last ": " counts, so one inside a path does no harm: "a: b.ics: Permission denied" gives
    // "Permission denied".
    const size_t colon = failure.message.rfind(": ");
    const std::string why =
        colon == std::string::npos ? failure.message : failure.message.substr(colon + 2);
    return why == std::strerror(ENOENT) ? "gone while the sync ran" : why;
}

void OwnItemFiles::load() {
    if (loaded_) return;
    SyncState own;
    loadSyncState(statePath_, own);
    // Set whatever the load gave: a state without items leaves both maps empty, and both questions
    // then answer false.
    loaded_ = true;
    for (const auto& [uid, item] : own.items) {
        files_[item.fileName] = item.vdirHash;
        organiser_[uid] = item.organiserHash;
    }
}

bool OwnItemFiles::unchanged(const std::string& name, uint64_t hash) {
    load();
    const auto it = files_.find(name);
    return it != files_.end() && it->second == hash;
}

bool OwnItemFiles::heldUnchanged(const std::string& uid, uint64_t organiserHash) {
    load();
    const auto it = organiser_.find(uid);
    return it != organiser_.end() && it->second == organiserHash;
}

RunCollections::RunCollections(const SyncPlaces& places) {
    list_ = places.collections;
    own_ = places.own;
    if (list_.empty()) {
        std::string name = places.collection;
        if (name.empty()) {
            std::string path = places.vdir;
            while (path.size() > 1 && path.back() == '/') path.pop_back();
            // "/x/work/" gives "work"; a path without a slash is taken whole, as npos + 1 is 0.
            name = path.substr(path.rfind('/') + 1);
        }
        list_.push_back({name, places.vdir, false});
        own_ = 0;
    }
    for (size_t i = 0; i < list_.size(); ++i) byName_[list_[i].name] = i;
}

const VdirCollection* RunCollections::of(const std::string& qualified, std::string& file) const {
    std::string name;
    if (!splitItemName(qualified, name, file)) return nullptr;
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &list_[it->second];
}

bool RunCollections::readOnly(const std::string& qualified) const {
    std::string file;
    const VdirCollection* c = of(qualified, file);
    return c != nullptr && c->readOnly;
}

const VdirCollection& RunCollections::ofOldPath(const std::string& path) const {
    // own_ may be past the end when no collection is the own one; the first then stands in.
    const size_t fallback = own_ < list_.size() ? own_ : 0;
    return list_[collectionOfOldPath(path, list_, fallback)];
}

SyncFailure readCollectionFile(const RunCollections& collections, const std::string& name,
                               ForeignFile& file) {
    std::string bare;
    const VdirCollection* c = collections.of(name, bare);
    if (c == nullptr) return {StatusMissing, name + ": no collection of this sync"};
    return readForeignFile(c->path, bare, file);
}

void leaveUnread(const RunCollections& collections, const std::string& name,
                 const SyncFailure& failure, SyncReport& report, std::set<std::string>& unread) {
    std::string bare;
    const VdirCollection* c = collections.of(name, bare);
    // A name of no collection has no folder to report, but still goes into unread.
    if (c != nullptr) report.leftUnread(c->path, c->name, bare, unreadReason(failure));
    unread.insert(name);
}

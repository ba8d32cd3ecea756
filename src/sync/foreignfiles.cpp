#include "sync/foreignfiles.h"

#include <cerrno>
#include <cstring>

#include "sync/syncstate.h"
#include "sync/vdir.h"

SyncFailure readForeignFile(const std::string& vdir, const std::string& name, ForeignFile& file) {
    if (file.read) return {};
    if (FileResult r = readWholeFile(vdir + "/" + name, file.text); !r.ok)
        return {StatusMissing, r.error};
    file.read = true;
    file.hash = contentHash(file.text);
    return {};
}

std::string unreadReason(const SyncFailure& failure) {
    const size_t colon = failure.message.rfind(": ");
    const std::string why =
        colon == std::string::npos ? failure.message : failure.message.substr(colon + 2);
    return why == std::strerror(ENOENT) ? "gone while the sync ran" : why;
}

void OwnItemFiles::load() {
    if (loaded_) return;
    SyncState own;
    loadSyncState(statePath_, own);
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

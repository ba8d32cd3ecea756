#include "sync/foreignfiles.h"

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

bool OwnItemFiles::unchanged(const std::string& name, uint64_t hash) {
    if (!loaded_) {
        SyncState own;
        loadSyncState(statePath_, own);
        loaded_ = true;
        for (const auto& [uid, item] : own.items) files_[item.fileName] = item.vdirHash;
    }
    const auto it = files_.find(name);
    return it != files_.end() && it->second == hash;
}

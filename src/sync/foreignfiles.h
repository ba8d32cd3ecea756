#pragma once
// What the two foreign collections (events and contacts) share in reading a
// vdir: a file's text read only when needed, and the own items' files that the
// other part of the sync left as they were, which are not read again.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "sync/synccollection.h"

// A vdir file as a foreign collection sees it; the text is read when needed:
// not for a file unchanged since the last sync.
struct ForeignFile {
    std::string text;
    bool read = false;
    uint64_t hash = 0;
    uint64_t signature = 0;
    bool changed = true;  // new, or another text than at the last sync
};

// Reads the file's text and its hash, once.
SyncFailure readForeignFile(const std::string& vdir, const std::string& name, ForeignFile& file);

// The own items' files as the last sync of the own items (its state file)
// left them, loaded when first asked.
class OwnItemFiles {
public:
    explicit OwnItemFiles(std::string statePath) : statePath_(std::move(statePath)) {}

    // The file holds that own item unchanged: the other part's, not read again.
    bool unchanged(const std::string& name, uint64_t hash);

private:
    std::string statePath_;
    bool loaded_ = false;
    std::map<std::string, uint64_t> files_;  // file name -> hash of its text
};

#pragma once
// What remind has sent, kept in the data folder (.dayvane-remind/sent, one key
// a line) so that a restart or a second copy sends nothing twice. The folder
// .dayvane-remind is locked (a FolderLock, waited for) while a copy checks and
// sends, and the list is replaced atomically after each notification.

#include <set>
#include <string>

#include "data/folderlock.h"

class SentList {
public:
    SentList() = default;
    SentList(const SentList&) = delete;
    SentList& operator=(const SentList&) = delete;
    ~SentList() { unlock(); }

    // Takes the lock (waiting for another copy's check to end) and reads the
    // list; false, with the reason, when the folder cannot be made or read.
    bool lock(std::string& why);
    void unlock();
    const std::set<std::string>& keys() const { return keys_; }
    // Adds the key and writes the list, keeping only the keys of `oldestDay`
    // (YYYY-MM-DD) and later; false when it cannot be written.
    bool add(const std::string& key, const std::string& oldestDay);

private:
    FolderLock lock_;  // the folder, held while checking
    std::set<std::string> keys_;
};

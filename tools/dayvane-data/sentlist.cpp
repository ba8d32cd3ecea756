// The list of reminders sent.

#include "sentlist.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/atomicfile.h"

namespace {

constexpr const char* Folder = ".dayvane-remind";
constexpr const char* ListFile = ".dayvane-remind/sent";
constexpr const char* Header = "dayvane-remind sent 1";

}  // namespace

// The keys are read only after the lock is held, so they include what another copy has just added.
// Releasing first lets the same object be locked again.
bool SentList::lock(std::string& why) {
    unlock();
    // The paths are relative, so the working directory must be the data folder. EEXIST is the
    // usual case after the first run.
    if (::mkdir(Folder, 0700) != 0 && errno != EEXIST) {
        why = std::string("cannot make ") + Folder + ": " + std::strerror(errno);
        return false;
    }
    if (lock_.acquire(Folder, LockWait::Yes) != LockResult::Held) {
        why = std::string("cannot lock ") + Folder + ": " + std::strerror(errno);
        return false;
    }
    // Held, the list's temporary files are those of runs stopped while saving it.
    removeInterruptedReplacements(Folder, [](std::string_view name) { return name == "sent"; });
    // A missing list, or one with another first line, leaves no keys: nothing counts as sent.
    keys_.clear();
    std::ifstream in(ListFile, std::ios::binary);
    std::string line;
    if (std::getline(in, line) && line == Header)
        while (std::getline(in, line))
            if (!line.empty()) keys_.insert(line);
    return true;
}

void SentList::unlock() { lock_.release(); }

// Call it with the lock held, as the whole file is rewritten from keys_. ISO dates sort as text:
// with oldestDay 2024-05-02, a key starting 2024-05-01 compares below it and is dropped.
bool SentList::add(const std::string& key, const std::string& oldestDay) {
    keys_.insert(key);
    std::string text = std::string(Header) + "\n";
    for (auto it = keys_.begin(); it != keys_.end();) {
        if (it->compare(0, oldestDay.size(), oldestDay) < 0) {
            it = keys_.erase(it);
            continue;
        }
        text += *it + "\n";
        ++it;
    }
    const WriteResult written = replaceAtomically(ListFile, text, {.mode = 0600});
    errno = written.error;  // the reason, for the caller's message
    return written.ok();
}

// The list of reminders sent.

#include "sentlist.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/atomicfile.h"

namespace {

// Mirrors a text file, a header and then the keys, in a sorted set. lock() comes first: it takes
// the folder's lock and refills the set from the file; add() then changes the set and rewrites the
// whole file. The paths are relative, so the data folder has to be the current directory.
constexpr const char* Folder = ".dayvane-remind";
constexpr const char* ListFile = ".dayvane-remind/sent";
constexpr const char* Header = "dayvane-remind sent 1";

}  // namespace

bool SentList::lock(std::string& why) {
    // A second flock through a new descriptor would wait forever for the one this object still
    // holds.
    unlock();
    if (::mkdir(Folder, 0700) != 0 && errno != EEXIST) {
        why = std::string("cannot make ") + Folder + ": " + std::strerror(errno);
        return false;
    }
    fd_ = ::open(Folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) {
        why = std::string("cannot lock ") + Folder + ": " + std::strerror(errno);
        unlock();
        return false;
    }
    // Held, the list's temporary files are those of runs stopped while saving it.
    removeInterruptedReplacements(Folder, [](std::string_view name) { return name == "sent"; });
    keys_.clear();
    std::ifstream in(ListFile, std::ios::binary);
    std::string line;
    // A missing file or another header leaves the set empty, so nothing counts as sent.
    if (std::getline(in, line) && line == Header)
        while (std::getline(in, line))
            if (!line.empty()) keys_.insert(line);
    return true;
}

void SentList::unlock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
    fd_ = -1;
}

bool SentList::add(const std::string& key, const std::string& oldestDay) {
    keys_.insert(key);
    std::string text = std::string(Header) + "\n";
    for (auto it = keys_.begin(); it != keys_.end();) {
        // ISO dates sort as text: with oldestDay 2024-03-09, a key starting 2024-03-08 is dropped
        // and one starting 2024-03-09 stays.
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

#include "data/folderlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

LockResult FolderLock::acquire(const std::string& folder, LockWait wait) {
    release();
    // O_CLOEXEC: a child the program starts (a print filter, a shell) must not
    // keep the folder locked after the program ends.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LockResult::Failed;
    int rc;
    do {
        rc = ::flock(fd, wait == LockWait::Yes ? LOCK_EX : LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;  // for the caller's message
        const bool busy = err == EWOULDBLOCK;
        return busy ? LockResult::Busy : LockResult::Failed;
    }
    fd_ = fd;
    return LockResult::Held;
}

void FolderLock::release() {
    if (fd_ < 0) return;
    ::close(fd_);  // closing the last descriptor drops the lock
    fd_ = -1;
}

std::string alreadyRunningMessage(std::string_view folder) {
    return "Dayvane is already running on " + std::string(folder);
}

#pragma once
// One copy per data folder. Every program that may write a data folder holds an
// exclusive advisory lock on the folder itself for as long as it may write
// there. The kernel drops the lock when the process dies, so there is never a
// stale lock to clean up.

#include <string>
#include <string_view>

enum class LockResult {
    Held,    // this process now holds the folder
    Busy,    // another running copy holds it
    Failed,  // the folder cannot be opened (missing, no access)
};

// Whether taking a lock another copy holds waits for it to be let go.
enum class LockWait {
    No,   // the folder of a running program: a second copy is told and stops
    Yes,  // a short check another copy makes: this one waits its turn
};

class FolderLock {
public:
    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() { release(); }

    // Takes the lock on the folder, by default without waiting (Busy when
    // another copy holds it). On failure errno says why.
    LockResult acquire(const std::string& folder, LockWait wait = LockWait::No);
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;  // the folder opened for the lock, -1 while not held
};

// "Dayvane is already running on DIR": what a second copy says.
std::string alreadyRunningMessage(std::string_view folder);

// The status of a command that found its folder locked by a running copy.
inline constexpr int ExitFolderLocked = 75;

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

class FolderLock {
public:
    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() { release(); }

    // Takes the lock on the folder without waiting.
    LockResult acquire(const std::string& folder);
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;  // the folder opened for the lock, -1 while not held
};

// "Dayvane is already running on DIR": what a second copy says.
std::string alreadyRunningMessage(std::string_view folder);

// The status of a command that found its folder locked by a running copy.
inline constexpr int ExitFolderLocked = 75;

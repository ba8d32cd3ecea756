#include "platform/atomicfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>  // renameat2
#include <cstdlib>
#include <ctime>
#include <utility>

#include "platform/fileops.h"
#include "platform/host.h"

namespace {

std::string temporaryPattern(const std::string& target, const ReplaceOptions& options) {
    const std::string prefix = options.temporaryPrefix.empty()
                                   ? "." + std::string(fileNamePart(target)) + "."
                                   : std::string(options.temporaryPrefix);
    return folderOfPath(target) + "/" + prefix + "XXXXXX";
}

// The fault hook's answer for an operation on a file it watches; 0 for one it
// does not (a test's output).
int faultFor(bool watched, FileOp op, std::string_view name) {
    return watched ? injectedFileFault(op, name) : 0;
}

// Creates the temporary file; -1 with errno when it cannot.
int createTemporary(std::string& temporary, std::string_view name, bool watched) {
    if (faultFor(watched, FileOp::Create, name) != 0) return -1;
    return mkostemp(temporary.data(), O_CLOEXEC);
}

bool writeAll(int fd, std::span<const uint8_t> bytes, std::string_view name, bool watched) {
    if (faultFor(watched, FileOp::Write, name) != 0) return false;
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        bytes = bytes.subspan(static_cast<size_t>(written));
    }
    return true;
}

// The mode a new file gets: 0644 less the umask.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0644 & ~mask;
}

// Gives the new file the mode it is to have, and an existing file's owner when
// root replaces a user's file (others may not change it).
bool setModeAndOwner(int fd, const std::string& target, const ReplaceOptions& options) {
    struct stat old;
    const bool exists = stat(target.c_str(), &old) == 0;
    const mode_t mode = options.mode ? *options.mode : exists ? old.st_mode & 07777 : newFileMode();
    if (fchmod(fd, mode) != 0) return false;
    if (exists && (old.st_uid != geteuid() || old.st_gid != getegid())) {
        (void)!fchown(fd, old.st_uid, old.st_gid);
    }
    return true;
}

// Dates the file with the machine's clock as the organiser sees it (the system
// clock on the desktop, the virtual one under the replay host), as the old file
// system dated files by the system date: box.dat's year is part of its meaning.
// Only the modification time is set; failing that, the file keeps the date the
// file system gave it.
void dateByTheHostClock(int fd) {
    const DateTime now = host().now();
    std::tm local = {};
    local.tm_year = now.year - 1900;
    local.tm_mon = now.month - 1;
    local.tm_mday = now.day;
    local.tm_hour = now.hour;
    local.tm_min = now.minute;
    local.tm_sec = now.second;
    local.tm_isdst = -1;
    const time_t written = mktime(&local);
    if (written == time_t(-1)) return;
    const timespec times[2] = {{0, UTIME_OMIT}, {written, 0}};
    (void)futimens(fd, times);
}

bool syncFd(int fd, std::string_view name) {
    return injectedFileFault(FileOp::Sync, name) == 0 && fsync(fd) == 0;
}

// Gives the new file the target's name only while no file has it: renamed
// where the file system can refuse a taken name, else linked and the temporary
// file removed (a file system with neither fails).
bool takeFreeName(const StagedFile& staged) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    if (renameat2(AT_FDCWD, staged.temporary.c_str(), AT_FDCWD, staged.target.c_str(),
                  RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    if (link(staged.temporary.c_str(), staged.target.c_str()) != 0) return false;
    unlink(staged.temporary.c_str());
    return true;
}

bool renameStaged(const StagedFile& staged) {
    if (faultFor(staged.watched, FileOp::Rename, staged.name) != 0) return false;
    if (staged.onlyNew) return takeFreeName(staged);
    return rename(staged.temporary.c_str(), staged.target.c_str()) == 0;
}

// Makes the renames in the folder durable. Some file systems cannot sync a
// folder (EINVAL); the rename has happened then, and there is nothing more to do.
bool syncFolder(const std::string& folder, std::string_view name) {
    if (injectedFileFault(FileOp::SyncFolder, name) != 0) return false;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    const bool ok = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return ok;
}

// Flushes one written file, opened again by its name.
bool syncWritten(const StagedFile& staged) {
    if (injectedFileFault(FileOp::Sync, staged.name) != 0) return false;
    const int fd = open(staged.temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// Flushes everything written to the file system of the folder.
bool syncFileSystem(const std::string& folder, std::string_view name) {
    if (injectedFileFault(FileOp::Sync, name) != 0) return false;
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = syncfs(fd) == 0;
    close(fd);
    return ok;
#else
    (void)folder;
    sync();
    return true;
#endif
}

// ".NAME.XXXXXX" for a name isOwnName accepts, the six characters as mkstemp
// makes them.
bool isInterruptedReplacement(std::string_view entry, bool (*isOwnName)(std::string_view)) {
    constexpr size_t Suffix = 7;  // ".XXXXXX"
    if (entry.size() < 1 + Suffix + 1 || entry[0] != '.' || entry[entry.size() - Suffix] != '.') {
        return false;
    }
    for (const char c : entry.substr(entry.size() - Suffix + 1)) {
        const bool alphanumeric =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alphanumeric) return false;
    }
    return isOwnName(entry.substr(1, entry.size() - 1 - Suffix));
}

}  // namespace

std::string_view fileNamePart(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string folderOfPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string replacementTarget(std::string_view path) {
    std::string named(path);
    struct stat st;
    if (lstat(named.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(named.c_str(), resolved) != nullptr) return resolved;
    }
    return named;
}

WriteResult StreamedReplacement::begin(std::string_view path) {
    discard();
    error_ = 0;
    staged_ = {std::string(path),
               {},
               options_.followLinks ? replacementTarget(path) : std::string(path),
               {},
               options_.onlyNew,
               !options_.testOutput};
    staged_.folder = folderOfPath(staged_.target);
    std::string temporary = temporaryPattern(staged_.target, options_);
    fd_ = createTemporary(temporary, path, staged_.watched);
    if (fd_ < 0) return fail(errno);
    staged_.temporary = std::move(temporary);
    if (!setModeAndOwner(fd_, staged_.target, options_)) return fail(errno);
    return {};
}

WriteResult StreamedReplacement::write(std::span<const uint8_t> bytes) {
    if (error_ != 0) return {error_, staged_.name};
    if (fd_ < 0) return fail(EBADF);
    if (!writeAll(fd_, bytes, staged_.name, staged_.watched)) return fail(errno);
    return {};
}

WriteResult StreamedReplacement::finish(bool flush) {
    if (error_ != 0) return {error_, staged_.name};
    if (fd_ < 0) return fail(EBADF);
    if (options_.datedByHostClock) dateByTheHostClock(fd_);
    if (options_.modified) {
        const timespec times[2] = {{*options_.modified, 0}, {*options_.modified, 0}};
        (void)futimens(fd_, times);
    }
    int error = flush && !syncFd(fd_, staged_.name) ? errno : 0;
    const bool closeFailed = faultFor(staged_.watched, FileOp::Close, staged_.name) != 0;
    if ((close(std::exchange(fd_, -1)) != 0 || closeFailed) && error == 0) {
        error = errno != 0 ? errno : EIO;
    }
    if (error != 0) return fail(error);
    return {};
}

WriteResult StreamedReplacement::commit() {
    if (WriteResult r = finish(staged_.watched); !r.ok()) return r;
    if (!renameStaged(staged_)) return fail(errno);
    staged_.temporary.clear();  // it has the target's name now
    if (staged_.watched && !syncFolder(staged_.folder, staged_.name)) return fail(errno);
    return {};
}

WriteResult StreamedReplacement::fail(int error) {
    discard();
    error_ = error;
    return {error, staged_.name};
}

void StreamedReplacement::discard() {
    if (fd_ >= 0) close(std::exchange(fd_, -1));
    if (!staged_.temporary.empty()) unlink(staged_.temporary.c_str());
    staged_.temporary.clear();
}

WriteResult replaceAtomically(std::string_view path, std::span<const uint8_t> bytes,
                              const ReplaceOptions& options) {
    StreamedReplacement file(options);
    if (WriteResult r = file.begin(path); !r.ok()) return r;
    if (WriteResult r = file.write(bytes); !r.ok()) return r;
    return file.commit();
}

WriteResult FileBatch::add(std::string_view path, std::span<const uint8_t> bytes) {
    StreamedReplacement file(options_);
    if (WriteResult r = file.begin(path); !r.ok()) {
        discard();
        return r;
    }
    (void)file.write(bytes);  // a failure stays with the file, for add() to report
    return add(std::move(file));
}

WriteResult FileBatch::add(StreamedReplacement&& file) {
    if (WriteResult r = file.finish(false); !r.ok()) {  // commit() flushes them all at once
        discard();
        return r;
    }
    staged_.push_back(std::exchange(file.staged_, {}));
    return {};
}

WriteResult FileBatch::commit() {
    if (staged_.empty()) return {};
    std::vector<std::string> folders;
    for (const StagedFile& s : staged_) {
        if (std::find(folders.begin(), folders.end(), s.folder) == folders.end()) {
            folders.push_back(s.folder);
        }
    }
    // Every new file reaches the disk before any takes an old one's place. A
    // few are flushed one by one; many by syncing their file system, which
    // costs about as much as one of them.
    constexpr size_t FewFiles = 16;
    if (staged_.size() <= FewFiles) {
        for (const StagedFile& s : staged_) {
            if (!syncWritten(s)) {
                WriteResult failed{errno, s.name};
                discard();
                return failed;
            }
        }
    } else {
        for (const std::string& folder : folders) {
            if (!syncFileSystem(folder, staged_.front().name)) {
                WriteResult failed{errno, staged_.front().name};
                discard();
                return failed;
            }
        }
    }
    const std::string first = staged_.front().name;
    for (size_t i = 0; i < staged_.size(); ++i) {
        if (!renameStaged(staged_[i])) {
            WriteResult failed{errno, staged_[i].name};
            staged_.erase(staged_.begin(), staged_.begin() + static_cast<ptrdiff_t>(i));
            discard();
            return failed;
        }
    }
    staged_.clear();
    for (const std::string& folder : folders) {
        if (!syncFolder(folder, first)) return {errno, first};
    }
    return {};
}

void FileBatch::discard() {
    for (const StagedFile& s : staged_) unlink(s.temporary.c_str());
    staged_.clear();
}

WriteResult syncFolderOf(std::string_view path) {
    if (!syncFolder(folderOfPath(std::string(path)), path)) return {errno, std::string(path)};
    return {};
}

int tryTemporaryBeside(std::string_view path, const ReplaceOptions& options) {
    std::string temporary = temporaryPattern(replacementTarget(path), options);
    const int fd = createTemporary(temporary, path, !options.testOutput);
    if (fd < 0) return errno;
    close(fd);
    unlink(temporary.c_str());
    return 0;
}

void removeInterruptedReplacements(const std::string& folder, bool (*isOwnName)(std::string_view)) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        struct stat st;
        if (isInterruptedReplacement(entry->d_name, isOwnName) &&
            fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode)) {
            unlinkat(dirfd(dir), entry->d_name, 0);
        }
    }
    closedir(dir);
}

std::optional<std::string> readFileBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int reason = errno;
            ::close(fd);
            errno = reason;
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, size_t(n));
    }
    ::close(fd);
    return bytes;
}

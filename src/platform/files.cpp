#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace {

FileOpHook fileOpHook = nullptr;  // a test's watch on the file operations; none in use

// Asks the test's hook, if any, before an operation: 0 to go on, or the errno
// value the operation is to fail with (errno is set to it).
int injectedFailure(FileOp op, std::string_view name) {
    if (fileOpHook == nullptr) return 0;
    const int err = fileOpHook(op, name);
    if (err != 0) errno = err;
    return err;
}

std::string pathOf(std::string_view name) { return std::string(name); }

// The file-name part of a path.
std::string_view baseName(std::string_view name) {
    size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The folder part of a path; "." for a bare name.
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Read-only as a DOS file is: the mode gives the owner no write permission, or
// the file may not be written at all. The mode is checked as well because
// root's access() ignores it.
bool isReadOnly(const std::string& path, const struct stat& st) {
    return (st.st_mode & S_IWUSR) == 0 || access(path.c_str(), W_OK) != 0;
}

bool writeAll(int fd, const uint8_t* bytes, size_t n, std::string_view name) {
    if (injectedFailure(FileOp::Write, name) != 0) return false;
    while (n > 0) {
        ssize_t written = write(fd, bytes, n);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        n -= size_t(written);
    }
    return true;
}

// The mode a new file gets: 0644 less the umask.
mode_t newFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0644 & ~mask;
}

// Makes a rename in the folder durable. Some file systems cannot sync a folder
// (EINVAL); the rename has happened then, and there is nothing more to do.
bool syncFolder(const std::string& folder, std::string_view name) {
    if (injectedFailure(FileOp::SyncFolder, name) != 0) return false;
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return true;
    }
    bool ok = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return ok;
}

// The temporary file a save of this file writes first: ".NAME.XXXXXX" beside it.
std::string temporaryPattern(const std::string& folder, std::string_view target) {
    return folder + "/." + std::string(baseName(target)) + ".XXXXXX";
}

// The organiser's own file names: box.dat, puhnum.dat and the note files
// (the day, month and year's digits, then ".dat").
bool isOwnFileName(std::string_view name) {
    if (name == "box.dat" || name == "puhnum.dat") return true;
    if (name.size() < 7 || name.size() > 12 || !name.ends_with(".dat")) return false;
    for (char c : name.substr(0, name.size() - 4)) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// ".NAME.XXXXXX" for one of the organiser's own names, the six characters as
// mkstemp makes them.
bool isInterruptedSave(std::string_view entry) {
    constexpr size_t Suffix = 7;  // ".XXXXXX"
    if (entry.size() < 1 + Suffix + 1 || entry[0] != '.' || entry[entry.size() - Suffix] != '.') {
        return false;
    }
    for (char c : entry.substr(entry.size() - Suffix + 1)) {
        const bool alphanumeric =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alphanumeric) return false;
    }
    return isOwnFileName(entry.substr(1, entry.size() - 1 - Suffix));
}

// Creates the temporary file of a save of target; -1 with errno when it cannot.
int createTemporary(std::string& temporary, std::string_view name) {
    if (injectedFailure(FileOp::Create, name) != 0) return -1;
    return mkostemp(temporary.data(), O_CLOEXEC);
}

// Where the bytes really go: a symbolic link is followed, so that the file it
// names is replaced and the link stays.
std::string replacementTarget(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) != nullptr) {
            return resolved;
        }
    }
    return path;
}

// Dates a file being written with the machine's clock as the organiser sees it
// (the system clock on the desktop, the virtual one under the replay host), as
// the old file system dated files by the system date: box.dat's year is part of
// its meaning. Only the modification time is set; failing that, the file keeps
// the date the file system gave it.
void dateByTheClock(int fd) {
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
    if (written == time_t(-1)) {
        return;
    }
    const timespec times[2] = {{0, UTIME_OMIT}, {written, 0}};
    (void)futimens(fd, times);
}

}  // namespace

DosFile::~DosFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool DosFile::open(std::string_view name, int flags) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    name_ = name;
    openError_ = 0;
    if (isDeviceName(name)) {
        openError_ = EACCES;
        return false;
    }
    if (injectedFailure(FileOp::Open, name) != 0) {
        openError_ = errno;
        return false;
    }
    // Non-blocking, so that a pipe or device under a data file's name cannot
    // hang the open; only regular files are taken.
    int fd = ::open(pathOf(name).c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        openError_ = errno;
        return false;
    }
    // A folder or device under the name, or a read-only file opened for
    // writing, is refused as DOS refuses it: access denied.
    struct stat st;
    if (fstat(fd, &st) != 0) {
        openError_ = errno;
    } else if (!S_ISREG(st.st_mode) ||
               ((flags & O_ACCMODE) == O_RDWR && (st.st_mode & S_IWUSR) == 0)) {
        openError_ = EACCES;
    }
    if (openError_ != 0) {
        ::close(fd);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    return true;
}

bool DosFile::missing() const { return openError_ == ENOENT || openError_ == ENOTDIR; }

bool DosFile::refused() const {
    return openError_ == EACCES || openError_ == EPERM || openError_ == EISDIR;
}

void DosFile::failOpen() const {
    errno = openError_;
    if (refused()) runtimeError(rteAccessDenied, name_);
    runtimeError(missing() ? rteFileNotFound : rteDiskRead, name_);
}

bool DosFile::openRead(std::string_view name) { return open(name, O_RDONLY); }

bool DosFile::openReadWrite(std::string_view name) { return open(name, O_RDWR); }

void DosFile::readExact(void* buffer, size_t n) {
    if (readSome(buffer, n) != n) {
        errno = 0;  // no failing call: the file is shorter than its records
        runtimeError(rteDiskRead, name_);
    }
}

size_t DosFile::readSome(void* buffer, size_t n) {
    if (fd_ < 0) {
        runtimeError(rteFileNotOpen, name_);
    }
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < n) {
        ssize_t got =
            injectedFailure(FileOp::Read, name_) != 0 ? -1 : ::read(fd_, bytes + done, n - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            runtimeError(rteDiskRead, name_);
        }
        if (got == 0) {
            break;
        }
        done += size_t(got);
    }
    return done;
}

int DosFile::lastWriteYear() const {
    struct stat st;
    if (fd_ < 0) {
        runtimeError(rteFileNotOpen, name_);
    }
    if (fstat(fd_, &st) != 0) {
        runtimeError(rteDiskRead, name_);
    }
    std::tm local = {};
    time_t written = st.st_mtime;
    if (localtime_r(&written, &local) == nullptr) {
        runtimeError(rteDiskRead, name_);
    }
    return local.tm_year + 1900;
}

void DosFile::close() {
    if (fd_ < 0) {
        runtimeError(rteFileNotOpen, name_);
    }
    int fd = fd_;
    fd_ = -1;
    const bool failed = injectedFailure(FileOp::Close, name_) != 0;
    if ((::close(fd) != 0 && errno != EINTR) || failed) {
        runtimeError(rteDiskRead, name_);
    }
}

namespace {

// A new file written beside the one it is to replace, not yet renamed over it.
struct StagedFile {
    std::string name;       // as the caller named it, for a run-time error
    std::string temporary;  // the new bytes, in the target's folder
    std::string target;     // the file to be replaced
    std::string folder;     // the target's folder
};

// Checks the target and writes the bytes into a temporary file beside it,
// flushed to the disk only when flush is set. Returns 0, or the run-time error
// the write is (the temporary file then removed, the old file untouched).
int stageReplacement(std::string_view name, std::span<const uint8_t> bytes, bool flush,
                     StagedFile& staged) {
    if (isDeviceName(name)) {
        return rteAccessDenied;
    }
    staged = {std::string(name), {}, replacementTarget(pathOf(name)), {}};
    staged.folder = folderOf(staged.target);
    struct stat folderStat;
    if (stat(staged.folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) {
        return rtePathNotFound;
    }
    struct stat old;
    bool exists = stat(staged.target.c_str(), &old) == 0;
    if (exists && (!S_ISREG(old.st_mode) || isReadOnly(staged.target, old))) {
        return rteAccessDenied;
    }
    staged.temporary = temporaryPattern(staged.folder, staged.target);
    int fd = createTemporary(staged.temporary, name);
    if (fd < 0) {
        return rteDiskWrite;
    }
    bool ok = fchmod(fd, exists ? old.st_mode & 07777 : newFileMode()) == 0;
    if (ok && exists && (old.st_uid != geteuid() || old.st_gid != getegid())) {
        // Keeps the owner when root saves a user's file; others may not change it.
        (void)!fchown(fd, old.st_uid, old.st_gid);
    }
    ok = ok && writeAll(fd, bytes.data(), bytes.size(), name);
    if (ok) {
        dateByTheClock(fd);
    }
    ok = ok && (!flush || (injectedFailure(FileOp::Sync, name) == 0 && fsync(fd) == 0));
    const bool closeFailed = injectedFailure(FileOp::Close, name) != 0;
    ok = ::close(fd) == 0 && !closeFailed && ok;
    if (!ok) {
        unlink(staged.temporary.c_str());
        return rteDiskWrite;
    }
    return 0;
}

// Flushes everything written to the file system of the folder.
bool syncFileSystem(const std::string& folder, std::string_view name) {
    if (injectedFailure(FileOp::Sync, name) != 0) return false;
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = syncfs(fd) == 0;
    close(fd);
    return ok;
#else
    (void)folder;
    sync();
    return true;
#endif
}

bool renameStaged(const StagedFile& staged) {
    return injectedFailure(FileOp::Rename, staged.name) == 0 &&
           rename(staged.temporary.c_str(), staged.target.c_str()) == 0;
}

}  // namespace

void replaceFile(std::string_view name, std::span<const uint8_t> bytes) {
    StagedFile staged;
    if (int error = stageReplacement(name, bytes, true, staged); error != 0) {
        runtimeError(error, name);
    }
    if (!renameStaged(staged)) {
        unlink(staged.temporary.c_str());
        runtimeError(rteDiskWrite, name);
    }
    if (!syncFolder(staged.folder, name)) {
        runtimeError(rteDiskWrite, name);
    }
}

void replaceFiles(std::span<const FileReplacement> files) {
    std::vector<StagedFile> staged;
    // Stops with a run-time error of that file, the temporary files not yet
    // renamed removed.
    auto fail = [&](int code, const std::string& name, size_t renamed) {
        for (size_t i = renamed; i < staged.size(); ++i) unlink(staged[i].temporary.c_str());
        runtimeError(code, name);
    };
    for (const FileReplacement& file : files) {
        StagedFile next;
        if (int error = stageReplacement(file.name, file.bytes, false, next); error != 0) {
            fail(error, std::string(file.name), 0);
        }
        staged.push_back(std::move(next));
    }
    std::vector<std::string> folders;
    for (const StagedFile& s : staged) {
        if (std::find(folders.begin(), folders.end(), s.folder) == folders.end()) {
            folders.push_back(s.folder);
        }
    }
    // Every new file reaches the disk before any takes an old one's place.
    for (const std::string& folder : folders) {
        if (!syncFileSystem(folder, staged.front().name)) {
            fail(rteDiskWrite, staged.front().name, 0);
        }
    }
    for (size_t i = 0; i < staged.size(); ++i) {
        if (!renameStaged(staged[i])) {
            fail(rteDiskWrite, staged[i].name, i);
        }
    }
    for (const std::string& folder : folders) {
        if (!syncFolder(folder, staged.front().name)) {
            runtimeError(rteDiskWrite, staged.front().name);
        }
    }
}

void requireReplaceable(std::string_view name) {
    if (isDeviceName(name)) runtimeError(rteAccessDenied, name);
    const std::string target = replacementTarget(pathOf(name));
    const std::string folder = folderOf(target);
    struct stat folderStat;
    if (stat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) {
        runtimeError(rtePathNotFound, name);
    }
    struct stat old;
    if (stat(target.c_str(), &old) == 0 && (!S_ISREG(old.st_mode) || isReadOnly(target, old))) {
        runtimeError(rteAccessDenied, name);
    }
    // The folder must take the temporary file a save writes first.
    std::string temporary = temporaryPattern(folder, target);
    const int fd = createTemporary(temporary, name);
    if (fd < 0) runtimeError(rteDiskWrite, name);
    ::close(fd);
    unlink(temporary.c_str());
}

void removeInterruptedSaves() {
    DIR* folder = opendir(".");
    if (folder == nullptr) return;
    while (const dirent* entry = readdir(folder)) {
        struct stat st;
        if (isInterruptedSave(entry->d_name) && lstat(entry->d_name, &st) == 0 &&
            S_ISREG(st.st_mode)) {
            unlink(entry->d_name);
        }
    }
    closedir(folder);
}

std::string_view fileOpName(FileOp op) {
    switch (op) {
        case FileOp::Open:
            return "open";
        case FileOp::Read:
            return "read";
        case FileOp::Close:
            return "close";
        case FileOp::Create:
            return "create";
        case FileOp::Write:
            return "write";
        case FileOp::Sync:
            return "sync";
        case FileOp::Rename:
            return "rename";
        case FileOp::SyncFolder:
            return "sync-folder";
        case FileOp::Erase:
            return "erase";
    }
    return "?";
}

void setFileOpHook(FileOpHook hook) { fileOpHook = hook; }

bool fileExists(std::string_view name) {
    struct stat st;
    return !isDeviceName(name) && stat(pathOf(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// As DOS erases no read-only file, a file without write permission stays, even
// where the folder would allow removing it.
bool eraseFile(std::string_view name) {
    if (isDeviceName(name)) return false;
    const std::string path = pathOf(name);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || isReadOnly(path, st)) return false;
    if (injectedFailure(FileOp::Erase, name) == 0 && unlink(path.c_str()) == 0) return true;
    // Not there, or not ours to erase: the caller's notice. Anything else is the disk's fault.
    if (errno == ENOENT || errno == EACCES || errno == EPERM || errno == EROFS) return false;
    runtimeError(rteDiskWrite, name);
}

bool isDeviceName(std::string_view name) {
    std::string_view base = baseName(name);
    base = base.substr(0, base.find('.'));
    if (base.size() != 3) {
        return false;
    }
    std::string lower;
    for (char c : base) {
        lower += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return lower == "con" || lower == "prn";
}

bool PrinterDevice::open(std::string_view jobTitle) {
    if (open_) {
        close();
    }
    open_ = host().printerOpen(jobTitle);
    return open_;
}

bool PrinterDevice::write(std::string_view bytes) {
    if (!open_) {
        return false;
    }
    return host().printerWrite(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

bool PrinterDevice::writeLine(std::string_view text) {
    std::string line(text);
    line += "\r\n";
    return write(line);
}

bool PrinterDevice::close() {
    if (!open_) {
        return true;
    }
    open_ = false;
    return host().printerClose();
}

#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "platform/atomicfile.h"
#include "platform/dos.h"

namespace {

std::string pathOf(std::string_view name) { return std::string(name); }

// Read-only as a DOS file is: the mode gives the owner no write permission, or
// the file may not be written at all. The mode is checked as well because
// root's access() ignores it.
bool isReadOnly(const std::string& path, const struct stat& st) {
    return (st.st_mode & S_IWUSR) == 0 || access(path.c_str(), W_OK) != 0;
}

// The run-time error a save of the named file stops with before it writes
// anything, as DOS refused it: a device, a missing folder (3), a read-only file
// or something other than a file under the name (5); 0 when it may go on.
int refusedReplacement(std::string_view name) {
    if (isDeviceName(name)) return rteAccessDenied;
    const std::string target = replacementTarget(pathOf(name));
    struct stat folderStat;
    if (stat(folderOfPath(target).c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) {
        return rtePathNotFound;
    }
    struct stat old;
    if (stat(target.c_str(), &old) == 0 && (!S_ISREG(old.st_mode) || isReadOnly(target, old))) {
        return rteAccessDenied;
    }
    return 0;
}

// The organiser's own files are dated by its clock: box.dat's year is part of
// its meaning.
constexpr ReplaceOptions OrganiserFile = {.datedByHostClock = true};

// The fault of a failed call, errno its reason.
FileFault faultOf(int code, std::string_view name) { return {code, errno, std::string(name)}; }

}  // namespace

void raiseFileFault(const FileFault& fault) {
    errno = fault.reason;
    runtimeError(fault.code, fault.file);
}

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
    fault_ = {};
    if (isDeviceName(name)) {
        openError_ = EACCES;
        return false;
    }
    if (injectedFileFault(FileOp::Open, name) != 0) {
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
    // Reads of a regular file never wait whatever the flag says; only a file
    // opened for writing gets it cleared (its writes must not stop short).
    if ((flags & O_ACCMODE) != O_RDONLY) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    size_ = st.st_size;
    offset_ = 0;
    lastWrite_ = st.st_mtime;
    atEnd_ = false;
    return true;
}

bool DosFile::missing() const { return openError_ == ENOENT || openError_ == ENOTDIR; }

bool DosFile::refused() const {
    return openError_ == EACCES || openError_ == EPERM || openError_ == EISDIR;
}

FileFault DosFile::openFault() const {
    const int code = refused() ? rteAccessDenied : missing() ? rteFileNotFound : rteDiskRead;
    return {code, openError_, name_};
}

bool DosFile::failed(int code) {
    if (!fault_) fault_ = faultOf(code, name_);
    return false;
}

bool DosFile::openRead(std::string_view name) { return open(name, O_RDONLY); }

bool DosFile::openReadWrite(std::string_view name) { return open(name, O_RDWR); }

bool DosFile::readExact(void* buffer, size_t n) {
    if (readSome(buffer, n) == n) return true;
    if (fault_) return false;
    errno = 0;  // no failing call: the file is shorter than its records
    return failed(rteDiskRead);
}

size_t DosFile::readSome(void* buffer, size_t n) {
    if (fault_) return 0;
    if (fd_ < 0) {
        failed(rteFileNotOpen);
        return 0;
    }
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < n) {
        ssize_t got =
            injectedFileFault(FileOp::Read, name_) != 0 ? -1 : ::read(fd_, bytes + done, n - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            failed(rteDiskRead);
            return 0;
        }
        if (got == 0) {
            atEnd_ = true;
            break;
        }
        done += size_t(got);
        offset_ += got;
        // A regular file gives less than asked only at its end: once what it
        // held when opened is read, a short read needs no empty one after it.
        if (done < n && offset_ >= size_) {
            atEnd_ = true;
            break;
        }
    }
    return done;
}

int DosFile::lastWriteYear() {
    if (fault_) return 0;
    struct stat st;
    if (fd_ < 0) return failed(rteFileNotOpen);
    if (fstat(fd_, &st) != 0) return failed(rteDiskRead);
    std::tm local = {};
    time_t written = st.st_mtime;
    if (localtime_r(&written, &local) == nullptr) return failed(rteDiskRead);
    return local.tm_year + 1900;
}

bool DosFile::close() {
    if (fd_ < 0) return failed(rteFileNotOpen);
    int fd = fd_;
    fd_ = -1;
    const bool injected = injectedFileFault(FileOp::Close, name_) != 0;
    if ((::close(fd) != 0 && errno != EINTR) || injected) return failed(rteDiskRead);
    return !fault_;
}

namespace {

// A failed write is run-time error 101, with the system's reason.
FileFault writeFault(const WriteResult& r) { return {rteDiskWrite, r.error, r.path}; }

// A save the folder refuses before anything is written (refusedReplacement).
FileFault refusal(int code, std::string_view name) { return {code, errno, std::string(name)}; }

}  // namespace

FileFault replaceFile(std::string_view name, std::span<const uint8_t> bytes) {
    if (const int refused = refusedReplacement(name); refused != 0) return refusal(refused, name);
    if (const WriteResult r = replaceAtomically(name, bytes, OrganiserFile); !r.ok())
        return writeFault(r);
    return {};
}

FileFault replaceFiles(std::span<const FileReplacement> files) {
    for (const FileReplacement& file : files)
        if (FileFault f = FilesReplacement::check(file.name)) return f;
    FilesReplacement replacement;
    for (const FileReplacement& file : files)
        if (FileFault f = replacement.add(file)) return f;
    return replacement.commit();
}

FilesReplacement::FilesReplacement() : batch_(std::make_unique<FileBatch>(OrganiserFile)) {}
FilesReplacement::FilesReplacement(FilesReplacement&&) noexcept = default;
FilesReplacement& FilesReplacement::operator=(FilesReplacement&&) noexcept = default;
FilesReplacement::~FilesReplacement() = default;

FileFault FilesReplacement::check(std::string_view name) {
    if (const int refused = refusedReplacement(name); refused != 0) return refusal(refused, name);
    return {};
}

FileFault FilesReplacement::add(const FileReplacement& file) {
    if (const WriteResult r = batch_->add(file.name, file.bytes); !r.ok()) return writeFault(r);
    return {};
}

FileFault FilesReplacement::commit() {
    if (const WriteResult r = batch_->commit(); !r.ok()) return writeFault(r);
    return {};
}

FileFault checkReplaceable(std::string_view name) {
    if (const int refused = refusedReplacement(name); refused != 0) return refusal(refused, name);
    // The folder must take the temporary file a save writes first.
    if (tryTemporaryBeside(name, OrganiserFile) != 0) return faultOf(rteDiskWrite, name);
    return {};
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

namespace {

FileOpHook fileOpHook = nullptr;  // a test's watch on the file operations; none in use

}  // namespace

void setFileOpHook(FileOpHook hook) { fileOpHook = hook; }

int injectedFileFault(FileOp op, std::string_view name) {
    if (fileOpHook == nullptr) return 0;
    const int err = fileOpHook(op, name);
    if (err != 0) errno = err;
    return err;
}

bool fileExists(std::string_view name) {
    struct stat st;
    return !isDeviceName(name) && stat(pathOf(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// As DOS erases no read-only file, a file without write permission stays, even
// where the folder would allow removing it.
bool eraseFile(std::string_view name, FileFault& fault) {
    if (isDeviceName(name)) return false;
    const std::string path = pathOf(name);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || isReadOnly(path, st)) return false;
    if (injectedFileFault(FileOp::Erase, name) == 0 && unlink(path.c_str()) == 0) return true;
    // Not there, or not ours to erase: the caller's notice. Anything else is the disk's fault.
    if (errno == ENOENT || errno == EACCES || errno == EPERM || errno == EROFS) return false;
    fault = faultOf(rteDiskWrite, name);
    return false;
}

bool isDeviceName(std::string_view name) {
    std::string_view base = fileNamePart(name);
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

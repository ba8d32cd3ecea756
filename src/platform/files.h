#pragma once
// Files and devices of the current directory. A file is opened and closed
// within one operation. The names "con" and "prn" are devices and never touch a
// file of that name. A failure the organiser does not expect is a FileFault,
// the run-time error (dos.h) it would stop with, handed back to the caller:
// the organiser's screens stop on it (raiseFileFault), a command reports it.
// The ordinary failures (a missing file) are results the caller tests.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/fileops.h"

// A run-time error of a file operation, not raised: the number the organiser
// would stop with, the system's reason and the name its report gives.
struct [[nodiscard]] FileFault {
    int code = 0;      // 2, 3, 5, 100, 101 or 103 (dos.h); 0 when nothing failed
    int reason = 0;    // errno of the failing call; 0 when none failed (a file too short)
    std::string file;  // the name as the operation was given it
    explicit operator bool() const { return code != 0; }
};
// Stops the program with the fault's run-time error, errno its reason (runtimeError).
[[noreturn]] void raiseFileFault(const FileFault& fault);
// The organiser's way with a fault: it stops on it.
inline void stopOnFault(const FileFault& fault) {
    if (fault) raiseFileFault(fault);
}

// One open file of the current directory.
class DosFile {
public:
    DosFile() = default;
    DosFile(const DosFile&) = delete;
    DosFile& operator=(const DosFile&) = delete;
    ~DosFile();  // closes without a check; call close() where failure matters

    // Opens an existing file for reading; false when it cannot (no file, no access,
    // a device name).
    bool openRead(std::string_view name);
    // Opens an existing file asking for read and write access (nothing is
    // written through it); false when it cannot, a read-only file included.
    bool openReadWrite(std::string_view name);
    bool isOpen() const { return fd_ >= 0; }
    // After a failed open: the file is not there (no such file or folder).
    bool missing() const;
    // After a failed open: access to the file was refused (a read-only file
    // opened for writing, no permission, a folder or device under the name).
    bool refused() const;
    // After a failed open: the run-time error for it, 5 for a refused access, 2
    // for a missing file and 100 for any other failure (an I/O error).
    FileFault openFault() const;
    // The same, raised: the organiser stops on it.
    [[noreturn]] void failOpen() const { raiseFileFault(openFault()); }

    // The first failure of a read, lastWriteYear or close (fault() then tells
    // it): once there is one, reads give nothing and touch no file.
    const FileFault& fault() const { return fault_; }
    // Reads exactly n bytes; false for a short file or a read error (100).
    bool readExact(void* buffer, size_t n);
    // Reads up to n bytes and returns how many; a read error (100) gives 0.
    // A read that gives less than asked once the size the file had when it was
    // opened has been read is its end: no read more to be told so.
    size_t readSome(void* buffer, size_t n);
    // True once a read has come to the end of the file (the size it had when
    // opened, read whole, and a short read there): more reads give nothing.
    bool atEnd() const { return atEnd_; }
    // The file's last-write time as the open found it.
    std::int64_t lastWrite() const { return lastWrite_; }
    // The year of the file's last-write date (local time); 0 with a fault.
    int lastWriteYear();
    // Closes the file; false with a fault (100; 103 when it was not open).
    bool close();

    const std::string& name() const { return name_; }

private:
    bool open(std::string_view name, int flags);
    // Keeps the first fault, errno its reason; returns false.
    bool failed(int code);
    int fd_ = -1;
    int openError_ = 0;           // errno of the last failed open; 0 after a success
    std::int64_t size_ = 0;       // the size when opened
    std::int64_t offset_ = 0;     // bytes read so far
    std::int64_t lastWrite_ = 0;  // seconds since 1970, when opened
    bool atEnd_ = false;
    std::string name_;
    FileFault fault_;  // the first failure since the open
};

// Replaces the named file with these bytes atomically (atomicfile.h): a
// temporary file in the same folder, flushed to the disk, renamed over the old one. An existing
// file that may not be written is left alone and is run-time error 5; any other failure is run-time
// error 101 (3 when the folder is missing), and the old file stays whole. The new file is dated by
// the host's clock, the program's system date. Returns the fault, none when it was replaced.
FileFault replaceFile(std::string_view name, std::span<const uint8_t> bytes);

struct FileReplacement {
    std::string_view name;
    std::span<const uint8_t> bytes;
};
// Replaces each file as replaceFile does, many at a time for the cost of a few:
// every new file is written and the file system flushed once before the first
// rename, so each file is still either its old or its new self. Failures as
// for replaceFile; files renamed before a failure keep their new bytes.
FileFault replaceFiles(std::span<const FileReplacement> files);

class FileBatch;
// replaceFiles a file at a time, for a caller that must not hold its thread
// for all of them: each name checked first (check), then each file added
// (written beside its old self), then commit renames them all, as replaceFiles
// does. Failures as for replaceFiles; the files added and not yet renamed are
// removed when it goes.
class FilesReplacement {
public:
    FilesReplacement();
    FilesReplacement(FilesReplacement&&) noexcept;
    FilesReplacement& operator=(FilesReplacement&&) noexcept;
    ~FilesReplacement();
    // replaceFile's fault when the file may not be replaced.
    static FileFault check(std::string_view name);
    FileFault add(const FileReplacement& file);
    FileFault commit();

private:
    std::unique_ptr<FileBatch> batch_;
};

// Checks that replaceFile could replace the named file now, creating and
// removing a temporary file beside it; the fault replaceFile would give. A
// command calls it before the user types what it will save.
FileFault checkReplaceable(std::string_view name);
bool fileExists(std::string_view name);
// Erases the file; false when it cannot (no such file, not a file, read-only, no
// permission). Any other failure (an I/O error) is run-time error 101, in fault.
bool eraseFile(std::string_view name, FileFault& fault);

// True for the device names "con" and "prn" (any case, with or without an extension).
bool isDeviceName(std::string_view name);

// The printer device "prn": one print job from open to close. Each call returns
// false when the printer fails (off-line, no print system, a write error).
class PrinterDevice {
public:
    bool open(std::string_view jobTitle);
    bool write(std::string_view bytes);
    // Writes the text followed by CR LF.
    bool writeLine(std::string_view text);
    bool close();
    bool isOpen() const { return open_; }

private:
    bool open_ = false;
};

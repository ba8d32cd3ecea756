#pragma once
// The one way every program of the organiser replaces a file: a temporary file
// in the same folder, written, flushed to the disk, renamed over the old one,
// the folder synced. A reader, or a program killed half way, sees the whole old
// file or the whole new one, never a part of either. Each step asks the fault
// hook first (fileops.h), under the name the caller gave.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The outcome of a write: done, or the errno value and the file or folder it
// failed on.
struct WriteResult {
    int error = 0;     // 0 when done
    std::string path;  // the file, as the caller named it
    bool ok() const { return error == 0; }
};

struct ReplaceOptions {
    // The new file's mode. None: an existing file's mode and owner are kept, and
    // a new file gets 0644 less the umask.
    std::optional<mode_t> mode;
    // The temporary file is this prefix and six letters or digits, beside the
    // file; empty: "." and the file's name and ".", so ".box.dat.XXXXXX".
    std::string_view temporaryPrefix;
    // The new file is dated by the host's clock (host.h), as the organiser's
    // own files are; otherwise by the file system.
    bool datedByHostClock = false;
    // The new file takes the name only when no file has it yet: an existing
    // file is never replaced, and the write fails with EEXIST.
    bool onlyNew = false;
    // The new file's last access and write, as a restored file keeps its own.
    std::optional<time_t> modified;
    // A symbolic link at the path is followed (the file it names is replaced);
    // false: the link itself is replaced by the file, and what it named is
    // never touched (a folder other programs also write, such as a vdir).
    bool followLinks = true;
    // A test's output, such as the replay host's snapshots, and none of the
    // program's files: replaced whole as every file is, but neither flushed to
    // the disk nor one of the operations the fault hook is asked about, so that
    // the fault tests see the program's own files alone. For replaceAtomically
    // and StreamedReplacement.
    bool testOutput = false;
};

// Replaces (or makes) the file with the bytes. On any failure the old file
// stays whole and the temporary file is removed. A symbolic link is followed
// (unless followLinks is false): the file it names is replaced and the link
// stays.
WriteResult replaceAtomically(std::string_view path, std::span<const uint8_t> bytes,
                              const ReplaceOptions& options = {});
inline WriteResult replaceAtomically(std::string_view path, std::string_view text,
                                     const ReplaceOptions& options = {}) {
    return replaceAtomically(
        path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), options);
}

// A written file not yet renamed over its target.
struct StagedFile {
    std::string name;       // as the caller named it
    std::string temporary;  // the new bytes, in the target's folder
    std::string target;     // the file to be replaced, links followed
    std::string folder;     // the target's folder
    bool onlyNew = false;   // ReplaceOptions::onlyNew
    bool watched = true;    // the fault hook is asked (not ReplaceOptions::testOutput)
};

// A file replaced as replaceAtomically does, its bytes given in pieces as they
// are made (an archive library's output, say), so that the whole file is never
// held in memory: begin() creates the temporary file beside it, write() adds
// to it, commit() flushes it, renames it over the file and syncs the folder.
// The old file is untouched until commit() renames; a failure, discard() or
// the destructor removes the temporary file. After a failure every later call
// returns that failure again.
class StreamedReplacement {
public:
    explicit StreamedReplacement(ReplaceOptions options = {}) : options_(options) {}
    StreamedReplacement(const StreamedReplacement&) = delete;
    StreamedReplacement& operator=(const StreamedReplacement&) = delete;
    ~StreamedReplacement() { discard(); }

    WriteResult begin(std::string_view path);
    // All the bytes, or the failure; the fault hook is asked once a call.
    WriteResult write(std::span<const uint8_t> bytes);
    WriteResult write(std::string_view text) {
        return write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
    WriteResult commit();
    // Removes the temporary file, if it is there and not yet renamed.
    void discard();
    // The temporary file while it is written: for fstat (a library that must
    // not archive its own output), never for writing, which the hook would
    // not see. -1 before begin() and after commit() or a failure.
    int fd() const { return fd_; }

private:
    friend class FileBatch;
    // Dates, flushes when flush is set, and closes the temporary file; on
    // failure removes it.
    WriteResult finish(bool flush);
    WriteResult fail(int error);

    ReplaceOptions options_;
    StagedFile staged_;  // temporary empty: none on the disk
    int fd_ = -1;
    int error_ = 0;  // the first failure
};

// Many files replaced as one, each still atomically, for the cost of a few
// syncs: add() writes each to its temporary file, commit() flushes them all (a
// few one by one, many by one sync of each file system), renames each over its
// file and syncs each folder once. Files renamed before a failure keep their
// new bytes; temporary files not renamed are removed, also by the destructor.
class FileBatch {
public:
    explicit FileBatch(ReplaceOptions options = {}) : options_(options) {}
    FileBatch(const FileBatch&) = delete;
    FileBatch& operator=(const FileBatch&) = delete;
    ~FileBatch() { discard(); }

    WriteResult add(std::string_view path, std::span<const uint8_t> bytes);
    WriteResult add(std::string_view path, std::string_view text) {
        return add(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
    // A file written in pieces, with its own options, taken into the batch.
    WriteResult add(StreamedReplacement&& file);
    WriteResult commit();
    // Removes the temporary files not yet renamed.
    void discard();

private:
    ReplaceOptions options_;
    std::vector<StagedFile> staged_;
};

// Makes the removals and renames in the folder of the file durable (the file
// named for the fault hook).
WriteResult syncFolderOf(std::string_view path);

// Checks that the folder of the file takes a temporary file now, creating and
// removing one; the errno value when it does not, else 0.
int tryTemporaryBeside(std::string_view path, const ReplaceOptions& options = {});

// The file-name part of a path; the folder part ("." for a bare name).
std::string_view fileNamePart(std::string_view path);
std::string folderOfPath(const std::string& path);
// The file a replacement of the path writes: a symbolic link is followed.
std::string replacementTarget(std::string_view path);

// The whole of a file's bytes as they are now; none when it cannot be opened
// or read (errno says why). Read with the system's calls, not a stream, which
// would bring the C++ locales into every program, the web page's too.
std::optional<std::string> readFileBytes(const std::string& path);

// Removes from the folder the temporary files of replacements that were cut
// short: "." and a name that isOwnName accepts, then "." and six letters or
// digits; regular files only, nothing else is touched.
void removeInterruptedReplacements(const std::string& folder, bool (*isOwnName)(std::string_view));

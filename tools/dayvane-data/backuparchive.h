#pragma once
// The backup archives: a gzip-compressed tar (libarchive) whose first entry,
// dayvane-backup.txt, says it is ours and what it holds, followed by the data
// folder's files and folders under data/. Only regular files and folders are
// kept (a link could lead a restore outside the folder), and not the list of
// reminders sent (.dayvane-remind/), which a restore leaves as it is.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The first entry of every backup.
struct BackupManifest {
    std::string folder;       // the data folder it was made of, absolute
    std::string created;      // local time, "2026-12-21 04:55:12"
    int64_t made = 0;         // the same in nanoseconds since 1970, to order them
    int notes = 0;            // note files
    int cards = -1;           // cards in puhnum.dat; -1 when it could not be read
    std::string fingerprint;  // the folder's names, sizes and times, hashed
};

// The fingerprint of a folder as it is now: two equal ones hold the same files
// as far as names, sizes and last writes tell.
std::string folderFingerprint(const std::string& folder);

// Writes the archive of the folder to `path` (through a temporary file beside
// it, then a rename, so a stopped backup leaves no half archive under its
// name); false, with the reason, when it cannot, errno EEXIST when another
// backup took the name meanwhile. A file that is gone by the time it is read,
// or that cannot be opened, is left out: leftOut names each, with the reason.
bool writeBackup(const std::string& folder, const BackupManifest& manifest, const std::string& path,
                 std::vector<std::string>& leftOut, std::string& why);

// Reads only the manifest; none when the file is no backup of ours.
std::optional<BackupManifest> readManifest(const std::string& path);

enum class ExtractResult { Done, NotOurs, Damaged, CannotWrite };

// Reads the whole archive and puts its data/ tree into `target` (a folder that
// must not exist yet, made mode 0700), its files through the atomic writer,
// all on the disk with their folders before it returns Done. Anything but a
// whole archive of ours (a damaged one, a foreign one, an entry outside data/,
// a link) is refused; the caller then removes what was written.
ExtractResult extractBackup(const std::string& path, const std::string& target, std::string& why);

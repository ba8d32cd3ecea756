#pragma once
// The backup archives: a gzip-compressed tar (libarchive) whose first entry,
// dayvane-backup.txt, says it is ours and what it holds, followed by the data
// folder's files and folders under data/. Only regular files and folders are
// kept (a link could lead a restore outside the folder), and not the list of
// reminders sent (.dayvane-remind/), which a restore leaves as it is.
//
// The manifest lists every entry after it, each file with its size and
// SHA-256, so that a restore takes exactly what a backup wrote: a tar of
// another program, one with entries added, left out or changed, and one that
// unpacks to more than it says are refused before the data folder changes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One entry after the manifest, as the manifest lists it.
struct ManifestEntry {
    std::string name;     // its path in the archive, "data/..."
    bool folder = false;  // a folder; otherwise a regular file
    int64_t size = 0;     // a file's bytes
    std::string digest;   // a file's SHA-256, 64 lowercase hex digits
};

// The first entry of every backup.
struct BackupManifest {
    // 2 lists the entries; 1 is an archive of older versions, which did not,
    // and which a restore does not take.
    int version = 2;
    std::string folder;                  // the data folder it was made of, absolute
    std::string created;                 // local time, "2026-12-21 04:55:12"
    int64_t made = 0;                    // the same in nanoseconds since 1970, to order them
    int notes = 0;                       // note files
    int cards = -1;                      // cards in puhnum.dat; -1 when it could not be read
    std::string fingerprint;             // the folder's names, sizes and times, hashed
    std::vector<ManifestEntry> entries;  // version 2: every entry after the manifest, in order
};

// Loads libarchive and nettle, which the archives and their digests are made
// with, at the first call; false, with the reason, when they cannot be. The
// functions below that read or write an archive fail without them, so a
// command says why before it starts.
bool loadBackupLibraries(std::string& why);

// The fingerprint of a folder as it is now: two equal ones hold the same files
// as far as names, sizes and last writes tell.
std::string folderFingerprint(const std::string& folder);

// Writes the archive of the folder to `path` (through a temporary file beside
// it, then a rename, so a stopped backup leaves no half archive under its
// name), the manifest's entries made from what it holds; false, with the
// reason, when it cannot, errno EEXIST when another backup took the name
// meanwhile. A file that is gone by the time it is read, or that cannot be
// opened, is left out of the archive and its manifest: leftOut names each,
// with the reason.
bool writeBackup(const std::string& folder, const BackupManifest& manifest, const std::string& path,
                 std::vector<std::string>& leftOut, std::string& why);

// Reads only the manifest; none when the file is no backup of ours.
std::optional<BackupManifest> readManifest(const std::string& path);

enum class ExtractResult { Done, NotOurs, Damaged, CannotWrite };

// Whether a restore takes the archive its manifest describes; false, with the
// reason, when not.
using ManifestCheck = std::function<bool(const BackupManifest& manifest, std::string& why)>;

// Reads the whole archive and puts its data/ tree into `target` (a folder that
// must not exist yet, made mode 0700), its files through the atomic writer,
// all on the disk with their folders before it returns Done. Anything but a
// whole archive of ours is refused: a damaged one, a foreign one, one of an
// older version, an entry its manifest does not list (outside data/, a link,
// one more), one it lists that is not there, a file of another size or digest
// (refused as soon as it passes its size), and one the check refuses (before
// anything is written). The caller then removes what was written.
ExtractResult extractBackup(const std::string& path, const std::string& target, std::string& why,
                            const ManifestCheck& check = {});

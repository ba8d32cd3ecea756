#pragma once
// A vdir: one folder a collection, one item a file (UID.ics, UID.vcf), the
// layout vdirsyncer, khal and khard share. Every write replaces an item
// atomically, so a reader (or a sync killed half way) sees the old item or the
// new one, never a part of either.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/atomicfile.h"

// The outcome of a file operation: ok, or the reason it failed.
struct FileResult {
    bool ok = true;
    std::string error;  // "PATH: what the system said", empty when ok
};

// A name in a vdir that is named like an item but cannot be one this round
// (a folder, a link out of the vdir, a name with a line end, a file gone
// while the sync ran, one that cannot be read): left alone, and reported.
struct VdirOddity {
    std::string name;
    std::string why;  // "a folder", "a symbolic link out of the vdir", "Permission denied"
};

// The item files of a vdir: regular files ending in the extension, and
// symbolic links to such files of the vdir itself, in name order. Hidden
// files (our temporary files among them) are not items; other names that end
// in the extension go into odd, when given.
FileResult listVdir(const std::string& folder, std::string_view extension,
                    std::vector<std::string>& names, std::vector<VdirOddity>* odd = nullptr);
// The same, each with a signature of its size, times and inode: a file whose
// signature is the same as at the last sync has not been written since (every
// writer of a vdir replaces an item with a new file), so it need not be read.
struct VdirEntry {
    std::string name;
    uint64_t signature = 0;
    bool link = false;  // a symbolic link: read, never written or removed through
};
FileResult listVdir(const std::string& folder, std::string_view extension,
                    std::vector<VdirEntry>& entries, std::vector<VdirOddity>* odd = nullptr);
// True when folder/name is a symbolic link.
bool isSymbolicLink(const std::string& folder, const std::string& name);
// A failure when the vdir's path cannot lead to a folder (a loop of symbolic
// links, a part that is a file): the sync stops with it, naming the path.
FileResult checkVdirPath(const std::string& folder);
// The path with its symbolic links, "." and ".." resolved, as a collection is
// known from one run to the next however it was named; as given when it cannot
// be resolved (a folder not there yet).
std::string absolutePath(const std::string& path);
// The name as a report shows it: a control character as \xHH.
std::string shownName(std::string_view name);
// The signatures of the item files, by name.
FileResult signaturesOf(const std::string& folder, std::string_view extension,
                        std::map<std::string, uint64_t>& signatures);
// Reads a whole regular file (a link is followed; anything else, such as a
// pipe, is refused rather than waited on).
FileResult readWholeFile(const std::string& path, std::string& text);
// Replaces (or makes) folder/name with the text: a hidden temporary file in the
// same folder, flushed, renamed over the old one, the folder synced. On any
// failure the old file stays whole and the temporary file is removed.
FileResult replaceFileAtomically(const std::string& folder, const std::string& name,
                                 std::string_view text);
// Many items of one folder written as one (a FileBatch): add() writes each to a
// hidden temporary file, commit() flushes them all to the disk, renames each
// over its item and syncs the folder once. Each item
// is replaced atomically, as with replaceFileAtomically, at the cost of two
// syncs for the batch instead of two for every item. Temporary files of a batch
// that is not committed are removed.
class ItemBatch {
public:
    explicit ItemBatch(std::string folder);

    FileResult add(const std::string& name, std::string_view text);
    FileResult commit();

private:
    std::string folder_;
    FileBatch batch_;  // written, not yet renamed
};

// Writes the items (name to text) as one batch and removes the files named,
// then gives the signatures the written files have now, as the next run will
// see them.
FileResult writeItems(const std::string& folder, std::string_view extension,
                      const std::map<std::string, std::string>& items,
                      const std::vector<std::string>& removals,
                      std::map<std::string, uint64_t>& signatures);

// Removes the temporary files that a run stopped by force left in the folder.
void removeStaleTemporaries(const std::string& folder);
// The same in the data folder's sync state and kept conflicts: a caller that
// holds the data folder's lock (so no other run is writing there).
void removeSyncLeftovers(const std::string& dataFolder);

// Removes each folder/name, then syncs the folder once; a file already gone is
// no failure.
FileResult removeFiles(const std::string& folder, const std::vector<std::string>& names);
// Makes the folder and the folders above it (mode 0700) when they are not there.
FileResult makeFolder(const std::string& folder);
bool folderExists(const std::string& folder);

// A file name a vdir item may have: not empty, not hidden, no slash, and no
// byte that the sync state or a report could not hold (tab, line ends).
bool usableItemName(std::string_view name);

// FNV-1a, 64 bits: tells one version of an item from another.
uint64_t contentHash(std::string_view text);

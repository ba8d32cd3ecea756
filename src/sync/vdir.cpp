/*
 * Lists, reads, writes and removes item files in a vdir folder, and reports failures as a path
 * plus the system's error text. Listing sorts directory entries into items and oddities and gives
 * each item a signature taken from its file facts, so later runs can spot changes without reading
 * contents. Writes go through temporaries that replace the target, and writeItems chains them in a
 * fixed order: new files, then removals, then a fresh listing. Temporaries left by an interrupted
 * write are recognised by their name alone. Errors travel through errno, so it has to be turned
 * into a result before another call can overwrite it.
 */
#include "sync/vdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/atomicfile.h"
#include "platform/fileops.h"
#include "platform/fnv1a.h"
#include "sync/syncengine.h"

namespace {

constexpr std::string_view TemporaryPrefix = ".dayvane-";  // then six characters of mkostemp

// Reads errno at the moment of the call, so callers that find a fault themselves set errno first.
FileResult failure(const std::string& path) { return {false, path + ": " + std::strerror(errno)}; }

bool endsWith(std::string_view text, std::string_view tail) {
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than its tail.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Items are the user's own: only they may read them.
// A link in the vdir is never written through: were one written, the link
// itself would be replaced, never the file it names.
constexpr ReplaceOptions ItemFile = {
    .mode = 0600, .temporaryPrefix = TemporaryPrefix, .followLinks = false};

// Puts the stored error back into errno so that the other overload can word it.
FileResult failure(const WriteResult& r) {
    errno = r.error;
    return failure(r.path);
}

std::string pathIn(const std::string& folder, std::string_view name) {
    std::string path = folder;
    path += '/';
    path += name;
    return path;
}

}  // namespace

namespace {

// A name no program shows as it is: a terminal or a report would take its
// control characters for commands.
bool hasControlCharacter(std::string_view name) {
    return std::any_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass as below
        // 0x20; the cast makes it 195.
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

// Built from size, inode and both times, never from the contents, so a rewrite of equal length
// still shows through its times. All the facts are widened to 64 bits, which leaves no padding
// bytes to disturb the hash.
uint64_t signatureOf(const struct stat& info) {
    const uint64_t facts[] = {
        static_cast<uint64_t>(info.st_size),        static_cast<uint64_t>(info.st_ino),
        static_cast<uint64_t>(info.st_mtim.tv_sec), static_cast<uint64_t>(info.st_mtim.tv_nsec),
        static_cast<uint64_t>(info.st_ctim.tv_sec), static_cast<uint64_t>(info.st_ctim.tv_nsec)};
    return contentHash(std::string_view(reinterpret_cast<const char*>(facts), sizeof facts));
}

// Empty on failure, with errno left by realpath for linkFault to report.
std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// Why a link of the vdir is no item: empty when it names a regular file of
// the vdir itself. A link out of the vdir is never read: what it names is no
// other client's item, and might be any file of the user's (or the system's).
std::string linkFault(const std::string& folder, const std::string& name, struct stat& target) {
    const std::string resolved = realPath(pathIn(folder, name));
    if (resolved.empty())
        return "a symbolic link to nothing (" + std::string(std::strerror(errno)) + ")";
    // Both paths are resolved before comparing, since the folder itself may be reached through a
    // link. With root /v/cal, /v/cal/a.ics passes, /v/cal2/a.ics fails on the added slash, and
    // /v/cal/sub/a.ics fails on the second search because it lies deeper than the folder.
    const std::string root = realPath(folder);
    if (root.empty() || !resolved.starts_with(root + "/") ||
        resolved.find('/', root.size() + 1) != std::string::npos)
        return "a symbolic link out of the vdir";
    if (::stat(resolved.c_str(), &target) != 0 || !S_ISREG(target.st_mode))
        return "a symbolic link to no file";
    return "";
}

}  // namespace

FileResult listVdir(const std::string& folder, std::string_view extension,
                    std::vector<VdirEntry>& entries, std::vector<VdirOddity>* odd) {
    entries.clear();
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return failure(folder);
    const auto oddity = [&](const std::string& name, std::string why) {
        if (odd != nullptr) odd->push_back({name, std::move(why)});
    };
    // readdir returns null both at the end and on an error; only errno tells them apart, so it
    // must be zero before each call.
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || !endsWith(name, extension)) continue;
        // Empty and dotted names are already gone and a directory entry holds no slash, so what
        // usableItemName still refuses here is a tab or a line break, which fits the reason given.
        if (!usableItemName(name) || hasControlCharacter(name)) {
            oddity(name, "a name with a control character");
            continue;
        }
        struct stat info;
        if (::fstatat(::dirfd(dir.get()), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            oddity(name, "gone while the sync ran");
        } else if (S_ISREG(info.st_mode)) {
            entries.push_back({name, signatureOf(info), false});
        } else if (S_ISLNK(info.st_mode)) {
            struct stat target;
            // Mixing in the link's own inode changes the signature when the link is replaced by
            // another one to the same target.
            if (std::string why = linkFault(folder, name, target); !why.empty())
                oddity(name, why);
            else
                entries.push_back({name, signatureOf(target) ^ info.st_ino, true});
        } else {
            oddity(name, S_ISDIR(info.st_mode) ? "a folder" : "not a file");
        }
        errno = 0;
    }
    if (errno != 0) return failure(folder);
    // readdir promises no order; sorting by name makes runs over the same folder give the same
    // sequence.
    std::sort(entries.begin(), entries.end(),
              [](const VdirEntry& a, const VdirEntry& b) { return a.name < b.name; });
    if (odd != nullptr)
        std::sort(odd->begin(), odd->end(),
                  [](const VdirOddity& a, const VdirOddity& b) { return a.name < b.name; });
    return {};
}

bool isSymbolicLink(const std::string& folder, const std::string& name) {
    struct stat info;
    return ::lstat(pathIn(folder, name).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Falls back to the path as given when it can't be resolved, for instance because it does not
// exist yet, so the result may still be relative.
std::string absolutePath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
    return path;
}

FileResult checkVdirPath(const std::string& folder) {
    struct stat info;
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        errno = ENOTDIR;
        return failure(folder);
    }
    if (errno == ENOENT) return {};  // made when needed
    return failure(folder);
}

// Makes a name printable: a tab becomes the four characters \x09, while UTF-8 bytes pass through
// unchanged.
std::string shownName(std::string_view name) {
    std::string out;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// After a failure the map may cover only part of the folder, so the result has to be checked
// before a missing name is taken as a deleted file.
FileResult signaturesOf(const std::string& folder, std::string_view extension,
                        std::map<std::string, uint64_t>& signatures) {
    std::vector<VdirEntry> entries;
    FileResult r = listVdir(folder, extension, entries);
    signatures.clear();
    for (const VdirEntry& e : entries) signatures[e.name] = e.signature;
    return r;
}

FileResult listVdir(const std::string& folder, std::string_view extension,
                    std::vector<std::string>& names, std::vector<VdirOddity>* odd) {
    std::vector<VdirEntry> entries;
    FileResult r = listVdir(folder, extension, entries, odd);
    names.clear();
    for (VdirEntry& e : entries) names.push_back(std::move(e.name));
    return r;
}

FileResult readWholeFile(const std::string& path, std::string& text) {
    text.clear();
    // O_NONBLOCK keeps the open from hanging on a pipe that has no writer; the fstat below then
    // turns such files away. Checking the open descriptor ensures that the file tested is the file
    // read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return failure(path);
    struct stat info;
    const bool stated = ::fstat(fd, &info) == 0;
    if (!stated || !S_ISREG(info.st_mode)) {
        if (stated) errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        // The message is built before close, which may change errno.
        FileResult result = failure(path);
        ::close(fd);
        return result;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            FileResult result = failure(path);
            ::close(fd);
            return result;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return {};
}

FileResult replaceFileAtomically(const std::string& folder, const std::string& name,
                                 std::string_view text) {
    if (WriteResult r = replaceAtomically(pathIn(folder, name), text, ItemFile); !r.ok()) {
        return failure(r);
    }
    return {};
}

ItemBatch::ItemBatch(std::string folder) : folder_(std::move(folder)), batch_(ItemFile) {}

FileResult ItemBatch::add(const std::string& name, std::string_view text) {
    if (WriteResult r = batch_.add(pathIn(folder_, name), text); !r.ok()) return failure(r);
    return {};
}

FileResult ItemBatch::commit() {
    if (WriteResult r = batch_.commit(); !r.ok()) return failure(r);
    return {};
}

// Removals wait until the whole batch is committed, so a failed write leaves the files to be
// removed in place. On success the signatures cover every item listed in the folder, not just
// those written; with no items to write they stay empty, even if files were removed.
FileResult writeItems(const std::string& folder, std::string_view extension,
                      const std::map<std::string, std::string>& items,
                      const std::vector<std::string>& removals,
                      std::map<std::string, uint64_t>& signatures) {
    signatures.clear();
    ItemBatch batch(folder);
    for (const auto& [name, text] : items)
        if (FileResult r = batch.add(name, text); !r.ok) return r;
    if (FileResult r = batch.commit(); !r.ok) return r;
    if (FileResult r = removeFiles(folder, removals); !r.ok) return r;
    if (items.empty()) return {};
    return signaturesOf(folder, extension, signatures);
}

// Matches on prefix and length only (9 + 6 = 15 characters), whatever the age, so it must not run
// while a write to the same folder is under way. Names are collected first so that the folder is
// not altered while being read. Failures are ignored.
void removeStaleTemporaries(const std::string& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name.size() == TemporaryPrefix.size() + 6 && name.starts_with(TemporaryPrefix))
            stale.emplace_back(name);
    }
    for (const std::string& name : stale) ::unlinkat(::dirfd(dir.get()), name.c_str(), 0);
}

void removeSyncLeftovers(const std::string& dataFolder) {
    removeStaleTemporaries(dataFolder + "/" + SyncStateFolder);
    removeStaleTemporaries(dataFolder + "/" + SyncConflictsFolder);
}

FileResult removeFiles(const std::string& folder, const std::vector<std::string>& names) {
    if (names.empty()) return {};
    for (const std::string& name : names) {
        const std::string path = pathIn(folder, name);
        const bool removed =
            injectedFileFault(FileOp::Erase, path) == 0 && ::unlink(path.c_str()) == 0;
        // A file that is already gone counts as removed, which lets an interrupted run be
        // repeated. Another error stops here, with the earlier names already deleted.
        if (!removed && errno != ENOENT) return failure(path);
    }
    // One sync is enough because all the names share this folder; the first only serves to name
    // it.
    if (WriteResult r = syncFolderOf(pathIn(folder, names.front())); !r.ok()) return failure(r);
    return {};
}

// Creates missing parents first: for /a/b/c with only /a present, it calls itself for /a/b, then
// makes c. The slash > 0 test ends the recursion at the root.
FileResult makeFolder(const std::string& folder) {
    const size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !folderExists(folder.substr(0, slash)))
        if (FileResult parent = makeFolder(folder.substr(0, slash)); !parent.ok) return parent;
    // EEXIST is also what mkdir gives when a plain file has the name, hence the folder check that
    // follows.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return failure(folder);
    if (!folderExists(folder)) {
        errno = ENOTDIR;
        return failure(folder);
    }
    return {};
}

bool folderExists(const std::string& folder) {
    struct stat info;
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Refusing a slash and a leading dot keeps a name from reaching outside its folder, as ".." would.
bool usableItemName(std::string_view name) {
    if (name.empty() || name[0] == '.') return false;
    for (const char c : name)
        if (c == '/' || c == '\t' || c == '\n' || c == '\r') return false;
    return true;
}

// SyncedItem keeps these values from one sync to the next, so a different hash function would make
// unchanged items look changed.
uint64_t contentHash(std::string_view text) { return fnv1a(text); }

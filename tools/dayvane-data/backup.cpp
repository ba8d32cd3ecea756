// dayvane-data backup [--keep N], backups and restore ARCHIVE: dated archives
// of the data folder in ${XDG_DATA_HOME:-~/.local/share}/dayvane-backups/, the
// last N of each folder kept. import, sync and marks rebuild make one before
// they write (backupBeforeWriting), so every change they make can be undone.

#include "backup.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string_view>

#include "backuparchive.h"
#include "commands.h"
#include "data/cardfile.h"
#include "data/datafolder.h"
#include "data/folderlock.h"
#include "exchange/folder.h"
#include "exchange/notefiles.h"
#include "exchange/text.h"
#include "flags.h"
#include "platform/atomicfile.h"
#include "platform/fnv1a.h"
#include "status.h"

namespace fs = std::filesystem;

namespace {

constexpr int DefaultKeep = 30;

void complain(const std::string& message) {
    std::fprintf(stderr, "dayvane-data: %s\n", message.c_str());
}

// Beside the organiser's default folder: ${XDG_DATA_HOME:-~/.local/share}/dayvane-backups.
std::string backupFolder() {
    const std::string data = defaultDataFolder();
    return data.empty() ? "" : (fs::path(data).parent_path() / "dayvane-backups").string();
}

std::string localStamp(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

struct Backup {
    std::string path;
    BackupManifest manifest;
};

// The start of the names of a folder's backups: "dayvane-" for the organiser's
// own folder, "dayvane-dir-HASH-" for one named by --dir, so that listing a
// folder's backups opens none of another folder's.
std::string namePrefix(const std::string& folder) {
    if (folder == defaultDataFolder()) return "dayvane-";
    char hash[17];
    std::snprintf(hash, sizeof hash, "%08llx",
                  static_cast<unsigned long long>(fnv1a(folder) & 0xffffffffu));
    return std::string("dayvane-dir-") + hash + "-";
}

// The letters after the time that keep apart the backups of one second: none,
// then "a" ... "z", "za" ... "zz", "zza" ... (one letter more after each "z", so
// that there is no last one). Each sorts after the one before it, in names as
// well: ".tar.gz" follows them, and '.' sorts before every letter.
constexpr const char* SecondLetters = "z*[a-z]?";

bool areSecondLetters(const std::string& letters) {
    static const std::regex pattern(SecondLetters);
    return std::regex_match(letters, pattern);
}

// The letters of the next backup in a second whose last one has these.
std::string lettersAfter(std::string letters) {
    if (letters.empty() || letters.back() == 'z') return letters + 'a';
    ++letters.back();
    return letters;
}

// "dayvane-20261221-080003.tar.gz" and its like, after the prefix: the date
// and time, and letters when more came in one second.
bool isBackupName(const std::string& name, const std::string& prefix) {
    if (!name.starts_with(prefix) || !name.ends_with(".tar.gz")) return false;
    const std::string stamp = name.substr(prefix.size(), name.size() - prefix.size() - 7);
    static const std::regex pattern(std::string(R"(\d{8}-\d{6})") + SecondLetters);
    return std::regex_match(stamp, pattern);
}

// This folder's backups, oldest first.
std::vector<Backup> backupsOf(const std::string& folder) {
    const std::string prefix = namePrefix(folder);
    std::vector<Backup> out;
    std::error_code error;
    for (fs::directory_iterator it(backupFolder(), error), end; !error && it != end;
         it.increment(error)) {
        if (!isBackupName(it->path().filename().string(), prefix)) continue;
        if (std::optional<BackupManifest> m = readManifest(it->path().string()))
            if (m->folder == folder) out.push_back({it->path().string(), *m});
    }
    std::sort(out.begin(), out.end(), [](const Backup& a, const Backup& b) {
        return std::tie(a.manifest.made, a.path) < std::tie(b.manifest.made, b.path);
    });
    return out;
}

// A name that sorts after every backup's: the time, and letters after it when
// more come in one second (after the last one's letters, even when older ones
// of that second were pruned).
std::string freshName(const std::string& target, const std::string& folder) {
    const std::string stem = namePrefix(folder) + localStamp("%Y%m%d-%H%M%S");
    std::optional<std::string> last;  // the letters of this second's last backup
    std::error_code error;
    for (fs::directory_iterator it(target, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() < stem.size() + 7 || !name.starts_with(stem) || !name.ends_with(".tar.gz"))
            continue;
        const std::string letters = name.substr(stem.size(), name.size() - stem.size() - 7);
        // Their order as names is the order they were made in.
        if (areSecondLetters(letters) && (!last || letters > *last)) last = letters;
    }
    return target + "/" + stem + (last ? lettersAfter(*last) : "") + ".tar.gz";
}

// The cards the card file's header promises, read straight from the file: the
// backup reads around the organiser's file code, so that it changes nothing in
// what that code does (nor the numbering of its file operations). -1 for a
// file that is damaged; it is backed up as it is.
int countCards() {
    std::ifstream in(CardFileName, std::ios::binary);
    if (!in) return 0;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() < CardSize) return -1;
    const unsigned promised =
        static_cast<uint8_t>(bytes[1]) | (static_cast<uint8_t>(bytes[2]) << 8);
    if (promised > MaxCards || bytes.size() < (promised + 1) * CardSize) return -1;
    return static_cast<int>(promised);
}

// The process a leftover's name gives in digits; 0 for anything else.
pid_t processNamed(const std::string& digits) {
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return static_cast<pid_t>(std::stoi(digits));
}

// Whether the process has ended, so that what it left may go.
bool hasEnded(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

// The process whose stopped backup left the temporary file of this name
// (".NAME.tar.gz.tmp-PID.XXXXXX", or "NAME.tar.gz.tmp-PID" as older versions
// named it); 0 for a name of another form.
pid_t writerOfLeftover(const std::string& name) {
    constexpr std::string_view Mark = ".tar.gz.tmp-";
    const size_t mark = name.rfind(Mark);
    if (mark == std::string::npos) return 0;
    std::string pid = name.substr(mark + Mark.size());
    if (name.starts_with('.')) {
        const size_t dot = pid.find('.');
        if (dot == std::string::npos || pid.size() - dot != 7) return 0;  // ".XXXXXX"
        pid.resize(dot);
    }
    return processNamed(pid);
}

// The half archives stopped backups left, once their processes have gone.
void removeLeftovers() {
    std::error_code error;
    for (fs::directory_iterator it(backupFolder(), error), end; !error && it != end;
         it.increment(error)) {
        if (hasEnded(writerOfLeftover(it->path().filename().string())))
            ::unlink(it->path().c_str());
    }
}

void prune(const std::string& folder, int keep) {
    std::vector<Backup> all = backupsOf(folder);
    for (size_t i = 0; i + static_cast<size_t>(keep) < all.size(); ++i)
        ::unlink(all[i].path.c_str());
}

// The archives' libraries, loaded when a command first needs them: where
// this system lacks them, said before the folder is touched.
bool backupLibrariesLoad() {
    std::string why;
    if (loadBackupLibraries(why)) return true;
    complain(why);
    return false;
}

// Makes a backup of the data folder (the current directory, with a FolderHost).
int makeBackup(const std::string& folder, int keep, std::string* made) {
    const std::string target = backupFolder();
    std::error_code error;
    if (target.empty()) {
        complain("no folder for the backups: set HOME or XDG_DATA_HOME");
        return ExitCantWrite;
    }
    const bool newFolder = fs::create_directories(target, error);
    ::chmod(target.c_str(), 0700);  // one person's notes and cards
    BackupManifest manifest;
    manifest.folder = folder;
    manifest.created = localStamp("%Y-%m-%d %H:%M:%S");
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    manifest.made = int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
    // Only how many: which day of a shared name a file is of does not count.
    const auto counted = std::make_unique<OpenFolder>(CivilDay{});
    manifest.notes = static_cast<int>(noteFilesOfFolder(*counted).size());
    manifest.cards = countCards();
    manifest.fingerprint = folderFingerprint(".");
    removeLeftovers();
    // Another folder's backup may take the same name in the same second.
    std::string path, why;
    std::vector<std::string> leftOut;
    bool written = false;
    for (int attempt = 0; attempt < 30 && !written; ++attempt) {
        path = freshName(target, folder);
        errno = 0;
        written = writeBackup(".", manifest, path, leftOut, why);
        if (!written && errno != EEXIST) break;
    }
    // The first backup lasts only with its folder's name in the folder above.
    if (const WriteResult r = newFolder && written ? syncFolderOf(target) : WriteResult{};
        !r.ok()) {
        written = false;
        why = std::strerror(r.error);
    }
    if (!written) {
        complain("cannot write the backup " + path + ": " + why);
        return ExitCantWrite;
    }
    for (const std::string& file : leftOut) complain("the backup leaves out " + file);
    prune(folder, keep);
    if (made != nullptr) *made = path;
    return ExitDone;
}

bool folderIsEmpty(const std::string& folder) {
    std::error_code error;
    return fs::is_empty(folder, error) || error;
}

}  // namespace

int backupBeforeWriting(const Options& options) {
    if (folderIsEmpty(options.dir)) return ExitDone;  // nothing to lose yet
    if (!backupLibrariesLoad()) {
        complain("nothing was written, as the backup before it failed");
        return ExitCantWrite;
    }
    const std::vector<Backup> all = backupsOf(options.dir);
    // The newest backup holds the folder as it is: a sync with nothing to do
    // makes no new one. One of an older version, which a restore does not
    // take, holds nothing to go back to.
    if (!all.empty() && all.back().manifest.version >= 2 &&
        all.back().manifest.fingerprint == folderFingerprint(".")) {
        removeLeftovers();  // a stopped backup's, though this folder needs no new one
        return ExitDone;
    }
    const int status = makeBackup(options.dir, DefaultKeep, nullptr);
    if (status != ExitDone) complain("nothing was written, as the backup before it failed");
    return status;
}

int runBackup(const Options& options) {
    if (!backupLibrariesLoad()) return ExitCantWrite;
    ParsedFlags flags;
    std::string error;
    if (!parseFlags(options.args, {{"keep", true}}, flags, error)) return usageError(error);
    if (!flags.positional.empty()) return usageError("backup: unexpected " + flags.positional[0]);
    int keep = DefaultKeep;
    if (flags.has("keep") && !parseNumber(*flags.value("keep"), 1, 9999, keep))
        return usageError("--keep wants a number from 1 to 9999");
    return inFolder(options, false, [&](OpenFolder&) {
        std::string made;
        const int status = makeBackup(options.dir, keep, &made);
        if (status == ExitDone) std::printf("%s\n", made.c_str());
        return status;
    });
}

int runBackups(const Options& options) {
    if (!backupLibrariesLoad()) return ExitNoInput;
    if (options.args.size() != 1) return usageError("backups: unexpected " + options.args[1]);
    for (const Backup& b : backupsOf(options.dir)) {
        const std::string notes = counted(b.manifest.notes, "note");
        const std::string cards =
            b.manifest.cards < 0 ? "? cards" : counted(b.manifest.cards, "card");
        std::printf("%s  %s  %s  %s\n", b.manifest.created.c_str(), notes.c_str(), cards.c_str(),
                    b.path.c_str());
    }
    return ExitDone;
}

namespace {

constexpr std::string_view RestorePrefix = ".dayvane-restore-";  // then the process

// The data folder itself, not a link to it: what a restore replaces.
std::string realFolder(const std::string& dir) {
    std::error_code error;
    const fs::path real = fs::canonical(dir, error);
    return error ? dir : real.string();
}

}  // namespace

void removeStoppedRestores(const std::string& dir) {
    const fs::path parent = fs::path(realFolder(dir)).parent_path();
    std::error_code error;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(RestorePrefix)) continue;
        std::error_code ignored;
        if (hasEnded(processNamed(name.substr(RestorePrefix.size()))))
            fs::remove_all(it->path(), ignored);
    }
}

namespace {

std::string archivePath(const Options& options, const std::string& given) {
    // A bare name as `backups` lists it is looked for in the backup folder.
    if (given.find('/') == std::string::npos && !fs::exists(callerPath(options, given)))
        return backupFolder() + "/" + given;
    return callerPath(options, given);
}

// The reminders sent stay as they are (backups leave them out): their files
// are copied into the restored folder, each written whole. A restore that
// cannot keep them stops, rather than send them all again.
WriteResult keepRemindersSent(const std::string& folder, const std::string& work) {
    const fs::path from = fs::path(folder) / ".dayvane-remind";
    std::error_code error;
    if (!fs::is_directory(from, error)) return {};
    ::mkdir((work + "/.dayvane-remind").c_str(), 0700);
    for (fs::recursive_directory_iterator it(from, error), end; !error && it != end;
         it.increment(error)) {
        const std::string to = work + "/" + it->path().lexically_relative(folder).string();
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            ::mkdir(to.c_str(), 0700);
        } else if (S_ISREG(st.st_mode)) {
            std::ifstream in(it->path(), std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
            if (!in) continue;  // one that cannot be read, as before the restore
            if (WriteResult r = replaceAtomically(to, bytes, {.mode = st.st_mode & 0777}); !r.ok())
                return r;
        }
    }
    return syncFolderOf(work + "/.dayvane-remind");  // its name in the restored folder
}

// Puts the folder made from the archive in place of the data folder in one
// step (renameat2 RENAME_EXCHANGE), so that it is whole before or after.
bool swapInto(const std::string& restored, const std::string& folder, std::string& why) {
    if (::renameat2(AT_FDCWD, restored.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0)
        return true;
    why = std::strerror(errno);
    return false;
}

// Whether the archive's manifest names this data folder (as given, or the
// folder that name leads to).
bool isBackupOf(const BackupManifest& manifest, const Options& options, const std::string& folder) {
    std::error_code error;
    return manifest.folder == options.dir || manifest.folder == folder ||
           fs::equivalent(manifest.folder, folder, error);
}

int restoreFrom(const Options& options, const std::string& archive, bool force) {
    const std::string folder = realFolder(options.dir);
    const fs::path parent = fs::path(folder).parent_path();
    const std::string work = parent / (std::string(RestorePrefix) + std::to_string(::getpid()));
    std::error_code error;
    fs::remove_all(work, error);
    std::string why;
    const ExtractResult extracted =
        extractBackup(archive, work, why, [&](const BackupManifest& manifest, std::string& reason) {
            if (force || isBackupOf(manifest, options, folder)) return true;
            reason = "it is a backup of " + manifest.folder + ", not of " + folder +
                     " (restore --force puts it there all the same)";
            return false;
        });
    if (extracted != ExtractResult::Done) {
        fs::remove_all(work, error);
        complain("cannot restore " + archive + ": " + why + "; nothing was changed");
        return extracted == ExtractResult::CannotWrite ? ExitCantWrite : ExitInvalid;
    }
    std::string made;
    if (const int status = makeBackup(folder, DefaultKeep, &made); status != ExitDone) {
        fs::remove_all(work, error);
        complain("nothing was changed, as the backup of the folder as it is failed");
        return status;
    }
    if (const WriteResult r = keepRemindersSent(folder, work); !r.ok()) {
        fs::remove_all(work, error);
        complain("cannot restore " + archive + ": cannot write " + r.path + ": " +
                 std::strerror(r.error) + "; nothing was changed");
        return ExitCantWrite;
    }
    if (!swapInto(work, folder, why)) {
        fs::remove_all(work, error);
        complain("cannot put the restored folder in place: " + why + "; nothing was changed");
        return ExitCantWrite;
    }
    // The swap lasts before the folder as it was is removed: undone by a power
    // cut after that, it would give the data folder's name back to emptied files.
    if (const WriteResult r = syncFolderOf(folder); !r.ok()) {
        complain("the restored folder is in place, but a power cut could still undo that: " +
                 std::string(std::strerror(r.error)) + "; the folder as it was is in " + work +
                 " and " + made);
        return ExitCantWrite;
    }
    ::chmod(folder.c_str(), 0700);
    fs::remove_all(work, error);  // the folder as it was, kept in the backup just made
    std::printf("restored %s; the folder as it was is in %s\n", archive.c_str(), made.c_str());
    return ExitDone;
}

}  // namespace

int runRestore(const Options& options) {
    if (!backupLibrariesLoad()) return ExitNoInput;
    ParsedFlags flags;
    std::string error;
    if (!parseFlags(options.args, {{"force", false}}, flags, error)) return usageError(error);
    if (flags.positional.size() != 1 || flags.positional[0].empty())
        return usageError("restore: one archive (see dayvane-data backups)");
    const std::string archive = archivePath(options, flags.positional[0]);
    struct stat st {};
    if (::stat(archive.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ::access(archive.c_str(), R_OK) != 0) {
        complain("cannot read " + archive);
        return ExitNoInput;
    }
    // The folder's lock is held throughout: a running organiser would write
    // into the folder being replaced.
    return inFolder(options, true,
                    [&](OpenFolder&) { return restoreFrom(options, archive, flags.has("force")); });
}

// Backup archives through libarchive.

#include "backuparchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <sstream>

#include "platform/atomicfile.h"
#include "platform/fnv1a.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* ManifestName = "dayvane-backup.txt";
constexpr const char* ManifestMagic = "dayvane-backup 1";
constexpr const char* DataPrefix = "data/";
constexpr size_t MaxFileSize = size_t{1} << 31;  // no file of a data folder is near it

struct Item {
    std::string relative;  // below the folder, "/" between names
    bool folder = false;
    struct stat st {};
};

// Every regular file and folder below the folder, in name order; links and
// devices are left out.
// What remind sent is a record of what happened, not data: a restore must not
// bring back an older one and send again what was sent.
bool isKeptOut(const std::string& relative) {
    return relative == ".dayvane-remind" || relative.starts_with(".dayvane-remind/");
}

std::vector<Item> itemsOf(const std::string& root) {
    std::vector<Item> items;
    std::error_code error;
    // A folder that cannot be read is left out, as a file that cannot be.
    for (fs::recursive_directory_iterator
             it(root, fs::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error)) {
        Item item;
        item.relative = it->path().lexically_relative(root).generic_string();
        if (error || lstat(it->path().c_str(), &item.st) != 0) continue;
        if (isKeptOut(item.relative)) {
            it.disable_recursion_pending();
            continue;
        }
        if (S_ISDIR(item.st.st_mode)) {
            item.folder = true;
        } else if (!S_ISREG(item.st.st_mode)) {
            if (it->is_symlink()) it.disable_recursion_pending();
            continue;
        }
        items.push_back(item);
    }
    std::sort(items.begin(), items.end(),
              [](const Item& a, const Item& b) { return a.relative < b.relative; });
    return items;
}

std::string manifestText(const BackupManifest& m) {
    std::ostringstream out;
    out << ManifestMagic << "\nfolder " << m.folder << "\ncreated " << m.created << "\nnotes "
        << m.notes << "\ncards " << m.cards << "\nmade " << m.made << "\nfingerprint "
        << m.fingerprint << "\n";
    return out.str();
}

std::optional<BackupManifest> parseManifest(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != ManifestMagic) return std::nullopt;
    BackupManifest m;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string key = line.substr(0, space), value = line.substr(space + 1);
        if (key == "folder") m.folder = value;
        if (key == "created") m.created = value;
        if (key == "fingerprint") m.fingerprint = value;
        const bool number = !value.empty() && value.size() < 20 &&
                            value.find_first_not_of("-0123456789") == std::string::npos &&
                            value.find('-', 1) == std::string::npos;
        if (number && (key == "notes" || key == "cards"))
            (key == "notes" ? m.notes : m.cards) = static_cast<int>(std::stoll(value));
        if (number && key == "made") m.made = std::stoll(value);
    }
    if (m.folder.empty() || m.created.empty()) return std::nullopt;
    return m;
}

// libarchive's message and the system's reason, when there is one.
std::string errorOf(archive* a) {
    std::string why = archive_error_string(a) != nullptr ? archive_error_string(a) : "failed";
    if (archive_errno(a) > 0) why += std::string(": ") + std::strerror(archive_errno(a));
    return why;
}

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using WriteArchive = std::unique_ptr<archive, decltype(&archive_write_free)>;

ReadArchive openRead(const std::string& path) {
    ReadArchive a(archive_read_new(), archive_read_free);
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_tar(a.get());
    if (archive_read_open_filename(a.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK)
        return ReadArchive(nullptr, archive_read_free);
    return a;
}

// Reads the current entry's data whole; false when the archive is damaged.
bool readData(archive* a, std::string& data, size_t limit) {
    char buffer[64 * 1024];
    for (;;) {
        const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
        if (n < 0) return false;
        if (n == 0) return true;
        if (data.size() + static_cast<size_t>(n) > limit) return false;
        data.append(buffer, static_cast<size_t>(n));
    }
}

std::optional<BackupManifest> manifestOf(archive* a) {
    archive_entry* entry = nullptr;
    if (archive_read_next_header(a, &entry) != ARCHIVE_OK) return std::nullopt;
    if (std::strcmp(archive_entry_pathname(entry), ManifestName) != 0) return std::nullopt;
    std::string text;
    if (!readData(a, text, 64 * 1024)) return std::nullopt;
    return parseManifest(text);
}

enum class Added { Yes, LeftOut, Failed };

// A file that is gone since the folder was listed (another program's
// temporary file, say) or that cannot be opened is left out of the archive
// (LeftOut, with why): the backup of everything else is worth more than none.
Added addFile(archive* a, archive_entry* entry, const std::string& path, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = path + ": " + (fd < 0 ? std::strerror(errno) : "no longer a file");
        if (fd >= 0) ::close(fd);
        return Added::LeftOut;
    }
    // The file as opened: another program may have replaced it since it was listed.
    archive_entry_set_size(entry, static_cast<la_int64_t>(st.st_size));
    archive_entry_set_mtime(entry, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    bool ok = archive_write_header(a, entry) == ARCHIVE_OK;
    char buffer[64 * 1024];
    int readError = 0;
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readError = errno;
        if (n <= 0) break;
        ok = archive_write_data(a, buffer, static_cast<size_t>(n)) == n;
    }
    ::close(fd);
    // The file's own failure, not libarchive's (which has none to tell then).
    if (readError != 0) {
        why = "cannot read " + path + ": " + std::strerror(readError);
        return Added::Failed;
    }
    if (!ok) why = "cannot archive " + path + ": " + errorOf(a);
    return ok ? Added::Yes : Added::Failed;
}

bool writeEntries(archive* a, const std::string& folder, const BackupManifest& manifest,
                  std::vector<std::string>& leftOut, std::string& why) {
    const std::string text = manifestText(manifest);
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                        archive_entry_free);
    archive_entry_set_pathname(entry.get(), ManifestName);
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0600);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(text.size()));
    archive_entry_set_mtime(entry.get(), std::time(nullptr), 0);
    if (archive_write_header(a, entry.get()) != ARCHIVE_OK ||
        archive_write_data(a, text.data(), text.size()) != static_cast<la_ssize_t>(text.size())) {
        why = errorOf(a);
        return false;
    }
    for (const Item& item : itemsOf(folder)) {
        archive_entry_clear(entry.get());
        archive_entry_set_pathname(entry.get(), (DataPrefix + item.relative).c_str());
        archive_entry_copy_stat(entry.get(), &item.st);
        archive_entry_set_uid(entry.get(), 0);
        archive_entry_set_gid(entry.get(), 0);
        if (item.folder) {
            if (archive_write_header(a, entry.get()) != ARCHIVE_OK) {
                why = errorOf(a);
                return false;
            }
        } else {
            std::string reason;
            const Added added = addFile(a, entry.get(), folder + "/" + item.relative, reason);
            if (added == Added::LeftOut)
                leftOut.push_back(item.relative + ": " + reason.substr(reason.rfind(": ") + 2));
            if (added == Added::Failed) {
                why = reason;
                return false;
            }
        }
    }
    return true;
}

// libarchive's output, through the atomic writer (and so the fault hook).
la_ssize_t writeOut(archive* a, void* client, const void* buffer, size_t length) {
    auto* out = static_cast<StreamedReplacement*>(client);
    const WriteResult r = out->write(std::span(static_cast<const uint8_t*>(buffer), length));
    if (!r.ok()) {
        archive_set_error(a, r.error, "Write error");  // as libarchive's own file writer says
        return -1;
    }
    return static_cast<la_ssize_t>(length);
}

// Writes the whole archive of the folder into the temporary file.
bool archiveInto(StreamedReplacement& out, const std::string& folder,
                 const BackupManifest& manifest, std::vector<std::string>& leftOut,
                 std::string& why) {
    WriteArchive a(archive_write_new(), archive_write_free);
    archive_write_add_filter_gzip(a.get());
    archive_write_set_format_pax_restricted(a.get());
    archive_write_set_bytes_in_last_block(a.get(), 1);  // no padding past the data
    // As libarchive's own file writer does: the archive being written is never
    // taken into itself (a backup folder inside the data folder).
    struct stat self {};
    if (::fstat(out.fd(), &self) == 0)
        archive_write_set_skip_file(a.get(), static_cast<la_int64_t>(self.st_dev),
                                    static_cast<la_int64_t>(self.st_ino));
    bool ok = archive_write_open(a.get(), &out, nullptr, writeOut, nullptr) == ARCHIVE_OK;
    if (!ok) why = errorOf(a.get());
    ok = ok && writeEntries(a.get(), folder, manifest, leftOut, why);
    if (ok && archive_write_close(a.get()) != ARCHIVE_OK) {
        why = errorOf(a.get());
        ok = false;
    }
    return ok;
}

bool refused(const WriteResult& r, std::string& why) {
    why = std::strerror(r.error);
    errno = r.error;  // EEXIST tells the caller to take another name
    return false;
}

}  // namespace

std::string folderFingerprint(const std::string& folder) {
    std::string listing;
    for (const Item& item : itemsOf(folder))
        listing += item.relative + '\0' + std::to_string(item.st.st_size) + '\0' +
                   std::to_string(item.st.st_mtim.tv_sec) + '.' +
                   std::to_string(item.st.st_mtim.tv_nsec) + '\n';
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(fnv1a(listing)));
    return text;
}

bool writeBackup(const std::string& folder, const BackupManifest& manifest, const std::string& path,
                 std::vector<std::string>& leftOut, std::string& why) {
    leftOut.clear();
    // The temporary file names its process, so that a leftover is removed only
    // once that has gone: another folder's backup may be written beside it.
    const std::string temporaryPrefix =
        "." + std::string(fileNamePart(path)) + ".tmp-" + std::to_string(::getpid()) + ".";
    // Only the owner reads it, as the folder it was made of; it never takes
    // the place of another backup of the same name.
    StreamedReplacement out({.mode = 0600, .temporaryPrefix = temporaryPrefix, .onlyNew = true});
    if (const WriteResult r = out.begin(path); !r.ok()) return refused(r, why);
    if (!archiveInto(out, folder, manifest, leftOut, why)) {
        out.discard();
        errno = EIO;
        return false;
    }
    // Whole on the disk before it takes its name.
    if (const WriteResult r = out.commit(); !r.ok()) return refused(r, why);
    return true;
}

std::optional<BackupManifest> readManifest(const std::string& path) {
    const ReadArchive a = openRead(path);
    if (!a) return std::nullopt;
    return manifestOf(a.get());
}

namespace {

// The path below data/ of an entry; none for an entry outside it or one that
// would climb out ("..", an absolute path).
std::optional<std::string> dataPathOf(const char* name) {
    const std::string path = name != nullptr ? name : "";
    if (!path.starts_with(DataPrefix)) return std::nullopt;
    std::string relative = path.substr(std::strlen(DataPrefix));
    while (relative.ends_with('/')) relative.pop_back();
    if (relative.empty()) return std::nullopt;
    for (const auto& part : fs::path(relative))
        if (part == ".." || part == "." || part.empty() || part == "/") return std::nullopt;
    return relative;
}

// The mode a restored file is made with: the archive's, less the umask, as a
// file made by open() gets it.
mode_t restoredMode(archive_entry* entry) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return archive_entry_perm(entry) & 0777 & ~mask;
}

// Streams the current entry's data into a new file of the restored folder,
// staged in the batch, with the entry's mode and last write. The data is read
// to its end even when the file cannot be written, as a damaged archive is
// reported before the disk.
ExtractResult restoreFile(archive* a, archive_entry* entry, const std::string& out,
                          FileBatch& batch, std::string& why) {
    StreamedReplacement file(
        {.mode = restoredMode(entry), .onlyNew = true, .modified = archive_entry_mtime(entry)});
    WriteResult written = file.begin(out);
    char buffer[64 * 1024];
    size_t total = 0;
    for (;;) {
        const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
        if (n == 0) break;
        total += n > 0 ? static_cast<size_t>(n) : 0;
        if (n < 0 || total > MaxFileSize) {
            why = "it is damaged: " + errorOf(a);
            return ExtractResult::Damaged;
        }
        if (written.ok())
            written = file.write(
                std::span(reinterpret_cast<const uint8_t*>(buffer), static_cast<size_t>(n)));
    }
    if (written.ok()) written = batch.add(std::move(file));
    if (!written.ok()) {
        why = "cannot write " + out + ": " + std::strerror(written.error);
        return ExtractResult::CannotWrite;
    }
    return ExtractResult::Done;
}

// Makes the restored files' names and the folders made last: each file's
// folder is synced by the batch, each folder made into the one it is in.
ExtractResult commitRestored(FileBatch& batch, std::vector<std::string>& folders,
                             std::string& why) {
    if (const WriteResult r = batch.commit(); !r.ok()) {
        why = "cannot write " + r.path + ": " + std::strerror(r.error);
        return ExtractResult::CannotWrite;
    }
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const std::string& folder : folders) {
        if (const WriteResult r = syncFolderOf(folder); !r.ok()) {
            why = "cannot write " + r.path + ": " + std::strerror(r.error);
            return ExtractResult::CannotWrite;
        }
    }
    return ExtractResult::Done;
}

}  // namespace

ExtractResult extractBackup(const std::string& path, const std::string& target, std::string& why) {
    const ReadArchive a = openRead(path);
    if (!a) {
        why = "cannot read it as a backup archive";
        return ExtractResult::NotOurs;
    }
    if (!manifestOf(a.get())) {
        why = "it is no Dayvane backup";
        return ExtractResult::NotOurs;
    }
    if (::mkdir(target.c_str(), 0700) != 0) {
        why = "cannot make " + target + ": " + std::strerror(errno);
        return ExtractResult::CannotWrite;
    }
    FileBatch batch;                   // the files, all flushed at once
    std::vector<std::string> folders;  // made below the target
    archive_entry* entry = nullptr;
    int read;
    while ((read = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
        const std::optional<std::string> relative = dataPathOf(archive_entry_pathname(entry));
        const mode_t type = archive_entry_filetype(entry);
        if (!relative || (type != AE_IFREG && type != AE_IFDIR)) {
            why = std::string("it holds ") + archive_entry_pathname(entry) +
                  ", which no backup of ours has";
            return ExtractResult::NotOurs;
        }
        const std::string out = target + "/" + *relative;
        if (type == AE_IFDIR) {
            if (::mkdir(out.c_str(), 0700) != 0 && errno != EEXIST) {
                why = "cannot make " + out + ": " + std::strerror(errno);
                return ExtractResult::CannotWrite;
            }
            folders.push_back(out);
            continue;
        }
        const std::string parent = fs::path(out).parent_path().string();
        std::error_code error;
        fs::create_directories(parent, error);
        if (parent != target) folders.push_back(parent);
        if (const ExtractResult r = restoreFile(a.get(), entry, out, batch, why);
            r != ExtractResult::Done)
            return r;
    }
    if (read != ARCHIVE_EOF) {
        why = "it is damaged: " + errorOf(a.get());
        return ExtractResult::Damaged;
    }
    return commitRestored(batch, folders, why);
}

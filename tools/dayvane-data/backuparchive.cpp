// Backup archives through libarchive.

#include "backuparchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <nettle/sha2.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <sstream>

#include "platform/atomicfile.h"
#include "platform/fnv1a.h"
#include "sharedlibrary.h"

namespace fs = std::filesystem;

namespace {

// libarchive (with libxml2, ICU and the compressors it brings) and nettle are
// loaded at the first backup or restore, not at every start: the other
// commands do without them. The Debian package depends on them
// (packaging/CMakeLists.txt), as the binary does not name them.
struct BackupLibraries {
    decltype(&::archive_entry_clear) archive_entry_clear = nullptr;
    decltype(&::archive_entry_copy_stat) archive_entry_copy_stat = nullptr;
    decltype(&::archive_entry_filetype) archive_entry_filetype = nullptr;
    decltype(&::archive_entry_free) archive_entry_free = nullptr;
    decltype(&::archive_entry_mtime) archive_entry_mtime = nullptr;
    decltype(&::archive_entry_new) archive_entry_new = nullptr;
    decltype(&::archive_entry_pathname) archive_entry_pathname = nullptr;
    decltype(&::archive_entry_perm) archive_entry_perm = nullptr;
    decltype(&::archive_entry_set_filetype) archive_entry_set_filetype = nullptr;
    decltype(&::archive_entry_set_gid) archive_entry_set_gid = nullptr;
    decltype(&::archive_entry_set_mtime) archive_entry_set_mtime = nullptr;
    decltype(&::archive_entry_set_pathname) archive_entry_set_pathname = nullptr;
    decltype(&::archive_entry_set_perm) archive_entry_set_perm = nullptr;
    decltype(&::archive_entry_set_size) archive_entry_set_size = nullptr;
    decltype(&::archive_entry_set_uid) archive_entry_set_uid = nullptr;
    decltype(&::archive_entry_size) archive_entry_size = nullptr;
    decltype(&::archive_entry_size_is_set) archive_entry_size_is_set = nullptr;
    decltype(&::archive_errno) archive_errno = nullptr;
    decltype(&::archive_error_string) archive_error_string = nullptr;
    decltype(&::archive_read_data) archive_read_data = nullptr;
    decltype(&::archive_read_free) archive_read_free = nullptr;
    decltype(&::archive_read_new) archive_read_new = nullptr;
    decltype(&::archive_read_next_header) archive_read_next_header = nullptr;
    decltype(&::archive_read_open_filename) archive_read_open_filename = nullptr;
    decltype(&::archive_read_support_filter_gzip) archive_read_support_filter_gzip = nullptr;
    decltype(&::archive_read_support_format_tar) archive_read_support_format_tar = nullptr;
    decltype(&::archive_set_error) archive_set_error = nullptr;
    decltype(&::archive_write_add_filter_gzip) archive_write_add_filter_gzip = nullptr;
    decltype(&::archive_write_close) archive_write_close = nullptr;
    decltype(&::archive_write_data) archive_write_data = nullptr;
    decltype(&::archive_write_free) archive_write_free = nullptr;
    decltype(&::archive_write_header) archive_write_header = nullptr;
    decltype(&::archive_write_new) archive_write_new = nullptr;
    decltype(&::archive_write_open) archive_write_open = nullptr;
    decltype(&::archive_write_set_bytes_in_last_block) archive_write_set_bytes_in_last_block =
        nullptr;
    decltype(&::archive_write_set_format_pax_restricted) archive_write_set_format_pax_restricted =
        nullptr;
    decltype(&::archive_write_set_skip_file) archive_write_set_skip_file = nullptr;
    decltype(&::nettle_sha256_init) nettle_sha256_init = nullptr;
    decltype(&::nettle_sha256_update) nettle_sha256_update = nullptr;
    decltype(&::nettle_sha256_digest) nettle_sha256_digest = nullptr;
};

// Filled by loadBackupLibraries before any archive is touched.
BackupLibraries lib;

bool bindBackupLibraries(std::string& why) {
    void* archive = openSharedLibrary("libarchive.so.13", why);
    void* nettle = archive != nullptr ? openSharedLibrary("libnettle.so.8", why) : nullptr;
    if (nettle == nullptr) return false;
    return bindFunction(archive, "archive_entry_clear", lib.archive_entry_clear, why) &&
           bindFunction(archive, "archive_entry_copy_stat", lib.archive_entry_copy_stat, why) &&
           bindFunction(archive, "archive_entry_filetype", lib.archive_entry_filetype, why) &&
           bindFunction(archive, "archive_entry_free", lib.archive_entry_free, why) &&
           bindFunction(archive, "archive_entry_mtime", lib.archive_entry_mtime, why) &&
           bindFunction(archive, "archive_entry_new", lib.archive_entry_new, why) &&
           bindFunction(archive, "archive_entry_pathname", lib.archive_entry_pathname, why) &&
           bindFunction(archive, "archive_entry_perm", lib.archive_entry_perm, why) &&
           bindFunction(archive, "archive_entry_set_filetype", lib.archive_entry_set_filetype,
                        why) &&
           bindFunction(archive, "archive_entry_set_gid", lib.archive_entry_set_gid, why) &&
           bindFunction(archive, "archive_entry_set_mtime", lib.archive_entry_set_mtime, why) &&
           bindFunction(archive, "archive_entry_set_pathname", lib.archive_entry_set_pathname,
                        why) &&
           bindFunction(archive, "archive_entry_set_perm", lib.archive_entry_set_perm, why) &&
           bindFunction(archive, "archive_entry_set_size", lib.archive_entry_set_size, why) &&
           bindFunction(archive, "archive_entry_set_uid", lib.archive_entry_set_uid, why) &&
           bindFunction(archive, "archive_entry_size", lib.archive_entry_size, why) &&
           bindFunction(archive, "archive_entry_size_is_set", lib.archive_entry_size_is_set, why) &&
           bindFunction(archive, "archive_errno", lib.archive_errno, why) &&
           bindFunction(archive, "archive_error_string", lib.archive_error_string, why) &&
           bindFunction(archive, "archive_read_data", lib.archive_read_data, why) &&
           bindFunction(archive, "archive_read_free", lib.archive_read_free, why) &&
           bindFunction(archive, "archive_read_new", lib.archive_read_new, why) &&
           bindFunction(archive, "archive_read_next_header", lib.archive_read_next_header, why) &&
           bindFunction(archive, "archive_read_open_filename", lib.archive_read_open_filename,
                        why) &&
           bindFunction(archive, "archive_read_support_filter_gzip",
                        lib.archive_read_support_filter_gzip, why) &&
           bindFunction(archive, "archive_read_support_format_tar",
                        lib.archive_read_support_format_tar, why) &&
           bindFunction(archive, "archive_set_error", lib.archive_set_error, why) &&
           bindFunction(archive, "archive_write_add_filter_gzip", lib.archive_write_add_filter_gzip,
                        why) &&
           bindFunction(archive, "archive_write_close", lib.archive_write_close, why) &&
           bindFunction(archive, "archive_write_data", lib.archive_write_data, why) &&
           bindFunction(archive, "archive_write_free", lib.archive_write_free, why) &&
           bindFunction(archive, "archive_write_header", lib.archive_write_header, why) &&
           bindFunction(archive, "archive_write_new", lib.archive_write_new, why) &&
           bindFunction(archive, "archive_write_open", lib.archive_write_open, why) &&
           bindFunction(archive, "archive_write_set_bytes_in_last_block",
                        lib.archive_write_set_bytes_in_last_block, why) &&
           bindFunction(archive, "archive_write_set_format_pax_restricted",
                        lib.archive_write_set_format_pax_restricted, why) &&
           bindFunction(archive, "archive_write_set_skip_file", lib.archive_write_set_skip_file,
                        why) &&
           bindFunction(nettle, "nettle_sha256_init", lib.nettle_sha256_init, why) &&
           bindFunction(nettle, "nettle_sha256_update", lib.nettle_sha256_update, why) &&
           bindFunction(nettle, "nettle_sha256_digest", lib.nettle_sha256_digest, why);
}

constexpr const char* ManifestName = "dayvane-backup.txt";
constexpr const char* ManifestMagic = "dayvane-backup 2";
constexpr const char* OlderManifestMagic = "dayvane-backup 1";  // no entries listed
constexpr const char* DataPrefix = "data/";
constexpr size_t MaxFileSize = size_t{1} << 31;  // no file of a data folder is near it
// A line a file or folder: a folder of many thousand notes and cards lists in
// well under a megabyte.
constexpr size_t MaxManifestSize = size_t{16} << 20;
// A backup whose files keep changing while it reads them gives up after this
// many tries rather than list what it did not archive.
constexpr int BackupTries = 5;

struct Item {
    std::string relative;  // below the folder, "/" between names
    bool folder = false;
    struct stat st {};
    std::string digest;  // a file's SHA-256 as first read (digestItems)
};

// SHA-256 in pieces, written as 64 lowercase hex digits.
class Digest {
public:
    Digest() { lib.nettle_sha256_init(&context_); }
    void add(const void* bytes, size_t length) {
        lib.nettle_sha256_update(&context_, length, static_cast<const uint8_t*>(bytes));
    }
    std::string hex() {
        uint8_t digest[SHA256_DIGEST_SIZE];
        lib.nettle_sha256_digest(&context_, sizeof digest, digest);
        static constexpr char Digits[] = "0123456789abcdef";
        std::string text;
        for (const uint8_t byte : digest) {
            text += Digits[byte >> 4];
            text += Digits[byte & 15];
        }
        return text;
    }

private:
    sha256_ctx context_;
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

// An entry's name in a manifest line: the bytes that would end or split the
// line (controls, space), and '%' itself, as %XX.
std::string escapedName(const std::string& name) {
    std::string out;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 0x7f || c == '%') {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", byte);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> unescapedName(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return std::nullopt;
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

std::string manifestText(const BackupManifest& m) {
    std::ostringstream out;
    out << ManifestMagic << "\nfolder " << m.folder << "\ncreated " << m.created << "\nnotes "
        << m.notes << "\ncards " << m.cards << "\nmade " << m.made << "\nfingerprint "
        << m.fingerprint << "\n";
    for (const ManifestEntry& e : m.entries) {
        if (e.folder)
            out << "dir " << escapedName(e.name) << "\n";
        else
            out << "file " << e.size << ' ' << e.digest << ' ' << escapedName(e.name) << "\n";
    }
    return out.str();
}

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

// A whole number written in digits (a '-' before them); none for anything
// else, or one past 64 bits.
std::optional<int64_t> numberOf(const std::string& value) {
    int64_t n = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, n);
    if (value.empty() || value[0] == '+' || error != std::errc() || stop != end)
        return std::nullopt;
    return n;
}

bool isDigest(const std::string& text) {
    return text.size() == 2 * SHA256_DIGEST_SIZE &&
           text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// "dir NAME" or "file SIZE DIGEST NAME"; none for a line of another form or a
// name no backup writes.
std::optional<ManifestEntry> parseEntry(const std::string& key, const std::string& value) {
    ManifestEntry e;
    std::string name = value;
    e.folder = key == "dir";
    if (!e.folder) {
        std::istringstream fields(value);
        std::string size;
        if (!(fields >> size >> e.digest >> name) || !fields.eof() || !isDigest(e.digest))
            return std::nullopt;
        const std::optional<int64_t> bytes = numberOf(size);
        if (!bytes || *bytes < 0 || static_cast<uint64_t>(*bytes) > MaxFileSize)
            return std::nullopt;
        e.size = *bytes;
    }
    const std::optional<std::string> unescaped = unescapedName(name);
    if (!unescaped || !dataPathOf(unescaped->c_str()) || unescaped->ends_with('/'))
        return std::nullopt;
    e.name = *unescaped;
    return e;
}

std::optional<BackupManifest> parseManifest(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || (line != ManifestMagic && line != OlderManifestMagic))
        return std::nullopt;
    BackupManifest m;
    m.version = line == ManifestMagic ? 2 : 1;
    std::map<std::string, bool> names;  // each entry listed once: whether it is a folder
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string key = line.substr(0, space), value = line.substr(space + 1);
        if (key == "folder") m.folder = value;
        if (key == "created") m.created = value;
        if (key == "fingerprint") m.fingerprint = value;
        const std::optional<int64_t> number = numberOf(value);
        const bool count = number && *number >= -1 && *number <= 1000000000;
        if (count && (key == "notes" || key == "cards"))
            (key == "notes" ? m.notes : m.cards) = static_cast<int>(*number);
        if (number && key == "made") m.made = *number;
        if (m.version == 2 && (key == "dir" || key == "file")) {
            std::optional<ManifestEntry> entry = parseEntry(key, value);
            if (!entry || !names.emplace(entry->name, entry->folder).second) return std::nullopt;
            m.entries.push_back(std::move(*entry));
        }
    }
    if (m.folder.empty() || m.created.empty()) return std::nullopt;
    // Every file's and folder's folder below data/ is listed as a folder, as a
    // backup lists it: no name is both a file and the folder of another.
    for (const ManifestEntry& e : m.entries) {
        const std::string parent = fs::path(e.name).parent_path().generic_string();
        if (parent + "/" == DataPrefix) continue;
        const auto found = names.find(parent);
        if (found == names.end() || !found->second) return std::nullopt;
    }
    return m;
}

// libarchive's message and the system's reason, when there is one.
std::string errorOf(archive* a) {
    std::string why =
        lib.archive_error_string(a) != nullptr ? lib.archive_error_string(a) : "failed";
    if (lib.archive_errno(a) > 0) why += std::string(": ") + std::strerror(lib.archive_errno(a));
    return why;
}

using ReadArchive = std::unique_ptr<archive, decltype(lib.archive_read_free)>;
using WriteArchive = std::unique_ptr<archive, decltype(lib.archive_write_free)>;

ReadArchive openRead(const std::string& path) {
    ReadArchive a(lib.archive_read_new(), lib.archive_read_free);
    lib.archive_read_support_filter_gzip(a.get());
    lib.archive_read_support_format_tar(a.get());
    if (lib.archive_read_open_filename(a.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK)
        return ReadArchive(nullptr, lib.archive_read_free);
    return a;
}

// Reads the current entry's data whole; false when the archive is damaged.
bool readData(archive* a, std::string& data, size_t limit) {
    char buffer[64 * 1024];
    for (;;) {
        const la_ssize_t n = lib.archive_read_data(a, buffer, sizeof buffer);
        if (n < 0) return false;
        if (n == 0) return true;
        if (data.size() + static_cast<size_t>(n) > limit) return false;
        data.append(buffer, static_cast<size_t>(n));
    }
}

std::optional<BackupManifest> manifestOf(archive* a) {
    archive_entry* entry = nullptr;
    if (lib.archive_read_next_header(a, &entry) != ARCHIVE_OK) return std::nullopt;
    if (std::strcmp(lib.archive_entry_pathname(entry), ManifestName) != 0) return std::nullopt;
    std::string text;
    if (!readData(a, text, MaxManifestSize)) return std::nullopt;
    return parseManifest(text);
}

// The outcome of reading a folder's files for a backup. LeftOut: a file gone
// since the folder was listed (another program's temporary file, say), or one
// that cannot be opened; the backup of everything else is worth more than none.
enum class ReadResult { Done, Changed, LeftOut, Failed };

// Whether a failed open is the file's own case (gone, not ours to read, no
// longer a file) rather than the system's (out of file handles, say).
bool isTheFilesFault(int error) {
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == EACCES ||
           error == EPERM || error == ENXIO;
}

// Whether the file opened is the one first read: the same file (an atomic
// replace makes a new one), size and last write.
bool isSameFile(const struct stat& now, const struct stat& first) {
    return now.st_dev == first.st_dev && now.st_ino == first.st_ino &&
           now.st_size == first.st_size && now.st_mtim.tv_sec == first.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == first.st_mtim.tv_nsec;
}

// Reads the file whole, giving each piece to `use`: its size and digest, or
// Changed when it is not the file `first` describes (when `first` is given),
// or not as long as its size said. Without `first` (the first read), a file
// that is gone, cannot be opened or is no longer a regular file is LeftOut,
// with why; on the second read that is Changed, and the next try leaves it out.
ReadResult readFile(const std::string& path, struct stat& st, const struct stat* first,
                    std::string& digest, std::string& why,
                    const std::function<bool(const char*, size_t)>& use) {
    // Never waits on a pipe put in the file's place.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && isTheFilesFault(errno)) {
        why = std::strerror(errno);
        return first != nullptr ? ReadResult::Changed : ReadResult::LeftOut;
    }
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        why = "cannot read " + path + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return ReadResult::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        why = "no longer a file";
        return first != nullptr ? ReadResult::Changed : ReadResult::LeftOut;
    }
    if (first != nullptr && !isSameFile(st, *first)) {
        ::close(fd);
        return ReadResult::Changed;
    }
    Digest hash;
    char buffer[64 * 1024];
    int readError = 0;
    off_t total = 0;
    bool used = true;
    while (used) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readError = errno;
        if (n <= 0) break;
        total += n;
        hash.add(buffer, static_cast<size_t>(n));
        used = total <= st.st_size && use(buffer, static_cast<size_t>(n));
        // A read that gives less than asked once the size is read has come to
        // the file's end: no empty read needed to tell so.
        if (static_cast<size_t>(n) < sizeof buffer && total >= st.st_size) break;
    }
    ::close(fd);
    if (readError != 0) {
        why = "cannot read " + path + ": " + std::strerror(readError);
        return ReadResult::Failed;
    }
    if (!used && total <= st.st_size) return ReadResult::Failed;  // use() said why
    if (total != st.st_size) return ReadResult::Changed;
    digest = hash.hex();
    return ReadResult::Done;
}

// Reads every file of the folder for its digest (the manifest, which goes
// first, lists them), each item's stat then the open file's. A file left out
// goes from items (neither the manifest nor the archive holds it) into
// leftOut, with the reason.
ReadResult digestItems(const std::string& folder, std::vector<Item>& items,
                       std::vector<std::string>& leftOut, std::string& why) {
    std::vector<Item> kept;
    kept.reserve(items.size());
    for (Item& item : items) {
        if (!item.folder) {
            std::string reason;
            const ReadResult r =
                readFile(folder + "/" + item.relative, item.st, nullptr, item.digest, reason,
                         [](const char*, size_t) { return true; });
            if (r == ReadResult::LeftOut) {
                leftOut.push_back(item.relative + ": " + reason);
                continue;
            }
            if (r != ReadResult::Done) {
                why = reason;
                return r;
            }
        }
        kept.push_back(std::move(item));
    }
    items = std::move(kept);
    return ReadResult::Done;
}

// Archives the file, which must still be the one its digest was read from.
ReadResult addFile(archive* a, archive_entry* entry, const std::string& path, const Item& item,
                   std::string& why) {
    if (lib.archive_write_header(a, entry) != ARCHIVE_OK) {
        why = "cannot archive " + path + ": " + errorOf(a);
        return ReadResult::Failed;
    }
    struct stat st {};
    std::string digest;
    const ReadResult r =
        readFile(path, st, &item.st, digest, why, [&](const char* bytes, size_t n) {
            if (lib.archive_write_data(a, bytes, n) == static_cast<la_ssize_t>(n)) return true;
            why = "cannot archive " + path + ": " + errorOf(a);
            return false;
        });
    if (r == ReadResult::Done && digest != item.digest) return ReadResult::Changed;
    return r;
}

// The manifest's entries for the items, in their order.
std::vector<ManifestEntry> entriesOf(const std::vector<Item>& items) {
    std::vector<ManifestEntry> entries;
    entries.reserve(items.size());
    for (const Item& item : items)
        entries.push_back({DataPrefix + item.relative, item.folder,
                           item.folder ? 0 : static_cast<int64_t>(item.st.st_size), item.digest});
    return entries;
}

ReadResult writeEntries(archive* a, const std::string& folder, const std::vector<Item>& items,
                        const BackupManifest& manifest, std::string& why) {
    const std::string text = manifestText(manifest);
    std::unique_ptr<archive_entry, decltype(lib.archive_entry_free)> entry(lib.archive_entry_new(),
                                                                           lib.archive_entry_free);
    lib.archive_entry_set_pathname(entry.get(), ManifestName);
    lib.archive_entry_set_filetype(entry.get(), AE_IFREG);
    lib.archive_entry_set_perm(entry.get(), 0600);
    lib.archive_entry_set_size(entry.get(), static_cast<la_int64_t>(text.size()));
    lib.archive_entry_set_mtime(entry.get(), std::time(nullptr), 0);
    if (lib.archive_write_header(a, entry.get()) != ARCHIVE_OK ||
        lib.archive_write_data(a, text.data(), text.size()) !=
            static_cast<la_ssize_t>(text.size())) {
        why = errorOf(a);
        return ReadResult::Failed;
    }
    for (const Item& item : items) {
        lib.archive_entry_clear(entry.get());
        lib.archive_entry_set_pathname(entry.get(), (DataPrefix + item.relative).c_str());
        lib.archive_entry_copy_stat(entry.get(), &item.st);
        lib.archive_entry_set_uid(entry.get(), 0);
        lib.archive_entry_set_gid(entry.get(), 0);
        if (item.folder) {
            if (lib.archive_write_header(a, entry.get()) != ARCHIVE_OK) {
                why = errorOf(a);
                return ReadResult::Failed;
            }
        } else if (const ReadResult r =
                       addFile(a, entry.get(), folder + "/" + item.relative, item, why);
                   r != ReadResult::Done) {
            return r;
        }
    }
    return ReadResult::Done;
}

// libarchive's output, through the atomic writer (and so the fault hook).
la_ssize_t writeOut(archive* a, void* client, const void* buffer, size_t length) {
    auto* out = static_cast<StreamedReplacement*>(client);
    const WriteResult r = out->write(std::span(static_cast<const uint8_t*>(buffer), length));
    if (!r.ok()) {
        lib.archive_set_error(a, r.error, "Write error");  // as libarchive's own file writer says
        return -1;
    }
    return static_cast<la_ssize_t>(length);
}

// Writes the whole archive of the folder into the temporary file.
ReadResult archiveInto(StreamedReplacement& out, const std::string& folder,
                       const std::vector<Item>& items, const BackupManifest& manifest,
                       std::string& why) {
    WriteArchive a(lib.archive_write_new(), lib.archive_write_free);
    lib.archive_write_add_filter_gzip(a.get());
    lib.archive_write_set_format_pax_restricted(a.get());
    lib.archive_write_set_bytes_in_last_block(a.get(), 1);  // no padding past the data
    // As libarchive's own file writer does: the archive being written is never
    // taken into itself (a backup folder inside the data folder).
    struct stat self {};
    if (::fstat(out.fd(), &self) == 0)
        lib.archive_write_set_skip_file(a.get(), static_cast<la_int64_t>(self.st_dev),
                                        static_cast<la_int64_t>(self.st_ino));
    if (lib.archive_write_open(a.get(), &out, nullptr, writeOut, nullptr) != ARCHIVE_OK) {
        why = errorOf(a.get());
        return ReadResult::Failed;
    }
    if (const ReadResult r = writeEntries(a.get(), folder, items, manifest, why);
        r != ReadResult::Done)
        return r;
    if (lib.archive_write_close(a.get()) != ARCHIVE_OK) {
        why = errorOf(a.get());
        return ReadResult::Failed;
    }
    return ReadResult::Done;
}

bool refused(const WriteResult& r, std::string& why) {
    why = std::strerror(r.error);
    errno = r.error;  // EEXIST tells the caller to take another name
    return false;
}

}  // namespace

bool loadBackupLibraries(std::string& why) {
    static std::string loadError;
    static const bool loaded = bindBackupLibraries(loadError);
    if (!loaded) why = "libarchive and nettle cannot be loaded: " + loadError;
    return loaded;
}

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
    if (!loadBackupLibraries(why)) return false;
    // The temporary file names its process, so that a leftover is removed only
    // once that has gone: another folder's backup may be written beside it.
    const std::string temporaryPrefix =
        "." + std::string(fileNamePart(path)) + ".tmp-" + std::to_string(::getpid()) + ".";
    // Only the owner reads it, as the folder it was made of; it never takes
    // the place of another backup of the same name.
    // A file replaced or written between its two reads (its digest, then its
    // bytes into the archive) starts the backup again.
    for (int attempt = 1;; ++attempt) {
        std::vector<Item> items = itemsOf(folder);
        leftOut.clear();
        ReadResult r = digestItems(folder, items, leftOut, why);
        StreamedReplacement out(
            {.mode = 0600, .temporaryPrefix = temporaryPrefix, .onlyNew = true});
        if (r == ReadResult::Done) {
            BackupManifest listed = manifest;
            listed.entries = entriesOf(items);
            if (const WriteResult begun = out.begin(path); !begun.ok()) return refused(begun, why);
            r = archiveInto(out, folder, items, listed, why);
        }
        if (r == ReadResult::Done) {
            // Whole on the disk before it takes its name.
            if (const WriteResult committed = out.commit(); !committed.ok())
                return refused(committed, why);
            return true;
        }
        out.discard();
        if (r == ReadResult::Changed && attempt < BackupTries) continue;
        if (r == ReadResult::Changed) why = "its files kept changing while they were read";
        errno = EIO;
        return false;
    }
}

std::optional<BackupManifest> readManifest(const std::string& path) {
    if (std::string why; !loadBackupLibraries(why)) return std::nullopt;
    const ReadArchive a = openRead(path);
    if (!a) return std::nullopt;
    return manifestOf(a.get());
}

namespace {

// The mode a restored file is made with: the archive's, less the umask, as a
// file made by open() gets it.
mode_t restoredMode(archive_entry* entry) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return lib.archive_entry_perm(entry) & 0777 & ~mask;
}

// Streams the current entry's data into a new file of the restored folder,
// staged in the batch, with the entry's mode and last write. The data is read
// to its end even when the file cannot be written, as a damaged archive is
// reported before the disk; but never past the size the manifest lists, and
// it must end there with the listed digest.
ExtractResult restoreFile(archive* a, archive_entry* entry, const ManifestEntry& listed,
                          const std::string& out, FileBatch& batch, std::string& why) {
    const auto size = static_cast<uint64_t>(listed.size);
    if (lib.archive_entry_size_is_set(entry) != 0 &&
        static_cast<uint64_t>(lib.archive_entry_size(entry)) != size) {
        why = listed.name + " is " + std::to_string(lib.archive_entry_size(entry)) +
              " bytes, where its manifest lists " + std::to_string(size);
        return ExtractResult::Damaged;
    }
    StreamedReplacement file(
        {.mode = restoredMode(entry), .onlyNew = true, .modified = lib.archive_entry_mtime(entry)});
    WriteResult written = file.begin(out);
    Digest digest;
    char buffer[64 * 1024];
    uint64_t total = 0;
    for (;;) {
        const la_ssize_t n = lib.archive_read_data(a, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            why = "it is damaged: " + errorOf(a);
            return ExtractResult::Damaged;
        }
        total += static_cast<uint64_t>(n);
        if (total > size) {
            why = listed.name + " unpacks to more than the " + std::to_string(size) +
                  " bytes its manifest lists";
            return ExtractResult::Damaged;
        }
        digest.add(buffer, static_cast<size_t>(n));
        if (written.ok())
            written = file.write(
                std::span(reinterpret_cast<const uint8_t*>(buffer), static_cast<size_t>(n)));
    }
    if (total != size) {
        why = listed.name + " is " + std::to_string(total) + " bytes, where its manifest lists " +
              std::to_string(size);
        return ExtractResult::Damaged;
    }
    if (digest.hex() != listed.digest) {
        why = listed.name + " is not as it was backed up (its SHA-256 differs from the manifest's)";
        return ExtractResult::Damaged;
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

namespace {

// The manifest a restore takes, read from the archive's first entry: a whole
// one of this version, which the check takes.
ExtractResult takenManifest(archive* a, BackupManifest& manifest, const ManifestCheck& check,
                            std::string& why) {
    std::optional<BackupManifest> m = manifestOf(a);
    if (!m) {
        why = "it is no Dayvane backup";
        return ExtractResult::NotOurs;
    }
    if (m->version < 2) {
        why =
            "it was made by an older version of dayvane-data, whose manifest lists no sizes "
            "or digests to check it by (if you trust it, unpack its data/ folder with tar)";
        return ExtractResult::NotOurs;
    }
    if (check && !check(*m, why)) return ExtractResult::NotOurs;
    manifest = std::move(*m);
    return ExtractResult::Done;
}

// An entry's name as the manifest lists it: a folder's without its "/".
std::string listedName(archive_entry* entry) {
    std::string name =
        lib.archive_entry_pathname(entry) != nullptr ? lib.archive_entry_pathname(entry) : "";
    while (name.ends_with('/')) name.pop_back();
    return name;
}

}  // namespace

ExtractResult extractBackup(const std::string& path, const std::string& target, std::string& why,
                            const ManifestCheck& check) {
    if (!loadBackupLibraries(why)) return ExtractResult::CannotWrite;
    const ReadArchive a = openRead(path);
    if (!a) {
        why = "cannot read it as a backup archive";
        return ExtractResult::NotOurs;
    }
    BackupManifest manifest;
    if (const ExtractResult r = takenManifest(a.get(), manifest, check, why);
        r != ExtractResult::Done)
        return r;
    std::map<std::string, size_t> listed;  // each entry's name to its place in the manifest
    for (size_t i = 0; i < manifest.entries.size(); ++i) listed[manifest.entries[i].name] = i;
    std::vector<bool> seen(manifest.entries.size());
    if (::mkdir(target.c_str(), 0700) != 0) {
        why = "cannot make " + target + ": " + std::strerror(errno);
        return ExtractResult::CannotWrite;
    }
    FileBatch batch;                   // the files, all flushed at once
    std::vector<std::string> folders;  // made below the target
    archive_entry* entry = nullptr;
    int read;
    while ((read = lib.archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
        const std::string name = listedName(entry);
        const auto place = listed.find(name);
        const mode_t type = lib.archive_entry_filetype(entry);
        // The manifest's names are all below data/ (parseManifest), so an entry
        // that climbs out is no listed one.
        if (place == listed.end()) {
            why = "it holds " + name + ", which its manifest does not list";
            return ExtractResult::NotOurs;
        }
        if (type != (manifest.entries[place->second].folder ? AE_IFDIR : AE_IFREG)) {
            why = name + " is not the kind of entry its manifest lists";
            return ExtractResult::NotOurs;
        }
        if (seen[place->second]) {
            why = "it holds " + name + " twice";
            return ExtractResult::NotOurs;
        }
        seen[place->second] = true;
        const std::string out = target + "/" + *dataPathOf(name.c_str());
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
        if (const ExtractResult r =
                restoreFile(a.get(), entry, manifest.entries[place->second], out, batch, why);
            r != ExtractResult::Done)
            return r;
    }
    if (read != ARCHIVE_EOF) {
        why = "it is damaged: " + errorOf(a.get());
        return ExtractResult::Damaged;
    }
    for (size_t i = 0; i < seen.size(); ++i) {
        if (!seen[i]) {
            why = "it lacks " + manifest.entries[i].name + ", which its manifest lists";
            return ExtractResult::Damaged;
        }
    }
    return commitRestored(batch, folders, why);
}

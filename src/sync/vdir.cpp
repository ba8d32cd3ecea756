#include "sync/vdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/fnv1a.h"

namespace {

constexpr std::string_view TemporaryPrefix = ".dayvane-";  // then six characters of mkostemp

FileResult failure(const std::string& path) { return {false, path + ": " + std::strerror(errno)}; }

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// A rename is durable once its folder is synced. Some file systems cannot sync a
// folder (EINVAL); the rename has happened then and there is nothing more to do.
bool syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

std::string pathIn(const std::string& folder, std::string_view name) {
    std::string path = folder;
    path += '/';
    path += name;
    return path;
}

// Flushes one written file to the disk.
bool syncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

FileResult listVdir(const std::string& folder, std::string_view extension,
                    std::vector<std::string>& names) {
    names.clear();
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return failure(folder);
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || !endsWith(name, extension)) continue;
        struct stat info;
        if (::fstatat(::dirfd(dir.get()), name.c_str(), &info, 0) != 0) continue;
        if (S_ISREG(info.st_mode)) names.push_back(name);
        errno = 0;
    }
    if (errno != 0) return failure(folder);
    std::sort(names.begin(), names.end());
    return {};
}

FileResult readWholeFile(const std::string& path, std::string& text) {
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failure(path);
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
    std::string temporary = folder + "/" + std::string(TemporaryPrefix) + "XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return failure(folder + "/" + name);
    const std::string target = folder + "/" + name;
    bool ok = writeAll(fd, text) && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    int savedErrno = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok) {
        ok = ::rename(temporary.c_str(), target.c_str()) == 0;
        savedErrno = errno;
    } else if (savedErrno == 0) {
        savedErrno = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        errno = savedErrno;
        return failure(target);
    }
    if (!syncFolder(folder)) return failure(folder);
    return {};
}

ItemBatch::~ItemBatch() {
    for (const Staged& s : staged_) ::unlink(s.temporary.c_str());
}

FileResult ItemBatch::add(const std::string& name, std::string_view text) {
    Staged s{folder_ + "/" + std::string(TemporaryPrefix) + "XXXXXX", folder_ + "/" + name};
    const int fd = ::mkostemp(s.temporary.data(), O_CLOEXEC);
    if (fd < 0) return failure(s.target);
    bool ok = writeAll(fd, text) && ::fchmod(fd, 0600) == 0;
    const int savedErrno = errno;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        ::unlink(s.temporary.c_str());
        errno = savedErrno != 0 ? savedErrno : errno;
        return failure(s.target);
    }
    staged_.push_back(std::move(s));
    return {};
}

FileResult ItemBatch::commit() {
    if (staged_.empty()) return {};
    // A few items are flushed one by one; many at once by syncing the whole file
    // system, which costs about as much as one of them.
    constexpr size_t FewItems = 16;
    if (staged_.size() <= FewItems) {
        for (const Staged& s : staged_)
            if (!syncFile(s.temporary)) return failure(s.target);
    } else {
        const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return failure(folder_);
        const bool flushed = ::syncfs(fd) == 0;
        ::close(fd);
        if (!flushed) return failure(folder_);
    }
    while (!staged_.empty()) {
        const Staged& s = staged_.back();
        if (::rename(s.temporary.c_str(), s.target.c_str()) != 0) return failure(s.target);
        staged_.pop_back();
    }
    if (!syncFolder(folder_)) return failure(folder_);
    return {};
}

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

FileResult removeFiles(const std::string& folder, const std::vector<std::string>& names) {
    if (names.empty()) return {};
    for (const std::string& name : names) {
        const std::string path = pathIn(folder, name);
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return failure(path);
    }
    if (!syncFolder(folder)) return failure(folder);
    return {};
}

FileResult makeFolder(const std::string& folder) {
    const size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !folderExists(folder.substr(0, slash)))
        if (FileResult parent = makeFolder(folder.substr(0, slash)); !parent.ok) return parent;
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

bool usableItemName(std::string_view name) {
    if (name.empty() || name[0] == '.') return false;
    for (const char c : name)
        if (c == '/' || c == '\t' || c == '\n' || c == '\r') return false;
    return true;
}

uint64_t contentHash(std::string_view text) { return fnv1a(text); }

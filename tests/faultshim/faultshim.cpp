// Loaded with LD_PRELOAD into a program under test, to make the faults a test
// cannot make otherwise as root:
//   DAYVANE_FAULT_KILL_AT=N    the program is killed (SIGKILL) just before its Nth
//                              write, rename or unlink, as a power cut would stop it;
//   DAYVANE_FAULT_FULL=PREFIX  every write to a file whose path begins with PREFIX
//                              fails with ENOSPC, as on a full disk;
//   DAYVANE_FAULT_FAIL_AT=N:E  the Nth such call fails with errno E (EIO, ENOSPC),
//                              as a failing disk would make it fail.
// DAYVANE_FAULT_CALLS=all counts every call that takes part in changing a file:
// also each open for writing (open, openat, mkostemp), each link, each fsync and the close
// of a file opened for writing. DAYVANE_FAULT_COUNT=FILE appends the number of
// the counted calls made to FILE at exit, so a test knows how many points there
// are to kill at; DAYVANE_FAULT_LOG=FILE appends one line a call ("N call path").

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long calls = 0;

long numberFrom(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::atol(value) : 0L;
}

long killAt() {
    static const long at = numberFrom("DAYVANE_FAULT_KILL_AT");
    return at;
}

long failAt() {
    static const long at = numberFrom("DAYVANE_FAULT_FAIL_AT");
    return at;
}

// The errno of DAYVANE_FAULT_FAIL_AT, after its colon.
int failError() {
    static const int error = [] {
        const char* value = std::getenv("DAYVANE_FAULT_FAIL_AT");
        const char* colon = value != nullptr ? std::strchr(value, ':') : nullptr;
        if (colon == nullptr) return EIO;
        return std::strcmp(colon + 1, "ENOSPC") == 0 ? ENOSPC : EIO;
    }();
    return error;
}

bool everyCall() {
    static const bool all = [] {
        const char* value = std::getenv("DAYVANE_FAULT_CALLS");
        return value != nullptr && std::strcmp(value, "all") == 0;
    }();
    return all;
}

// The files opened for writing, whose close is counted in the "all" mode.
std::bitset<65536> writtenFds;

void logCall(const char* call, const char* path) {
    const char* file = std::getenv("DAYVANE_FAULT_LOG");
    if (file == nullptr) return;
    // Plain stdio would call the counted functions again: the line goes out with
    // the real calls, through the system call numbers' own wrappers.
    char line[PATH_MAX + 64];
    const int n = std::snprintf(line, sizeof line, "%ld %s %s\n", calls, call, path);
    static auto realOpen =
        reinterpret_cast<int (*)(const char*, int, ...)>(dlsym(RTLD_NEXT, "open"));
    static auto realWrite =
        reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(dlsym(RTLD_NEXT, "write"));
    static auto realClose = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"));
    const int fd = realOpen(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!realWrite(fd, line, static_cast<size_t>(n));
    realClose(fd);
}

void pathOfFd(int fd, char (&path)[PATH_MAX]) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    path[n > 0 ? n : 0] = 0;
}

// Counts one call that changes a file, and dies at the chosen one; true when
// this call is to fail (errno set).
bool step(const char* call, const char* path) {
    ++calls;
    logCall(call, path);
    if (killAt() > 0 && calls == killAt()) ::raise(SIGKILL);
    if (failAt() > 0 && calls == failAt()) {
        errno = failError();
        return true;
    }
    return false;
}

bool stepFd(const char* call, int fd) {
    char path[PATH_MAX];
    pathOfFd(fd, path);
    return step(call, path);
}

bool onFullDisk(int fd) {
    const char* prefix = std::getenv("DAYVANE_FAULT_FULL");
    if (prefix == nullptr || prefix[0] == 0) return false;
    char path[PATH_MAX];
    pathOfFd(fd, path);
    return std::strncmp(path, prefix, std::strlen(prefix)) == 0;
}

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// A file opened only to read, or opened for reading and writing to see that it
// may be written (as box.dat is), is not a call that changes a file.
bool opensForWriting(int flags) { return (flags & (O_WRONLY | O_CREAT | O_TRUNC)) != 0; }

void remember(int fd) {
    if (fd >= 0 && static_cast<size_t>(fd) < writtenFds.size()) writtenFds.set(fd);
}

struct CountAtExit {
    ~CountAtExit() {
        const char* file = std::getenv("DAYVANE_FAULT_COUNT");
        if (file == nullptr) return;
        if (FILE* out = std::fopen(file, "a")) {
            std::fprintf(out, "%ld\n", calls);
            std::fclose(out);
        }
    }
} countAtExit;

mode_t modeOf(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t n) {
    static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (fd > 2) {
        if (stepFd("write", fd)) return -1;
        if (onFullDisk(fd)) {
            errno = ENOSPC;
            return -1;
        }
    }
    return next(fd, buffer, n);
}

int rename(const char* from, const char* to) {
    static auto next = real<int (*)(const char*, const char*)>("rename");
    if (step("rename", to)) return -1;
    return next(from, to);
}

int unlink(const char* path) {
    static auto next = real<int (*)(const char*)>("unlink");
    if (step("unlink", path)) return -1;
    return next(path);
}

int link(const char* from, const char* to) {
    static auto next = real<int (*)(const char*, const char*)>("link");
    if (everyCall() && step("link", to)) return -1;
    return next(from, to);
}

int open(const char* path, int flags, ...) {
    static auto next = real<int (*)(const char*, int, ...)>("open");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    const bool counted = everyCall() && opensForWriting(flags);
    if (counted && step("open", path)) return -1;
    const int fd = next(path, flags, mode);
    if (counted) remember(fd);
    return fd;
}

int open64(const char* path, int flags, ...) {
    static auto next = real<int (*)(const char*, int, ...)>("open64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    const bool counted = everyCall() && opensForWriting(flags);
    if (counted && step("open", path)) return -1;
    const int fd = next(path, flags, mode);
    if (counted) remember(fd);
    return fd;
}

int openat(int dir, const char* path, int flags, ...) {
    static auto next = real<int (*)(int, const char*, int, ...)>("openat");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    const bool counted = everyCall() && opensForWriting(flags);
    if (counted && step("openat", path)) return -1;
    const int fd = next(dir, path, flags, mode);
    if (counted) remember(fd);
    return fd;
}

int mkostemp(char* pattern, int flags) {
    static auto next = real<int (*)(char*, int)>("mkostemp");
    if (everyCall() && step("openat", pattern)) return -1;
    const int fd = next(pattern, flags);
    if (everyCall()) remember(fd);
    return fd;
}

int fsync(int fd) {
    static auto next = real<int (*)(int)>("fsync");
    if (everyCall() && stepFd("fsync", fd)) return -1;
    return next(fd);
}

int close(int fd) {
    static auto next = real<int (*)(int)>("close");
    const bool counted =
        everyCall() && fd >= 0 && static_cast<size_t>(fd) < writtenFds.size() && writtenFds[fd];
    if (!counted) return next(fd);
    const bool fails = stepFd("close", fd);
    writtenFds.reset(fd);
    const int result = next(fd);
    if (fails) {
        // The file is closed all the same, as a close reporting a late write
        // error leaves it.
        errno = failError();
        return -1;
    }
    return result;
}

}  // extern "C"

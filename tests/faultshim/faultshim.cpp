// Loaded with LD_PRELOAD into a program under test, to make the faults a test
// cannot make otherwise as root:
//   DAYVANE_FAULT_KILL_AT=N    the program is killed (SIGKILL) just before its Nth
//                              write, rename or unlink, as a power cut would stop it;
//   DAYVANE_FAULT_FULL=PREFIX  every write to a file whose path begins with PREFIX
//                              fails with ENOSPC, as on a full disk.
// DAYVANE_FAULT_COUNT=FILE appends the number of such calls made to FILE at
// exit, so a test knows how many points there are to kill at.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long calls = 0;

long killAt() {
    static const long at = [] {
        const char* value = std::getenv("DAYVANE_FAULT_KILL_AT");
        return value != nullptr ? std::atol(value) : 0L;
    }();
    return at;
}

// Counts one call that changes a file, and dies at the chosen one.
void step() {
    ++calls;
    if (killAt() > 0 && calls == killAt()) ::raise(SIGKILL);
}

bool onFullDisk(int fd) {
    const char* prefix = std::getenv("DAYVANE_FAULT_FULL");
    if (prefix == nullptr || prefix[0] == 0) return false;
    char link[64];
    char path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = 0;
    return std::strncmp(path, prefix, std::strlen(prefix)) == 0;
}

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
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

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t n) {
    static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (fd > 2) {
        step();
        if (onFullDisk(fd)) {
            errno = ENOSPC;
            return -1;
        }
    }
    return next(fd, buffer, n);
}

int rename(const char* from, const char* to) {
    static auto next = real<int (*)(const char*, const char*)>("rename");
    step();
    return next(from, to);
}

int unlink(const char* path) {
    static auto next = real<int (*)(const char*)>("unlink");
    step();
    return next(path);
}

}  // extern "C"

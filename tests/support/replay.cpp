/*
 * Runs the replay program as a child process in a temporary folder of its own and hands the test
 * its exit status, output, trace and page images. A run goes from options to a command line and
 * environment, then through a spawn on two pipes, a timed collection of both, and the reaping of
 * the child. Runs as another user take a fork instead, since root has to change identity before
 * the exec. Most helpers record a GoogleTest failure and return an empty or negative value, so
 * callers go on rather than catch exceptions. Page images are read back from PNG files when a test
 * asks for them.
 */
#include "support/replay.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/graph.h"
#include "png/palettepng.h"
#include "support/buildpaths.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// A replay run takes well under a second, the hostile imports a few seconds
// of CPU. The limit only catches a run that hangs, and says so before CTest
// stops the whole test (its TIMEOUT: 300 s under the sanitizers, 120 s
// otherwise): on a loaded machine (./test's other builds and suites beside
// it, or another ./test) a run that needs a second of CPU may wait a minute
// for it, so a limit near the run's own time fails a sound program. Bounds
// on the work itself are CPU limits (prlimit), which load does not move.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DAYVANE_TESTS_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(DAYVANE_TESTS_SANITIZED)
// 270 s is 30 s less than CTest's 300 s, which leaves time to kill the child and print what it
// wrote.
constexpr int RunTimeoutMs = 270000;
#else
// The same margin idea without the sanitizers: 100 s against CTest's 120 s.
constexpr int RunTimeoutMs = 100000;
#endif

// The CPU seconds a running process has used (user and system), from
// /proc/PID/stat; -1 when it cannot be read.
double cpuSecondsOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t end = stat.rfind(')');  // the name may hold spaces
    if (end == std::string::npos) return -1;
    // Two characters on from the parenthesis, past it and the space, stands field 3, which is why
    // the count below starts at 3 and not at 1.
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n) {  // fields 14 and 15: utime, stime
        if (n == 14) user = std::stoull(field);
        if (n == 15) system = std::stoull(field);
    }
    // Both times are in clock ticks: with 100 ticks a second, 150 user and 50 system ticks make
    // 2.0 s.
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// Nothing comes back when the file cannot be opened. An empty file gives an empty string, so
// callers can tell the two apart.
std::optional<std::string> readWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string nameOf(std::string_view name) { return std::string(name); }

// A newline ends a line and does not start another: "a\n\nb\n" gives "a", "" and "b". A last line
// without a newline still counts.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The first element is both the path that is executed and the child's argv[0]. Extra arguments go
// last, after everything derived from the options.
std::vector<std::string> commandLine(const TempDir& dir, const ReplayOptions& options) {
    std::vector<std::string> args = {testpaths::replay,
                                     "--dir",
                                     dir.path().string(),
                                     "--date",
                                     options.date,
                                     "--time",
                                     options.time,
                                     "--keys",
                                     options.keys,
                                     "--shots",
                                     (dir.outputs() / "shots").string(),
                                     "--trace",
                                     (dir.outputs() / "trace.txt").string()};
    if (options.printerOut) {
        args.insert(args.end(), {"--printer-out", (dir.outputs() / "printer.out").string()});
    }
    if (!options.adapter.empty()) {
        args.insert(args.end(), {"--adapter", options.adapter});
    }
    if (!options.failRegister.empty()) {
        args.insert(args.end(), {"--fail-register", options.failRegister});
    }
    // Tested for presence, not for emptiness, so an empty status is still passed on, while an
    // empty adapter or register above means no argument at all.
    if (options.printerStatus) {
        args.insert(args.end(), {"--printer-status", *options.printerStatus});
    }
    args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());
    return args;
}

// Filled by spawn. Then collect closes both descriptors and waitForExit reaps the process, in that
// order.
struct Child {
    pid_t pid = -1;
    int outFd = -1;  // read end of its standard output
    int errFd = -1;  // read end of its standard error
};

// Starts the program with its standard output and error on pipes; standard
// input is /dev/null, so nothing can wait on the terminal.
// The test's environment with the changes: "NAME=value" sets, "NAME" removes.
std::vector<std::string> changedEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    for (const std::string& change : changes) {
        std::string name = change.substr(0, change.find('='));
        // The "=" is part of the comparison, so a change to TZ leaves TZDIR alone. Old entries go
        // before the new one is added, so of "A=1" and "A=2" in one list the later wins and the
        // name stands there once.
        std::erase_if(env, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
        if (change.find('=') != std::string::npos) {
            env.push_back(change);
        }
    }
    return env;
}

// The pointers lead into the strings themselves, so the vector must outlive the list and stay
// unchanged while it is used. The null pointer at the end is how exec finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> list;
    list.reserve(strings.size() + 1);
    for (std::string& s : strings) {
        list.push_back(s.data());
    }
    list.push_back(nullptr);
    return list;
}

// Becomes the user: root drops its supplementary groups and changes the group
// while it still may; anyone else can only already be that user.
// Async-signal-safe, for the child between fork and exec.
bool becomeUser(const Identity& identity) {
    // Without root nothing is changed: the call succeeds when the process already has both the
    // wanted user and group.
    if (geteuid() != 0) {
        return geteuid() == identity.uid && getegid() == identity.gid;
    }
    return setgroups(0, nullptr) == 0 && setgid(identity.gid) == 0 && setuid(identity.uid) == 0;
}

// Sends errno to the parent on `report` and ends the child with `status`.
[[noreturn]] void childFailed(int report, int status) {
    // Saved first, because the write below may set errno itself.
    int error = errno;
    ssize_t sent = write(report, &error, sizeof error);
    static_cast<void>(sent);  // the exit status tells the parent as much
    // _exit skips the exit handlers and stdio buffers that the child copied from the test process.
    _exit(status);
}

// Waits for the child to close its end of `report` (by exec, exit or closing it
// once it may go on) and returns the errno it sent first; 0 when it sent none.
int childError(int report) {
    int error = 0;
    ssize_t got = 0;
    do {
        got = read(report, &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report);
    return got == ssize_t(sizeof error) ? error : 0;
}

// posix_spawn cannot change the user, so a run as another one forks, becomes
// that user and execs. Returns 0 once the program runs, otherwise the errno.
int forkExecAs(const Identity& identity, char** argv, char** envp, int outFd, int errFd,
               pid_t& pid) {
    int report[2];
    // Close-on-exec makes the pipe report success: a working execve closes the child's write end,
    // and the parent reads end of file with no errno before it.
    if (pipe2(report, O_CLOEXEC) != 0) {
        return errno;
    }
    // Empties the stdio buffers before they are copied, so that pending text cannot come out
    // twice.
    std::fflush(nullptr);
    pid = fork();
    if (pid < 0) {
        int error = errno;
        close(report[0]);
        close(report[1]);
        return error;
    }
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        // dup2 clears close-on-exec on the copies, so descriptors 0, 1 and 2 survive the exec
        // while the originals close. The user is changed last, once the descriptors are in place.
        if (in < 0 || dup2(in, 0) < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0 ||
            !becomeUser(identity)) {
            childFailed(report[1], 127);
        }
        execve(argv[0], argv, envp);
        childFailed(report[1], 127);
    }
    // The parent's own write end has to go before the read: while it is open the pipe never
    // reaches end of file, and a successful start would block here.
    close(report[1]);
    int error = childError(report[0]);
    if (error != 0) {
        int wstatus = 0;
        // The program never ran, so nobody else will wait for this child; reaping it here leaves
        // no zombie.
        waitpid(pid, &wstatus, 0);
    }
    return error;
}

// The vectors are taken by value because argv and envp point into them and need writable strings
// of their own.
bool spawn(std::vector<std::string> args, std::vector<std::string> env,
           const std::optional<Identity>& identity, Child& child) {
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        return false;
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return false;
    }
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);
    int rc = 0;
    if (identity) {
        rc = forkExecAs(*identity, argv.data(), envp.data(), outPipe[1], errPipe[1], child.pid);
    } else {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        // posix_spawn returns the error number instead of setting errno, as forkExecAs does, so
        // one check below serves both ways of starting.
        rc = posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
    }
    // The parent gives up the write ends, or collect would never see end of file after the child
    // is gone.
    close(outPipe[1]);
    close(errPipe[1]);
    child.outFd = outPipe[0];
    child.errFd = errPipe[0];
    if (rc != 0) {
        close(child.outFd);
        close(child.errFd);
        ADD_FAILURE() << "cannot start " << args[0]
                      << (identity ? " as user " + std::to_string(identity->uid) : "") << ": "
                      << std::strerror(rc);
        return false;
    }
    return true;
}

// Collects the child's output until both pipes close or the time runs out.
bool collect(Child& child, std::string& out, std::string& err) {
    // A fixed point in time, so that neither signals nor a slow trickle of output can stretch the
    // limit.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(RunTimeoutMs);
    // Both pipes are watched together. Reading one to its end first could hang: a child that fills
    // the other pipe stops there and never closes the first.
    pollfd fds[2] = {{child.outFd, POLLIN, 0}, {child.errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    bool inTime = true;
    while (open > 0 && inTime) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        int n = left.count() > 0 ? poll(fds, 2, int(left.count())) : 0;
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the time is up; a poll error other than an interruption ends the collection
        // in the same way.
        if (n <= 0) {
            inTime = false;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, a hang-up included: the read returns what is still in the
            // pipe, and then 0.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, size_t(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll skips negative descriptors, so a finished pipe drops out while the other
                // goes on.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // After a timeout, what is still open is closed here, so the caller has no descriptors to
    // close in either case.
    for (pollfd& p : fds) {
        if (p.fd >= 0) {
            close(p.fd);
        }
    }
    return inTime;
}

// The exit status; -1 when it ended by a signal (then in *killedBy, or a test
// failure when the caller expects none).
int waitForExit(pid_t pid, int* killedBy = nullptr) {
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    if (WIFEXITED(wstatus)) {
        return WEXITSTATUS(wstatus);
    }
    // Whether a signal is a fault depends on the caller: a pointer takes the number quietly, a
    // null pointer turns it into a test failure.
    if (killedBy != nullptr) {
        *killedBy = WTERMSIG(wstatus);
    } else {
        ADD_FAILURE() << "the program ended by signal " << WTERMSIG(wstatus) << " ("
                      << strsignal(WTERMSIG(wstatus)) << ")";
    }
    return -1;
}

void copyPicture(TempDir& dir) {
    // A picture the test put there itself stays, faulty ones included. This also lets a second run
    // work in a folder that has since been made read-only.
    if (dir.exists("KUVA.frc")) {
        return;
    }
    std::error_code ec;
    if (fs::exists(testpaths::picture, ec)) {
        fs::copy_file(testpaths::picture, dir.path() / "KUVA.frc", ec);
        if (ec) {
            ADD_FAILURE() << "cannot copy " << testpaths::picture << ": " << ec.message();
        }
    }
}

// Runs `part` in a child process that first becomes the user, and returns the
// child's exit status (what `part` returned, 0 ... 255); -1 when it could not
// fork or the child did not exit. An errno of becoming the user goes to becomeError.
int runInChildAs(const Identity& identity, int& becomeError, const std::function<int()>& part) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        return -1;
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        if (!becomeUser(identity)) {
            childFailed(report[1], 127);
        }
        // Closed before the part runs, so the parent learns at once that the change of user worked
        // and does not wait in childError for the part to end.
        close(report[1]);
        // An exit status holds eight bits: 256 arrives as 0 and -1 as 255.
        _exit(part() & 0xff);
    }
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        return -1;
    }
    becomeError = childError(report[0]);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

}  // namespace

std::optional<Identity> unprivilegedIdentity(std::string& whyNot) {
    // A test that is not run by root is already unprivileged, so its own identity serves and no
    // change of user is needed.
    if (geteuid() != 0) {
        return Identity{geteuid(), getegid()};
    }
    // Stands in when the system has no user called nobody.
    Identity nobody{65534, 65534};
    if (const passwd* entry = getpwnam("nobody")) {
        nobody = {entry->pw_uid, entry->pw_gid};
    }
    std::error_code ec;
    const std::string temp = fs::temp_directory_path(ec).string();
    if (ec) {
        whyNot = "no temporary folder: " + ec.message();
        return std::nullopt;
    }
    // Tried in a child, so that this process stays root.
    int becomeError = 0;
    // The stage is 0 when both checks pass, 1 when the temporary folder refuses, 2 when the
    // program cannot be run, and -1 when the child gave no exit status. becomeError is looked at
    // first, since the part has not run when it is set.
    const int stage = runInChildAs(nobody, becomeError, [&] {
        // access checks the real user, not the effective one. That fits here because setuid called
        // by root changes both.
        if (access(temp.c_str(), W_OK | X_OK) != 0) {
            return 1;
        }
        return access(testpaths::replay, X_OK) != 0 ? 2 : 0;
    });
    const std::string user = "user " + std::to_string(nobody.uid);
    if (becomeError != 0) {
        whyNot = "root cannot become " + user + ": " + std::strerror(becomeError);
    } else if (stage != 0) {
        whyNot = user + (stage == 1   ? " cannot write in " + temp
                         : stage == 2 ? " cannot run " + std::string(testpaths::replay)
                                      : " could not be tried");
    }
    return becomeError == 0 && stage == 0 ? std::optional(nobody) : std::nullopt;
}

// The part works on a forked copy of the test: variables it changes and failures it records stay
// in the child. Its returned number is what comes back, so results have to go through that or
// through files.
int runAs(const Identity& identity, const std::function<int()>& part) {
    int becomeError = 0;
    const int status = runInChildAs(identity, becomeError, part);
    if (becomeError != 0) {
        ADD_FAILURE() << "cannot become user " << identity.uid << ": "
                      << std::strerror(becomeError);
        return -1;
    }
    if (status < 0) {
        ADD_FAILURE() << "the part run as user " << identity.uid << " did not exit";
    }
    return status;
}

uint8_t Image::at(int x, int y) const {
    // 255 is not one of the 16 colour numbers, so a point outside the page matches no expected
    // colour.
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return 255;
    }
    return index[size_t(y) * size_t(width) + size_t(x)];
}

int Image::count(int x1, int y1, int x2, int y2, int colour) const {
    // The corners may come in either order and both are included; parts outside the page are cut
    // off. The area (40, 1) to (229, 9) holds 190 x 9 = 1710 points.
    int left = std::max(std::min(x1, x2), 0);
    int right = std::min(std::max(x1, x2), width - 1);
    int top = std::max(std::min(y1, y2), 0);
    int bottom = std::min(std::max(y1, y2), height - 1);
    int n = 0;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            n += at(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

Image readPng(const fs::path& path) {
    std::optional<PaletteImage> png = readPalettePng(path.string());
    if (!png) {
        ADD_FAILURE() << "no readable 8-bit palette PNG at " << path;
        return {};
    }
    // With exactly this palette an index is the colour number itself, so tests can compare points
    // with numbers such as 6 or 15.
    if (png->palette != std::vector<uint32_t>(StandardColours.begin(), StandardColours.end())) {
        ADD_FAILURE() << path << " does not have the 16 standard colours as its palette";
        return {};
    }
    return Image{png->width, png->height, std::move(png->index)};
}

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "dayvane-test.XXXXXX").string();
    // mkdtemp writes the final name over the X's, so the string afterwards holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary folder: " << std::strerror(errno);
        return;
    }
    // Set after success alone: an empty root_ tells the destructor that there is nothing to
    // remove.
    root_ = pattern;
    // The data folder and the outputs lie side by side, so traces and shots do not turn up in
    // list().
    dir_ = root_ / "dir";
    out_ = root_ / "out";
    fs::create_directory(dir_);
    fs::create_directory(out_);
}

TempDir::~TempDir() {
    if (root_.empty()) {
        return;
    }
    // The variable being set is enough, whatever its value.
    if (std::getenv("DAYVANE_KEEP_TEST_DIRS") != nullptr) {
        std::fprintf(stderr, "test folder kept: %s\n", root_.c_str());
        return;
    }
    std::error_code ec;
    // A test may have made a folder read-only; the removal must not fail on it.
    for (const auto& entry : fs::recursive_directory_iterator(root_, ec)) {
        if (entry.is_directory(ec)) {
            // The iterator enters a folder on its next step, so the rights given here come in time
            // to list it, and later to remove its entries.
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    // The iteration does not visit the root itself, so it gets its rights separately.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

void TempDir::put(std::string_view name, std::string_view bytes) {
    std::ofstream file(dir_ / nameOf(name), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    // Flushed before the check, because a full disk may not show until the buffer is written, and
    // the destructor would not report it.
    if (!file.flush()) {
        ADD_FAILURE() << "cannot write " << (dir_ / nameOf(name));
    }
}

void TempDir::putFixture(std::string_view name, std::string_view fixture) {
    fs::path source = fs::path(testpaths::fixtures) / nameOf(fixture);
    std::optional<std::string> bytes = readWholeFile(source);
    if (!bytes) {
        ADD_FAILURE() << "no fixture " << source;
        return;
    }
    put(name, *bytes);
}

std::optional<std::string> TempDir::read(std::string_view name) const {
    std::error_code ec;
    // A folder of that name counts as absent. Linux can open one for reading, and it would then
    // pass for an empty file.
    if (!fs::is_regular_file(dir_ / nameOf(name), ec)) {
        return std::nullopt;
    }
    return readWholeFile(dir_ / nameOf(name));
}

bool TempDir::exists(std::string_view name) const {
    std::error_code ec;
    return fs::exists(dir_ / nameOf(name), ec);
}

void TempDir::setYear(std::string_view name, int year) {
    std::tm midYear = {};
    // Noon on 1 July (tm_mon counts from 0) is far from either end of the year, so no time zone
    // can move the file into a neighbouring one.
    midYear.tm_year = year - 1900;
    midYear.tm_mon = 6;
    midYear.tm_mday = 1;
    midYear.tm_hour = 12;
    midYear.tm_isdst = -1;
    timespec times[2] = {{std::mktime(&midYear), 0}, {std::mktime(&midYear), 0}};
    if (utimensat(AT_FDCWD, (dir_ / nameOf(name)).c_str(), times, 0) != 0) {
        ADD_FAILURE() << "cannot set the date of " << (dir_ / nameOf(name)) << ": "
                      << std::strerror(errno);
    }
}

std::vector<std::string> TempDir::list() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir_, ec)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory lists its entries in no fixed order; sorting makes lists comparable between
    // runs.
    std::sort(names.begin(), names.end());
    return names;
}

// mkdtemp makes the folder for its owner alone, so another user could not even enter it before
// this. Giving files to a different user takes root; giving them to oneself does not.
void TempDir::giveTo(const Identity& identity) {
    auto give = [&](const fs::path& path) {
        // lchown changes a symbolic link itself, not the file it points to.
        if (lchown(path.c_str(), identity.uid, identity.gid) != 0) {
            ADD_FAILURE() << "cannot give " << path << " to user " << identity.uid << ": "
                          << std::strerror(errno);
        }
    };
    give(root_);
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(root_, ec)) {
        give(entry.path());
    }
}

Image ReplayResult::shot(std::string_view name, int page) const {
    // Page 0 of the shot "screen" is screen-page0.png.
    return readPng(shots / (nameOf(name) + "-page" + std::to_string(page) + ".png"));
}

Image ReplayResult::finalPage(int page) const { return shot("final", page); }

std::vector<std::string> ReplayResult::traceLines() const { return splitLines(trace); }

std::vector<TextEvent> ReplayResult::texts() const {
    std::vector<TextEvent> events;
    for (const std::string& line : traceLines()) {
        if (line.rfind("text ", 0) != 0) {
            continue;
        }
        // text PAGE X Y COLOUR FONT SIZE TEXT: six fields, then the text to the end.
        std::istringstream fields(line.substr(5));
        TextEvent event;
        fields >> event.page >> event.x >> event.y >> event.colour >> event.font >> event.size;
        // Checked before the text is read, so an event whose text is empty is still a good one.
        if (!fields) {
            ADD_FAILURE() << "bad text event: " << line;
            continue;
        }
        std::string rest;
        std::getline(fields, rest);
        // Just the one separating space is dropped; spaces that begin the text itself stay.
        event.text = unescapeTraceText(rest.empty() ? rest : rest.substr(1));
        events.push_back(std::move(event));
    }
    return events;
}

// Compares whole lines as the trace holds them, so escapes must be given in their escaped form.
bool ReplayResult::traceHas(std::string_view line) const {
    std::vector<std::string> lines = traceLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Counts by prefix: "key 1" also counts a line "key 104". End the prefix with a space where that
// matters.
int ReplayResult::count(std::string_view prefix) const {
    int n = 0;
    for (const std::string& line : traceLines()) {
        n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return n;
}

std::string unescapeTraceText(std::string_view text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        // The doubled backslash is tried first, so an escaped backslash followed by x41 stays the
        // text \x41, while a single \x41 becomes the letter A. A sequence that is neither is
        // copied as it stands.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            bytes += '\\';
            i += 1;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
                   std::isxdigit(uint8_t(text[i + 2])) && std::isxdigit(uint8_t(text[i + 3]))) {
            bytes += char(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
            i += 3;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
    // Without this the kernel ends the process at the first write past the limit.
    previousHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = {};
    getrlimit(RLIMIT_FSIZE, &limit);
    previousLimit_ = limit.rlim_cur;
    // The soft limit alone is lowered; with the hard limit untouched, the destructor may raise it
    // again without root. Children started meanwhile inherit both the limit and the ignored
    // signal.
    limit.rlim_cur = rlim_t(bytes);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        ADD_FAILURE() << "cannot limit the file size: " << std::strerror(errno);
    }
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit = {};
    getrlimit(RLIMIT_FSIZE, &limit);
    // The limit goes back before the signal handler, so that no write can meet the low limit with
    // the signal active again.
    limit.rlim_cur = rlim_t(previousLimit_);
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, previousHandler_);
}

ProcessRun runProcess(const std::vector<std::string>& args,
                      const std::vector<std::string>& environment,
                      const std::function<void(pid_t)>& whileRunning,
                      const std::optional<Identity>& identity, bool mayBeKilled) {
    ProcessRun run;
    Child child;
    if (!spawn(args, changedEnvironment(environment), identity, child)) {
        return run;
    }
    // Called before any output is read and before the time limit starts. A child that fills a pipe
    // waits until the callback returns.
    if (whileRunning) {
        whileRunning(child.pid);
    }
    if (!collect(child, run.out, run.err)) {
        // Read before the kill, because the /proc entry disappears once the child is reaped.
        const double cpu = cpuSecondsOf(child.pid);
        kill(child.pid, SIGKILL);
        int killedBy = 0;
        // Passing the pointer keeps this expected SIGKILL from being recorded as a second failure.
        waitForExit(child.pid, &killedBy);
        ADD_FAILURE() << args[0] << " did not finish within " << RunTimeoutMs / 1000
                      << " s, having used " << cpu << " s of CPU; its output so far:\n"
                      << run.out.substr(0, 2000) << "\nits standard error so far:\n"
                      << run.err.substr(0, 2000);
        return run;
    }
    run.status = waitForExit(child.pid, mayBeKilled ? &run.signal : nullptr);
    return run;
}

ReplayResult runReplay(TempDir& dir, const ReplayOptions& options) {
    ReplayResult result;
    result.shots = dir.outputs() / "shots";
    if (options.picture) {
        copyPicture(dir);
    }
    std::error_code ec;
    // A run that stops before it writes these files must not be judged by those of an earlier run
    // in the same folder.
    fs::remove(dir.outputs() / "trace.txt", ec);
    fs::remove(dir.outputs() / "printer.out", ec);
    if (options.runAs) {
        // After the picture is copied, so that the copy changes owner too.
        dir.giveTo(*options.runAs);
    }
    ProcessRun run = runProcess(commandLine(dir, options), options.environment, {}, options.runAs,
                                options.mayBeKilled);
    result.signal = run.signal;
    // Names the keys when no exit status came back and no expected signal explains it, which tells
    // the runs of a looping test apart.
    if (run.status == -1 && run.signal == 0) {
        ADD_FAILURE() << "the failed run had the keys " << options.keys;
    }
    result.status = run.status;
    result.out = std::move(run.out);
    result.err = std::move(run.err);
    // A file that was not written reads as empty, so checks for a trace line simply fail to find
    // it.
    result.trace = readWholeFile(dir.outputs() / "trace.txt").value_or("");
    result.printer = readWholeFile(dir.outputs() / "printer.out").value_or("");
    return result;
}

// window_probe: measures window programs side by side under one Xvfb server,
// by watching the server's framebuffer (the XWD file Xvfb keeps with -fbdir)
// and its damage reports rather than trusting anything the programs say about
// themselves.
//
//   window_probe --fb FILE --dir DIR [--starts N] [--idle SECONDS] [--keys N]
//                BASELINE PROGRAM [OTHER...]
//
// DISPLAY names the server. The programs start in DIR, each with a data folder
// of its own. It prints one line a figure, tab-separated: figure, measured,
// target, verdict. A count of 0 leaves that part out.
//
// Start: from fork to the first moment the screen shows what it shows once it
// has settled (no change for a second), so a blank or half-drawn frame first
// does not count as started. Memory: VmRSS once settled. Idle: wake-ups (the
// voluntary context switches: a preemption, which the load of the machine
// causes, is no wake-up) and CPU time of all threads over the idle period,
// BASELINE and PROGRAM running at once. Key to pixels: an XTest key press until
// the server reports the window drawn on (X DAMAGE) with pixels changed on the
// screen, that is until the whole new frame is shown; the windows side by side
// and taking turns key by key, so that all see the same load. The OTHER
// programs' keys (another build of PROGRAM, say) are shown, not judged.

#include <X11/XWDFile.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto PollGap = std::chrono::microseconds(100);
constexpr auto SettleTime = std::chrono::milliseconds(1000);
constexpr auto StartLimit = std::chrono::seconds(20);
constexpr auto KeyLimit = std::chrono::seconds(2);
constexpr auto KeyQuiet = std::chrono::milliseconds(30);
constexpr int WindowWidth = 960;  // both programs' windows, side by side on the screen

double msSince(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// Every program started and not yet stopped, so a failure leaves none behind.
std::vector<pid_t> launched;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "window_probe: %s\n", why.c_str());
    for (pid_t pid : launched) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    std::exit(1);
}

// The screen's pixels as Xvfb keeps them: a memory-mapped XWD file.
class Framebuffer {
public:
    explicit Framebuffer(const std::string& path) {
        int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) fail("cannot open the framebuffer " + path + ": " + std::strerror(errno));
        struct stat info = {};
        fstat(fd, &info);
        mapSize_ = size_t(info.st_size);
        void* map = mmap(nullptr, mapSize_, PROT_READ, MAP_SHARED, fd, 0);
        close(fd);
        if (map == MAP_FAILED || mapSize_ < sizeof(XWDFileHeader)) fail("cannot map " + path);
        map_ = static_cast<const uint8_t*>(map);
        XWDFileHeader header;
        std::memcpy(&header, map_, sizeof header);
        size_t offset = ntohl(header.header_size) + ntohl(header.ncolors) * sizeof(XWDColor);
        size_ = size_t(ntohl(header.bytes_per_line)) * ntohl(header.pixmap_height);
        if (offset + size_ > mapSize_) fail("the framebuffer file is shorter than its header says");
        pixels_ = map_ + offset;
        seen_.assign(pixels_, pixels_ + size_);
    }
    ~Framebuffer() { munmap(const_cast<uint8_t*>(map_), mapSize_); }
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    // True when the screen differs from what it showed at the last call.
    bool changed() {
        if (std::memcmp(pixels_, seen_.data(), size_) == 0) return false;
        std::memcpy(seen_.data(), pixels_, size_);
        return true;
    }

    // A fingerprint of what the last call to changed() saw.
    uint64_t fingerprint() const {
        uint64_t hash = 1469598103934665603ull;
        const auto* words = reinterpret_cast<const uint64_t*>(seen_.data());
        for (size_t i = 0; i < size_ / 8; ++i) hash = (hash ^ words[i]) * 1099511628211ull;
        return hash;
    }

private:
    const uint8_t* map_ = nullptr;
    size_t mapSize_ = 0;
    const uint8_t* pixels_ = nullptr;
    size_t size_ = 0;
    std::vector<uint8_t> seen_;
};

struct Options {
    std::string fb;
    std::string dir;
    int starts = 5;
    int idleSeconds = 61;  // over a minute: the clock's redraw falls in it
    int keys = 200;
    std::string baseline;
    std::string program;
    std::vector<std::string> others;  // shown beside the program, not judged
};

// Each program gets a data folder of its own (XDG_DATA_HOME under DIR), kept
// from one start to the next, so that two builds of the organiser do not find
// each other's lock.
pid_t launch(const std::string& path, const std::string& dir) {
    static std::vector<std::string> programs;
    auto known = std::find(programs.begin(), programs.end(), path);
    if (known == programs.end()) known = programs.insert(programs.end(), path);
    std::string home = dir + "/home" + std::to_string(known - programs.begin());
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) fail("cannot fork");
    launched.push_back(pid);
    return pid;
}

// At once: closing the window politely would show the exit banner for 1.5 s.
void stop(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    launched.erase(std::find(launched.begin(), launched.end(), pid));
}

// Waits until the screen has not changed for a second and says when it first
// looked like that, in ms after start.
double settle(Framebuffer& screen, Clock::time_point start, pid_t pid) {
    std::vector<std::pair<Clock::time_point, uint64_t>> states;
    Clock::time_point lastChange = start;
    for (;;) {
        Clock::time_point now = Clock::now();
        if (screen.changed()) {
            states.emplace_back(now, screen.fingerprint());
            lastChange = now;
        } else if (!states.empty() && now - lastChange >= SettleTime) {
            break;
        }
        if (now - start > StartLimit) fail("the screen did not settle");
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            launched.erase(std::find(launched.begin(), launched.end(), pid));
            fail("a program ended during its start");
        }
        std::this_thread::sleep_for(PollGap);
    }
    uint64_t final = states.back().second;
    auto first = std::find_if(states.begin(), states.end(),
                              [final](const auto& state) { return state.second == final; });
    return msSince(start, first->first);
}

// The value of one "Name: value" line of /proc/PID/status, 0 when absent.
long statusField(const std::string& path, const std::string& name) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(name + ":")) return std::atol(line.c_str() + name.size() + 1);
    }
    return 0;
}

std::vector<std::string> threadsOf(pid_t pid) {
    std::vector<std::string> tasks;
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* listing = opendir(dir.c_str())) {
        while (dirent* entry = readdir(listing)) {
            if (entry->d_name[0] != '.') tasks.push_back(dir + "/" + entry->d_name);
        }
        closedir(listing);
    }
    return tasks;
}

// Wake-ups, preemptions and CPU time so far, summed over the threads.
struct Activity {
    long wakeups = 0;      // voluntary context switches: the thread slept and woke
    long preemptions = 0;  // involuntary ones: the thread was made to give way
    double cpuMs = 0;
};

Activity activityOf(pid_t pid) {
    Activity total;
    for (const std::string& task : threadsOf(pid)) {
        total.wakeups += statusField(task + "/status", "voluntary_ctxt_switches");
        total.preemptions += statusField(task + "/status", "nonvoluntary_ctxt_switches");
        std::ifstream schedstat(task + "/schedstat");
        double runNs = 0;
        schedstat >> runNs;  // time on a CPU, in ns
        total.cpuMs += runNs / 1e6;
    }
    return total;
}

// A running program with its window on screen.
struct Running {
    pid_t pid = 0;
    double startMs = 0;
    long rssKb = 0;
};

Running startAndSettle(Framebuffer& screen, const std::string& path, const std::string& dir) {
    screen.changed();
    Running running;
    Clock::time_point start = Clock::now();
    running.pid = launch(path, dir);
    running.startMs = settle(screen, start, running.pid);
    running.rssKb = statusField("/proc/" + std::to_string(running.pid) + "/status", "VmRSS");
    return running;
}

void waitQuiet(Framebuffer& screen, std::chrono::milliseconds quiet) {
    Clock::time_point lastChange = Clock::now();
    while (Clock::now() - lastChange < quiet) {
        if (screen.changed()) lastChange = Clock::now();
        std::this_thread::sleep_for(PollGap);
    }
}

// The top-level window a process shows, found by the _NET_WM_PID it sets.
Window windowOf(Display* display, pid_t pid) {
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count && found == 0; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &items, &after, &data) == Success &&
            data != nullptr) {
            if (items == 1 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid) {
                found = children[i];
            }
            XFree(data);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

void pressKey(Display* display, KeyCode key) {
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XFlush(display);
}

// The windows' damage as the server reports it: an event for each drawing on
// a window. The server sends it after the drawing, so unlike the framebuffer,
// which shows a frame row by row as it is written, it says when the whole frame
// is on the screen, wherever in the window the frame's changes lie.
class DamageWatch {
public:
    explicit DamageWatch(Display* display) : display_(display) {
        int errorBase = 0;
        if (!XDamageQueryExtension(display, &eventBase_, &errorBase)) {
            fail("the X server has no DAMAGE extension");
        }
    }
    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;

    void watch(Window window) {
        damages_.push_back(XDamageCreate(display_, window, XDamageReportRawRectangles));
    }

    // Drops the reports the server has sent so far; says how many there were.
    int drain() {
        XSync(display_, False);
        int reports = 0;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            reports += event.type == eventBase_ + XDamageNotify ? 1 : 0;
        }
        return reports;
    }

    // Waits until the window is reported drawn on, or the time is up; false then.
    bool waitForDamage(Window window, Clock::time_point until) {
        for (;;) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == eventBase_ + XDamageNotify &&
                    reinterpret_cast<XDamageNotifyEvent&>(event).drawable == window) {
                    return true;
                }
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) return false;
            pollfd connection = {ConnectionNumber(display_), POLLIN, 0};
            (void)poll(&connection, 1, int(left.count()) + 1);
        }
    }

private:
    Display* display_;
    int eventBase_ = 0;
    std::vector<Damage> damages_;
};

// A program's window as the keys reach it: Right and Left in turns, Right
// first unless it changes nothing (a cursor at the end of a row); after a key
// that moved, the other one moves back.
struct KeyTarget {
    Window window = 0;
    KeyCode keys[2] = {};
    int pressed = 0;
    std::vector<double> latencies;
};

// Keys to the windows under the one display, each timed to its frame.
class KeyBench {
public:
    KeyBench(Display* display, Framebuffer& screen)
        : display_(display), screen_(screen), damage_(display) {}

    KeyTarget target(pid_t pid) {
        KeyTarget target;
        target.window = windowOf(display_, pid);
        if (target.window == 0) fail("cannot find the window of process " + std::to_string(pid));
        damage_.watch(target.window);
        focus(target.window);
        KeyCode right = XKeysymToKeycode(display_, XK_Right);
        KeyCode left = XKeysymToKeycode(display_, XK_Left);
        target.keys[0] = left;
        target.keys[1] = right;
        if (keyToFrame(target.window, right) < 0) {
            if (keyToFrame(target.window, left) < 0) {
                fail("the window of process " + std::to_string(pid) +
                     " does not answer the arrows");
            }
            std::swap(target.keys[0], target.keys[1]);
        }
        return target;
    }

    void pressNext(KeyTarget& target) {
        focus(target.window);
        double ms = keyToFrame(target.window, target.keys[target.pressed++ % 2]);
        if (ms < 0) fail("a key changed nothing on the screen");
        target.latencies.push_back(ms);
    }

private:
    // A window that redraws on losing or gaining the focus has done so before
    // its key is pressed: that redraw is not the key's.
    void focus(Window window) {
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        waitForQuiet();
    }

    // Until neither the pixels nor the windows' damage have changed for a while.
    void waitForQuiet() {
        Clock::time_point lastChange = Clock::now();
        while (Clock::now() - lastChange < KeyQuiet) {
            if (damage_.drain() > 0 || screen_.changed()) lastChange = Clock::now();
            std::this_thread::sleep_for(PollGap);
        }
    }

    // ms from a key press to the server's report that the window was drawn on
    // with pixels that differ from before the key; a negative value when
    // nothing changed within the limit. Drawing that changes no pixel (a
    // window redrawn as it was) is passed over.
    double keyToFrame(Window window, KeyCode key) {
        damage_.drain();
        screen_.changed();
        Clock::time_point start = Clock::now();
        pressKey(display_, key);
        for (;;) {
            if (!damage_.waitForDamage(window, start + KeyLimit)) return -1;
            Clock::time_point drawn = Clock::now();
            if (screen_.changed()) {
                waitForQuiet();
                return msSince(start, drawn);
            }
        }
    }

    Display* display_;
    Framebuffer& screen_;
    DamageWatch damage_;
};

// Latencies of count keys to each window, the windows taking turns key by key
// (which goes first rotating), so that a change in the machine's load falls on
// them all.
void keyLatencies(KeyBench& bench, std::vector<KeyTarget>& targets, int count) {
    for (int i = 0; i < count; ++i) {
        for (size_t turn = 0; turn < targets.size(); ++turn) {
            bench.pressNext(targets[(size_t(i) + turn) % targets.size()]);
        }
    }
}

// Moves a program's window to its place in the row of windows on the screen,
// where it shows all it draws.
void place(Display* display, Framebuffer& screen, pid_t pid, int slot) {
    Window window = windowOf(display, pid);
    if (window == 0) fail("cannot find a window to move");
    XMoveWindow(display, window, slot * WindowWidth, 0);
    XSync(display, False);
    waitQuiet(screen, std::chrono::milliseconds(300));
}

// Starts the programs one by one, each window put in its place as soon as it
// has settled, from the ends of the row inwards, so that the next window (which
// opens in the middle of the screen) never opens over a window that looks the
// same as its own and so changes nothing: two builds of the organiser would.
std::vector<pid_t> startSideBySide(Display* display, Framebuffer& screen,
                                   const std::vector<std::string>& paths, const std::string& dir) {
    std::vector<pid_t> pids;
    int left = 0, right = int(paths.size()) - 1;
    for (size_t i = 0; i < paths.size(); ++i) {
        pids.push_back(startAndSettle(screen, paths[i], dir).pid);
        place(display, screen, pids.back(), i % 2 == 0 ? left++ : right--);
    }
    return pids;
}

double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    auto index = size_t(std::lround(q * double(values.size() - 1)));
    return values[std::min(index, values.size() - 1)];
}

std::string format(const char* pattern, double a, double b = 0, double c = 0) {
    char text[200];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

void row(const std::string& figure, const std::string& measured, const std::string& target,
         const char* verdict) {
    std::printf("%s\t%s\t%s\t%s\n", figure.c_str(), measured.c_str(), target.c_str(), verdict);
    std::fflush(stdout);
}

const char* verdict(bool pass) { return pass ? "PASS" : "FAIL"; }

Options parseOptions(int argc, char** argv) {
    Options options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--fb") {
            options.fb = value();
        } else if (arg == "--dir") {
            options.dir = value();
        } else if (arg == "--starts") {
            options.starts = std::max(0, std::atoi(value().c_str()));
        } else if (arg == "--idle") {
            options.idleSeconds = std::max(0, std::atoi(value().c_str()));
        } else if (arg == "--keys") {
            options.keys = std::max(0, std::atoi(value().c_str()));
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() < 2 || options.fb.empty() || options.dir.empty()) {
        fail(
            "usage: window_probe --fb FILE --dir DIR [--starts N] [--idle S] [--keys N] "
            "BASELINE PROGRAM [OTHER...]");
    }
    options.baseline = positional[0];
    options.program = positional[1];
    options.others.assign(positional.begin() + 2, positional.end());
    return options;
}

// Start and memory, the two programs taking turns.
void measureStarts(Framebuffer& screen, const Options& options) {
    std::vector<double> starts[2], rss[2];
    const std::string* paths[2] = {&options.baseline, &options.program};
    for (int round = 0; round < options.starts; ++round) {
        for (int which = 0; which < 2; ++which) {
            Running running = startAndSettle(screen, *paths[which], options.dir);
            starts[which].push_back(running.startMs);
            rss[which].push_back(double(running.rssKb) / 1024);
            stop(running.pid);
        }
    }
    double startBare = quantile(starts[0], 0.5), startProgram = quantile(starts[1], 0.5);
    row("start to first complete frame, ms",
        format("%.1f vs bare %.1f: %.2fx", startProgram, startBare, startProgram / startBare),
        "<= 1.2x bare", verdict(startProgram <= 1.2 * startBare));
    double rssBare = quantile(rss[0], 0.5), rssProgram = quantile(rss[1], 0.5);
    row("resident memory once started, MB",
        format("%.1f vs bare %.1f: %.2fx", rssProgram, rssBare, rssProgram / rssBare),
        "<= 1.2x bare", verdict(rssProgram <= 1.2 * rssBare));
}

// Idle, both at once, side by side.
void measureIdle(const Options& options, pid_t bare, pid_t program) {
    Activity bareBefore = activityOf(bare), programBefore = activityOf(program);
    std::this_thread::sleep_for(std::chrono::seconds(options.idleSeconds));
    Activity bareAfter = activityOf(bare), programAfter = activityOf(program);
    double seconds = options.idleSeconds;
    double wakeups = double(programAfter.wakeups - programBefore.wakeups) / seconds;
    double bareWakeups = double(bareAfter.wakeups - bareBefore.wakeups) / seconds;
    long preempted = programAfter.preemptions - programBefore.preemptions;
    double cpu = (programAfter.cpuMs - programBefore.cpuMs) * 60 / seconds;
    double bareCpu = (bareAfter.cpuMs - bareBefore.cpuMs) * 60 / seconds;
    std::string over = format(" (over %.0f s)", seconds);
    row("idle wake-ups a second" + over,
        format("%.3f (bare %.3f; %.0f times preempted)", wakeups, bareWakeups, double(preempted)),
        "<= 0.05", verdict(wakeups <= 0.05));
    row("idle CPU, ms a minute" + over, format("%.2f (bare %.2f)", cpu, bareCpu), "<= 10",
        verdict(cpu <= 10));
}

// Each key's time over the bare window's key of the same turn (the two a few
// ms apart), so that the load of that moment falls on both sides of the ratio.
std::vector<double> ratiosInTurn(const KeyTarget& keys, const KeyTarget& bare) {
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(keys.latencies.size(), bare.latencies.size()); ++i) {
        ratios.push_back(keys.latencies[i] / bare.latencies[i]);
    }
    return ratios;
}

void keyRows(const std::string& name, const KeyTarget& keys, const KeyTarget& bare, bool judged) {
    // The median of the ratios in turn is judged: the machine's load, which
    // moves from one moment to the next, moves it less than a ratio of the two
    // medians. The p99 is shown, as the few slowest keys of a few hundred are
    // the machine's moments more than either program's.
    double ratio = quantile(ratiosInTurn(keys, bare), 0.5);
    double ms = quantile(keys.latencies, 0.5), bareMs = quantile(bare.latencies, 0.5);
    row("key to pixels, median of the ratios in turn" + name,
        format("%.2fx (medians %.2f vs bare %.2f ms)", ratio, ms, bareMs),
        judged ? "<= 1.05x bare" : "-", judged ? verdict(ratio <= 1.05) : "-");
    ms = quantile(keys.latencies, 0.99), bareMs = quantile(bare.latencies, 0.99);
    row("key to pixels p99, ms" + name, format("%.2f vs bare %.2f: %.2fx", ms, bareMs, ms / bareMs),
        "-", "-");
}

// Key to pixels, the windows taking turns: the bare window, the program, the others.
void measureKeys(Display* display, Framebuffer& screen, const Options& options,
                 const std::vector<pid_t>& pids) {
    KeyBench bench(display, screen);
    std::vector<KeyTarget> targets;
    targets.reserve(pids.size());
    for (pid_t pid : pids) targets.push_back(bench.target(pid));
    keyLatencies(bench, targets, options.keys);
    keyRows("", targets[1], targets[0], true);
    for (size_t i = 2; i < targets.size(); ++i) {
        keyRows(" (" + options.others[i - 2] + ")", targets[i], targets[0], false);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parseOptions(argc, argv);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) fail("cannot open the display");
    Framebuffer screen(options.fb);

    if (options.starts > 0) measureStarts(screen, options);
    std::vector<std::string> paths = {options.baseline, options.program};
    paths.insert(paths.end(), options.others.begin(), options.others.end());
    std::vector<pid_t> pids = startSideBySide(display, screen, paths, options.dir);
    if (options.idleSeconds > 0) measureIdle(options, pids[0], pids[1]);
    if (options.keys > 0) measureKeys(display, screen, options, pids);
    for (pid_t pid : pids) stop(pid);
    XCloseDisplay(display);
    return 0;
}

/*
 * Starts an Xvfb process for a test and reads back the first picture a program draws on it. The
 * server's constructor blocks until Xvfb reports its display number through a pipe, or the pipe
 * closes. The watcher must be connected before the program starts, since it learns of the window
 * from a map notification on the root. It then grabs the window until a sampled pixel is no longer
 * magenta, and samples that grab down to a page of colour numbers.
 */
#include "support/xserver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/graph.h"

extern char** environ;

namespace {

constexpr unsigned long UnpaintedRgb = 0xFF00FF;  // magenta, in none of the 16 colours

// Tries the PATH entries in order and returns the first candidate that may be executed. After the
// last entry find gives npos, which min turns into the string's length, so start ends one past it
// and the loop stops.
std::optional<std::string> findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// The mask drops any bits above the 24 colour bits before comparing.
uint8_t colourOf(unsigned long rgb) {
    for (size_t i = 0; i < StandardColours.size(); ++i)
        if (StandardColours[i] == (rgb & 0xFFFFFF)) return uint8_t(i);
    return 255;
}

// The page as the window shows it: 640 x 350 stretched to a 640 x 480 logical
// size, scaled to fit the window and centred in it; each page pixel is read at
// the middle of its cell.
Image pageShown(XImage* shot, int width, int height) {
    // The smaller ratio makes the whole page fit. A 1280 x 1024 window gives scale 2, a view of
    // 1280 x 960, left 0 and top 32.
    const double scale = std::min(width / 640.0, height / 480.0);
    const int viewWidth = int(640 * scale), viewHeight = int(480 * scale);
    const int left = (width - viewWidth) / 2, top = (height - viewHeight) / 2;
    Image page{ScreenWidth, ScreenHeight, std::vector<uint8_t>(ScreenWidth * ScreenHeight)};
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            // The half steps aim at the cell's middle and keep the result inside the view. With
            // top 32 and a view height of 960, row 0 is read at 32 + int(1.37) = 33 and row 349 at
            // 32 + 958 = 990.
            const int wx = left + int((x + 0.5) * viewWidth / ScreenWidth);
            const int wy = top + int((y + 0.5) * viewHeight / ScreenHeight);
            page.index[size_t(y) * ScreenWidth + size_t(x)] = colourOf(XGetPixel(shot, wx, wy));
        }
    }
    return page;
}

// Looks at every second pixel of every second row, a quarter of them, to keep each polling round
// short.
bool allMagenta(XImage* shot, int width, int height) {
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2)
            if ((XGetPixel(shot, x, y) & 0xFFFFFF) != UnpaintedRgb) return false;
    return true;
}

}  // namespace

PrivateXServer::PrivateXServer() {
    const std::optional<std::string> xvfb = findOnPath("Xvfb");
    if (!xvfb) {
        problem_ = "no Xvfb";
        return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        problem_ = "no pipe";
        return;
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);  // the write end stays open in Xvfb
    std::vector<std::string> args = {*xvfb,       "-displayfd", std::to_string(fds[1]),
                                     "-screen",   "0",          "1280x1024x24",
                                     "-nolisten", "tcp"};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&pid_, xvfb->c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go, or the read loop below would never see end of
    // file if Xvfb exits without writing a number.
    close(fds[1]);
    if (rc != 0) {
        // Keeps the destructor from signalling or waiting for a process that never started.
        pid_ = -1;
        close(fds[0]);
        problem_ = "Xvfb could not be started";
        return;
    }
    // Xvfb writes the display number it took once it accepts connections.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        problem_ = "Xvfb gave no display";
        return;
    }
    display_ = ":" + number;
}

PrivateXServer::~PrivateXServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Reaps the child, so no zombie is left and the server has ended before the destructor
        // returns.
        waitpid(pid_, nullptr, 0);
    }
}

FirstFrameWatcher::FirstFrameWatcher(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) return;
    const Window root = DefaultRootWindow(display);
    XSetWindowBackground(display, root, UnpaintedRgb);
    // A new background does not repaint what is already on screen; clearing does.
    XClearWindow(display, root);
    XSelectInput(display, root, SubstructureNotifyMask);
    // Waits until the server has handled the requests above, so a program started afterwards finds
    // the root magenta and its window's mapping is reported.
    XSync(display, False);
    display_ = display;
}

FirstFrameWatcher::~FirstFrameWatcher() {
    if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

FirstFrame FirstFrameWatcher::waitForFirstFrame() {
    FirstFrame frame;
    auto* display = static_cast<Display*>(display_);
    if (display == nullptr) {
        frame.problem = "no connection to the X server";
        return frame;
    }
    // One deadline covers both the wait for the window and the wait for its first drawing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    Window window = 0;
    while (window == 0 && std::chrono::steady_clock::now() < deadline) {
        // XNextEvent blocks on an empty queue, so it is called only when XPending reports an
        // event; otherwise the deadline could be overrun.
        while (window == 0 && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify) window = event.xmap.window;
        }
        if (window == 0) usleep(1000);
    }
    if (window == 0) {
        frame.problem = "no window was shown";
        return frame;
    }
    while (std::chrono::steady_clock::now() < deadline) {
        // Asked anew each round, because the window's size may change between grabs.
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes) == 0) break;
        XImage* shot = XGetImage(display, window, 0, 0, unsigned(attributes.width),
                                 unsigned(attributes.height), AllPlanes, ZPixmap);
        if (shot == nullptr) continue;
        const bool drawn = !allMagenta(shot, attributes.width, attributes.height);
        // Converted from the very grab that was found drawn, and before XDestroyImage frees it.
        if (drawn) frame.page = pageShown(shot, attributes.width, attributes.height);
        XDestroyImage(shot);
        if (drawn) return frame;
    }
    frame.problem = "nothing was drawn in the window";
    return frame;
}

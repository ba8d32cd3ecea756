#pragma once
// A private X server for tests of the desktop window, and a watcher that sees
// what the window shows, read back as the 640 x 350 page it stretches.
//
//     PrivateXServer server;                   // Xvfb on a free display
//     FirstFrameWatcher watcher(server.display());
//     ... start the program with DISPLAY=server.display() ...
//     FirstFrame frame = watcher.waitForFirstFrame();

#include <sys/types.h>

#include <optional>
#include <string>

#include "support/replay.h"

// Xvfb on a display it picks itself (-displayfd), stopped at destruction.
class PrivateXServer {
public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N"; empty when it could not start, and then why in problem().
    const std::string& display() const { return display_; }
    const std::string& problem() const { return problem_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string problem_;
};

struct FirstFrame {
    std::optional<Image> page;  // the first picture drawn in the window, as colour numbers
    std::string problem;        // why there is none
};

// Paints the root window magenta (none of the 16 colours), so that a window not
// yet drawn shows magenta (X leaves what was under it), and watches for the
// first top-level window to be mapped.
class FirstFrameWatcher {
public:
    explicit FirstFrameWatcher(const std::string& display);
    ~FirstFrameWatcher();
    FirstFrameWatcher(const FirstFrameWatcher&) = delete;
    FirstFrameWatcher& operator=(const FirstFrameWatcher&) = delete;

    bool connected() const { return display_ != nullptr; }
    // Waits (at most 10 s) for a window to be mapped, then grabs it until
    // anything but magenta shows, and gives that first picture: the page read
    // back from the window as the renderer stretches it to 4:3 and letterboxes it
    // (a pixel of no standard colour is 255).
    FirstFrame waitForFirstFrame();

private:
    void* display_ = nullptr;  // the Xlib Display, kept out of this header
};

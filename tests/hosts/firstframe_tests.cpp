// The desktop window under a private Xvfb: the first picture it ever shows is
// the finished calendar (as the replay host draws it at the same minute), never
// an empty window. DAYVANE_KEEP_FIRST_FRAME keeps the frame read back, as a
// failure does, in the golden output folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/graph.h"
#include "png/palettepng.h"
#include "support/buildpaths.h"
#include "support/golden.h"
#include "support/replay.h"
#include "support/xserver.h"

namespace {

std::string desktopPath() {
    std::string replay = testpaths::replay;
    return replay.substr(0, replay.rfind('/') + 1) + "dayvane";
}

// The local time now, as strftime formats it.
std::string localNow(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// Pixels that differ, leaving out the clock, whose minute may turn in between.
int differingPixels(const Image& a, const Image& b) {
    int n = 0;
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            if (!(x >= 580 && y >= 17 && y <= 28) && a.at(x, y) != b.at(x, y)) ++n;
    return n;
}

TEST(DesktopFirstFrame, IsTheFinishedCalendar) {
    if (access(desktopPath().c_str(), X_OK) != 0) GTEST_SKIP() << "the desktop host is not built";
    PrivateXServer server;
    if (server.display().empty()) GTEST_SKIP() << server.problem();
    FirstFrameWatcher watcher(server.display());
    ASSERT_TRUE(watcher.connected()) << "cannot reach the X server at " << server.display();

    TempDir dir;
    std::filesystem::copy_file(testpaths::picture, dir.path() / "KUVA.frc");
    // On a real display SDL talks to the session bus, whose library keeps a
    // buffer to the end: not a leak of ours for a sanitised build to report.
    const std::filesystem::path suppressions = dir.outputs() / "leaks.supp";
    std::ofstream(suppressions) << "leak:libdbus-1.so\n";
    FirstFrame frame;
    std::string date, time;
    const ProcessRun run = runProcess(
        {"/bin/sh", "-c", "cd \"$1\" && exec \"$2\"", "sh", dir.path().string(), desktopPath()},
        {"DISPLAY=" + server.display(), "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
         "SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + dir.path().string(),
         "LSAN_OPTIONS=suppressions=" + suppressions.string()},
        [&](pid_t pid) {
            frame = watcher.waitForFirstFrame();
            date = localNow("%Y-%m-%d");
            time = localNow("%H:%M");
            kill(pid, SIGTERM);  // a close request: the program saves and ends
        });
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(frame.page) << frame.problem;

    TempDir replayDir;
    const ReplayResult calendar =
        runReplay(replayDir, {.keys = "{shot calendar}{Esc}", .date = date, .time = time});
    const Image expected = calendar.shot("calendar", 0);
    ASSERT_EQ(expected.width, ScreenWidth);
    const int differing = differingPixels(*frame.page, expected);
    if (differing != 0 || std::getenv("DAYVANE_KEEP_FIRST_FRAME") != nullptr) {
        const std::filesystem::path seen = goldenOutputFolder() / "desktop-first-frame.png";
        std::filesystem::create_directories(seen.parent_path());
        writePalettePng(seen.string(), frame.page->index.data(), ScreenWidth, ScreenHeight,
                        StandardColours);
        std::fprintf(stderr, "the desktop's first frame, read back: %s\n", seen.c_str());
    }
    EXPECT_EQ(differing, 0) << "the first picture in the window is not the finished calendar";
}

}  // namespace

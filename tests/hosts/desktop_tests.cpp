// The desktop host: its key translation as a table, and the `dayvane`
// executable under SDL's dummy video driver (no display needed).

#include <gtest/gtest.h>
#include <iconv.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <thread>

#include "data/folderlock.h"
#include "hosts/desktop/keymap.h"
#include "support/buildpaths.h"
#include "support/replay.h"

namespace {

std::string ext(uint8_t scan) { return std::string{'\0', char(scan)}; }

TEST(DesktopKeys, KeysWithoutTextGiveCodesOrScanCodes) {
    struct Case {
        SDL_Keycode key;
        uint16_t modifiers;
        std::string bytes;
    };
    const Case cases[] = {
        {SDLK_RETURN, 0, "\r"},
        {SDLK_KP_ENTER, 0, "\r"},
        {SDLK_ESCAPE, 0, "\x1b"},
        {SDLK_BACKSPACE, 0, "\b"},
        {SDLK_TAB, KMOD_SHIFT, "\t"},
        {SDLK_F2, 0, ext(60)},
        {SDLK_UP, 0, ext(72)},
        {SDLK_PAGEUP, 0, ext(73)},
        {SDLK_LEFT, 0, ext(75)},
        {SDLK_RIGHT, 0, ext(77)},
        {SDLK_DOWN, 0, ext(80)},
        {SDLK_PAGEDOWN, 0, ext(81)},
        {SDLK_DELETE, 0, ext(83)},
        {SDLK_KP_8, 0, ext(72)},
        {SDLK_KP_9, 0, ext(73)},
        {SDLK_KP_4, 0, ext(75)},
        {SDLK_KP_6, 0, ext(77)},
        {SDLK_KP_2, 0, ext(80)},
        {SDLK_KP_3, 0, ext(81)},
        {SDLK_KP_PERIOD, 0, ext(83)},
        {SDLK_KP_8, KMOD_NUM, ""},  // with Num Lock the keypad types digits as text
        {SDLK_KP_PERIOD, KMOD_NUM, ""},
        {SDLK_a, 0, ""},  // letters come as text
        {SDLK_F1, 0, ""},
        {SDLK_F3, 0, ""},
        {SDLK_HOME, 0, ""},
        {SDLK_INSERT, 0, ""},
        {SDLK_LSHIFT, KMOD_LSHIFT, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyToBytes(c.key, c.modifiers), c.bytes) << SDL_Keycode(c.key);
    }
}

TEST(DesktopKeys, TypedTextBecomesCodePage437) {
    struct Case {
        const char* utf8;
        std::string bytes;
    };
    const Case cases[] = {
        {"a", "a"},
        {" ~", " ~"},
        {"äöåÄÖÅé", "\x84\x94\x86\x8e\x99\x8f\x82"},
        {"ß", "\xe1"},
        {"€", ""},      // not in the set: dropped
        {"a😀b", "ab"},  // four-byte UTF-8, dropped
        {"\x7f\x1b\r", ""},
        {"\xc3", ""},  // cut short
        {"\xff"
         "a",
         "a"},  // not UTF-8 at all
        {"\xc3"
         "a",
         "a"},  // a lead byte without its continuation
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textToCp437(c.utf8), c.bytes) << c.utf8;
    }
}

// Every byte 128 ... 255 typed as the character the C library's code page 437
// converter gives for it comes back as that byte.
TEST(DesktopKeys, UpperHalfAgreesWithTheSystemConverter) {
    iconv_t cd = iconv_open("UTF-8", "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        GTEST_SKIP() << "no CP437 converter";
    }
    for (int byte = 128; byte < 256; ++byte) {
        char in[1] = {char(byte)};
        char out[8] = {};
        char* inPtr = in;
        char* outPtr = out;
        size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), size_t(-1)) << byte;
        EXPECT_EQ(textToCp437(std::string(out, outPtr)), std::string(1, char(byte))) << byte;
    }
    iconv_close(cd);
}

std::string desktopPath() {
    std::string replay = testpaths::replay;
    return replay.substr(0, replay.rfind('/') + 1) + "dayvane";
}

bool signalCaught(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
        }
    }
    return false;
}

// The process is the desktop program itself, not a shell that is yet to exec it
// (a shell may catch the signal too).
bool runsTheDesktopProgram(pid_t pid) {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) ==
           std::filesystem::weakly_canonical(desktopPath(), ec);
}

// Starts dayvane with the dummy video driver, and once SDL has taken over SIGTERM
// (the close request, as the window's close button gives) sends it.
ProcessRun runAndClose(const std::vector<std::string>& args,
                       const std::vector<std::string>& environment) {
    std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    env.insert(env.end(), environment.begin(), environment.end());
    return runProcess(args, env, [](pid_t pid) {
        for (int i = 0; i < 2000 && !(runsTheDesktopProgram(pid) && signalCaught(pid, SIGTERM));
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kill(pid, SIGTERM);
    });
}

TEST(DesktopHost, ATerminationRequestClosesTheWindowAndSaves) {
    if (access(desktopPath().c_str(), X_OK) != 0) {
        GTEST_SKIP() << "the desktop host is not built";
    }
    TempDir dir;
    std::filesystem::copy_file(testpaths::picture, dir.path() / "KUVA.frc");
    ProcessRun run = runAndClose({desktopPath(), "--dir", dir.path().string()}, {});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("box.dat").value_or("").size(), 2232u);
}

// A folder whose box.dat marks today, the desktop host's date, and whose note
// file for today holds one line: the program opens that note for editing at start.
std::string markTodaysNote(TempDir& dir) {
    std::filesystem::copy_file(testpaths::picture, dir.path() / "KUVA.frc");
    const std::time_t now = std::time(nullptr);
    std::tm today = {};
    localtime_r(&now, &today);
    std::string marks(2232, '\0');
    marks[2 * (372 + today.tm_mon * 31 + today.tm_mday - 1)] = 1;  // this year's slot
    dir.put("box.dat", marks);
    std::string note = std::to_string(today.tm_mday) + std::to_string(today.tm_mon + 1) +
                       std::to_string(today.tm_year + 1900) + ".dat";
    dir.put(note, "old\r\n");
    return note;
}

std::string twentyFiveLines(const std::string& first) {
    std::string bytes = first + "\r\n";
    for (int i = 1; i < 25; ++i) bytes += "\r\n";
    return bytes;
}

bool signalIgnored(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigIgn:", 0) == 0) {
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
        }
    }
    return false;
}

bool isDayvane(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    return std::getline(comm, name) && name == "dayvane";
}

// The shell that starts the program may catch the signal itself before its exec.
void waitUntilCaught(pid_t pid, int signal) {
    for (int i = 0; i < 2000 && !(isDayvane(pid) && signalCaught(pid, signal)); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

ProcessRun runDesktopIn(const TempDir& dir, const std::function<void(pid_t)>& whileRunning) {
    return runProcess({desktopPath(), "--dir", dir.path().string()},
                      {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, whileRunning);
}

// A closed terminal, an interrupt, a quit (Ctrl-\), a termination request and
// the two user signals each end the program as its close button does: the open
// note is saved.
TEST(DesktopHost, EveryStopSignalSavesTheOpenNoteAndEnds) {
    if (access(desktopPath().c_str(), X_OK) != 0) {
        GTEST_SKIP() << "the desktop host is not built";
    }
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2}) {
        TempDir dir;
        const std::string note = markTodaysNote(dir);
        ProcessRun run = runDesktopIn(dir, [signal](pid_t pid) {
            waitUntilCaught(pid, signal);
            kill(pid, signal);
        });
        EXPECT_EQ(run.status, 0) << strsignal(signal) << run.err;
        EXPECT_EQ(dir.read(note), twentyFiveLines("old")) << strsignal(signal);
        EXPECT_EQ(dir.read("box.dat").value_or("").size(), 2232u);
    }
}

// A write to a closed standard output fails instead of ending the program.
TEST(DesktopHost, ABrokenPipeIsIgnored) {
    if (access(desktopPath().c_str(), X_OK) != 0) {
        GTEST_SKIP() << "the desktop host is not built";
    }
    TempDir dir;
    const std::string note = markTodaysNote(dir);
    bool ignored = false;
    ProcessRun run = runDesktopIn(dir, [&ignored](pid_t pid) {
        waitUntilCaught(pid, SIGTERM);
        ignored = signalIgnored(pid, SIGPIPE);
        kill(pid, SIGPIPE);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(pid, SIGTERM);
    });
    EXPECT_TRUE(ignored);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read(note), twentyFiveLines("old"));
}

TEST(DesktopHost, ASecondCopyOnAHeldFolderSaysSoAndEndsWith75) {
    if (access(desktopPath().c_str(), X_OK) != 0) {
        GTEST_SKIP() << "the desktop host is not built";
    }
    TempDir dir;
    const std::string note = markTodaysNote(dir);
    const std::vector<std::string> names = dir.list();
    FolderLock running;
    ASSERT_EQ(running.acquire(dir.path().string()), LockResult::Held);
    // Without a display the message box is left out; standard error has the line.
    ProcessRun run = runProcess({desktopPath(), "--dir", dir.path().string()},
                                {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=dummy"});
    EXPECT_EQ(run.status, ExitFolderLocked);
    EXPECT_EQ(run.err, "dayvane: " + alreadyRunningMessage(dir.path().string()) + "\n");
    EXPECT_EQ(dir.list(), names);
    EXPECT_EQ(dir.read(note), "old\r\n");
}

// Started from another folder with no --dir, it makes its own data folder (mode
// 0700) under XDG_DATA_HOME, or else HOME, puts the built picture there and keeps
// its files there, not in the folder it was started from.
TEST(DesktopHost, WithoutDirItMakesAndUsesItsOwnDataFolder) {
    if (access(desktopPath().c_str(), X_OK) != 0) {
        GTEST_SKIP() << "the desktop host is not built";
    }
    struct Case {
        std::string variable;
        std::string folder;  // the data folder, under the temporary folder
    };
    for (const Case& c : {Case{"XDG_DATA_HOME=", "xdg/dayvane"},
                          Case{"XDG_DATA_HOME", "home/.local/share/dayvane"}}) {
        TempDir temp;
        const std::string root = temp.outputs().string();
        std::string variable = c.variable;
        if (variable.back() == '=') variable += root + "/xdg";
        ProcessRun run = runAndClose({"/bin/sh", "-c", "cd \"$1\" && exec \"$2\"", "sh",
                                      temp.path().string(), desktopPath()},
                                     {"HOME=" + root + "/home", variable});
        EXPECT_EQ(run.status, 0) << c.folder << ": " << run.err;
        const std::filesystem::path data = temp.outputs() / c.folder;
        struct stat info = {};
        ASSERT_EQ(stat(data.c_str(), &info), 0) << c.folder;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << c.folder;
        EXPECT_EQ(std::filesystem::file_size(data / "box.dat"), 2232u) << c.folder;
        EXPECT_EQ(std::filesystem::file_size(data / "KUVA.frc"),
                  std::filesystem::file_size(testpaths::picture))
            << c.folder;
        EXPECT_FALSE(std::filesystem::exists(temp.path() / "box.dat")) << c.folder;
    }
}

TEST(DesktopHost, HelpVersionAndAnUnknownOption) {
    if (access(desktopPath().c_str(), X_OK) != 0) {
        GTEST_SKIP() << "the desktop host is not built";
    }
    ProcessRun help = runProcess({desktopPath(), "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: dayvane [--dir DIR] [--help] [--version]\n", 0), 0u)
        << help.out;
    // The main keys, and where the rest is told.
    for (const char* key :
         {"\n  S           show and edit the day's note", "\n  C           the card file",
          "\n  B           the biorhythm chart", "\n  Esc ", "F2 saves it", "man dayvane;"})
        EXPECT_NE(help.out.find(key), std::string::npos) << key << " not in\n" << help.out;
    EXPECT_EQ(help.err, "");

    ProcessRun version = runProcess({desktopPath(), "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "dayvane " DAYVANE_VERSION "\n");

    ProcessRun unknown = runProcess({desktopPath(), "--frobnicate"});
    EXPECT_EQ(unknown.status, 64);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, std::string("dayvane: unknown option --frobnicate\n") + help.out);
}

TEST(DesktopHost, WithoutADisplayItSaysSoAndEndsWithStatus1) {
    if (access(desktopPath().c_str(), X_OK) != 0) {
        GTEST_SKIP() << "the desktop host is not built";
    }
    TempDir dir;
    ProcessRun run = runProcess({desktopPath(), "--dir", dir.path().string()},
                                {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "dayvane: cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are "
              "not set)\n");
}

}  // namespace

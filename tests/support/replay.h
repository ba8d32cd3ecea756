#pragma once
// End-to-end test support: a scratch folder for the program's files, a run of
// dayvane-replay on it, and readers for what the run left behind (snapshots,
// trace, printer bytes).
//
//     TempDir dir;
//     dir.putFixture("box.dat", "marks/one-note.dat");
//     ReplayResult run = runReplay(dir, {.keys = "s{shot note}{Esc}"});
//     EXPECT_EQ(run.status, 0);
//     EXPECT_EQ(run.shot("note", 0).at(310, 110), 14);
//
// A failure to run at all (no executable, a timeout, an unreadable PNG) is
// reported as a test failure; the results are then empty.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A snapshot: colour numbers 0 ... 15, row by row.
struct Image {
    int width = 0;               // 640 for a snapshot; 0 when it could not be read
    int height = 0;              // 350 for a snapshot
    std::vector<uint8_t> index;  // colour number per pixel

    // The colour at (x, y); 255 outside the image.
    uint8_t at(int x, int y) const;
    // How many pixels of the rectangle (corners included, in either order,
    // clipped to the image) have this colour.
    int count(int x1, int y1, int x2, int y2, int colour) const;
};

// Reads a snapshot; a missing file, another colour type than 3 (palette) or a
// palette other than the 16 standard colours fails the test and gives an empty image.
Image readPng(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed with everything
// in it at destruction (kept, and its path printed, when the environment has
// DAYVANE_KEEP_TEST_DIRS). path() is the program's current directory during a
// run; the run's own outputs (snapshots, trace, printer bytes) go beside it, so
// the program's folder holds only what the program writes there.
// A user a test acts as, for the parts that rely on permissions root would ignore.
struct Identity {
    uid_t uid = 0;
    gid_t gid = 0;
};

// Who a test that relies on permissions acts as: the current user when that is
// not root; for root, the unprivileged "nobody" (65534 when the system has no
// such name). Nothing, with the reason in whyNot, when root cannot become that
// user or that user cannot reach the system's temporary folder.
std::optional<Identity> unprivilegedIdentity(std::string& whyNot);

// Runs `part` in a child process as `identity` (no supplementary groups) and
// returns what it returned, as the child's exit status (0 ... 255); -1, with a
// test failure, when the child could not become that user or did not exit.
// Failures of test assertions inside `part` are not seen by the test.
int runAs(const Identity& identity, const std::function<int()>& part);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The program's folder.
    const std::filesystem::path& path() const { return dir_; }
    // The folder of the run's outputs (beside the program's folder).
    const std::filesystem::path& outputs() const { return out_; }

    // Writes a file of the program's folder.
    void put(std::string_view name, std::string_view bytes);
    // Copies tests/fixtures/<fixture> into the program's folder as name.
    void putFixture(std::string_view name, std::string_view fixture);
    // The bytes of a file of the program's folder; nothing when it cannot be read.
    std::optional<std::string> read(std::string_view name) const;
    bool exists(std::string_view name) const;
    // Sets the file's last-write time to the middle of that year (1 July, noon, local time).
    void setYear(std::string_view name, int year);
    // The names in the program's folder, sorted.
    std::vector<std::string> list() const;
    // Makes everything in this test's folders (both of them and what they hold
    // now) belong to the user, as if that user had made them; modes are kept.
    void giveTo(const Identity& identity);

private:
    std::filesystem::path root_;  // the folder made for this test
    std::filesystem::path dir_;   // root_/dir: the program's folder
    std::filesystem::path out_;   // root_/out: snapshots, trace, printer output
};

struct ReplayOptions {
    std::string keys;                          // the key script (--keys)
    std::string date = "2026-12-20";           // --date
    std::string time = "10:00";                // --time
    std::string adapter;                       // --adapter when not empty
    std::string failRegister;                  // --fail-register when not empty
    std::optional<std::string> printerStatus;  // --printer-status when set
    bool printerOut = true;                    // --printer-out OUTPUTS/printer.out
    bool picture = true;  // copy the built KUVA.frc into the folder unless it has one
    std::vector<std::string> extraArgs;  // appended to the command line as given
    // Run as this user (see unprivilegedIdentity), the folders given to it first.
    std::optional<Identity> runAs;
    std::vector<std::string> environment;  // changes to the environment, as runProcess takes them
    bool mayBeKilled = false;              // a run ended by a signal is no test failure
};

// One text event of the trace.
struct TextEvent {
    int page = 0;
    int x = 0;
    int y = 0;
    int colour = 0;
    std::string font;  // "default" or "triplex"
    int size = 0;
    std::string text;  // unescaped: the bytes as drawn
};

struct ReplayResult {
    int status = -1;              // exit status; -1 when the run failed or timed out
    int signal = 0;               // the signal that ended it (with mayBeKilled); 0 none
    std::string trace;            // the whole trace file
    std::string out;              // standard output
    std::string err;              // standard error
    std::filesystem::path shots;  // the snapshot folder
    std::string printer;          // the bytes sent to the printer (empty when none)

    // The snapshot {shot name} of page 0 or 1.
    Image shot(std::string_view name, int page) const;
    // The page as the program left it.
    Image finalPage(int page) const;
    // The trace, line by line.
    std::vector<std::string> traceLines() const;
    // The text events, in order.
    std::vector<TextEvent> texts() const;
    // True when the trace has exactly this line.
    bool traceHas(std::string_view line) const;
    // How many trace lines begin with prefix.
    int count(std::string_view prefix) const;
};

// Runs dayvane-replay on the folder with the options, waits for it (at most 20
// seconds, 90 under the sanitizers, then it is killed and the test fails) and
// collects its results.
ReplayResult runReplay(TempDir& dir, const ReplayOptions& options);

// While it lives, writes that would make a file larger than `bytes` fail (EFBIG)
// as on a full disk, for root too. For in-process tests; a run started meanwhile
// inherits the limit for every file it writes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    uint64_t previousLimit_;        // the soft limit before
    void (*previousHandler_)(int);  // SIGXFSZ's handler before
};

struct ProcessRun {
    int status = -1;  // exit status; -1 when it could not start, timed out or was killed
    int signal = 0;   // the signal that killed it, when the caller allowed that
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs a program (args[0] is its path; no shell) with standard input from
// /dev/null and the test's environment changed by `environment` ("NAME=value"
// sets, "NAME" removes). `whileRunning` is called with the process id once it
// has started. After 100 seconds (270 under the sanitizers) it is killed and the
// test fails. With `identity` the program runs as that user, without
// supplementary groups.
ProcessRun runProcess(const std::vector<std::string>& args,
                      const std::vector<std::string>& environment = {},
                      const std::function<void(pid_t)>& whileRunning = {},
                      const std::optional<Identity>& identity = std::nullopt,
                      bool mayBeKilled = false);

// The trace's escapes undone: \\ is a backslash, \xHH the byte HH.
std::string unescapeTraceText(std::string_view text);

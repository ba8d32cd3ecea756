// dayvane-replay as a program: its exit statuses, the end of the script, the
// final snapshots, bad command lines.

#include <gtest/gtest.h>

#include <filesystem>

#include "data/folderlock.h"
#include "support/buildpaths.h"
#include "support/replay.h"

namespace {

TEST(ReplayRun, EndsWith124WhenTheScriptRunsOut) {
    TempDir dir;
    ReplayResult run = runReplay(dir, {.keys = "{shot start}"});
    EXPECT_EQ(run.status, 124);
    std::vector<std::string> lines = run.traceLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "shot start");
    EXPECT_EQ(lines[lines.size() - 2], "keys-exhausted");
    EXPECT_EQ(lines[lines.size() - 1], "halt 124");
    EXPECT_EQ(run.count("keys-exhausted"), 1);
    // The final pages show what the program left: the snapshot at the last pause.
    EXPECT_EQ(run.finalPage(0).index, run.shot("start", 0).index);
    EXPECT_EQ(run.finalPage(1).index, run.shot("start", 1).index);
    EXPECT_EQ(run.finalPage(0).width, 640);
}

TEST(ReplayRun, ARunTimeErrorEndsWithItsNumberAndTheFinalPages) {
    TempDir dir;
    ReplayResult run = runReplay(dir, {.keys = "{Esc}", .picture = false});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "Runtime error 2: File not found (KUVA.frc)\n");
    std::vector<std::string> lines = run.traceLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "runtime-error 2");
    EXPECT_EQ(lines[lines.size() - 1], "halt 2");
    EXPECT_EQ(run.finalPage(0).height, 350);
}

TEST(ReplayRun, TextScreenLinesGoToStandardOutputAndTheTrace) {
    TempDir dir;
    ReplayResult run = runReplay(dir, {.keys = "x", .adapter = "cga"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Works only in Ega or Vga\n");
    EXPECT_TRUE(run.traceHas("textscreen Works only in Ega or Vga"));
}

TEST(ReplayRun, BadCommandLinesGiveUsageAndStatus64) {
    const std::vector<std::string> bad[] = {
        {"--adapter", "tandy"},
        {"--keys-file", "/dev/null"},  // besides the --keys every run has
        {"--dir"},
    };
    for (const std::vector<std::string>& args : bad) {
        TempDir dir;
        ReplayResult run = runReplay(dir, {.extraArgs = args});
        EXPECT_EQ(run.status, 64) << args[0];
        EXPECT_NE(run.err.find("usage: dayvane-replay"), std::string::npos) << run.err;
        EXPECT_EQ(run.trace, "");
    }
    TempDir dir;
    ReplayResult run = runReplay(dir, {.keys = "{Bad}"});
    EXPECT_EQ(run.status, 64);
    EXPECT_NE(run.err.find("{Bad}"), std::string::npos) << run.err;
}

TEST(ReplayRun, MissingProgramFolderIsAUsageError) {
    TempDir dir;
    ReplayResult run = runReplay(dir, {.extraArgs = {"--dir", "/nonexistent-dayvane-folder"}});
    EXPECT_EQ(run.status, 64);
    EXPECT_NE(run.err.find("/nonexistent-dayvane-folder"), std::string::npos) << run.err;
}

// A second copy on a folder that a running copy holds changes nothing of it
// and ends with 75; the folder is free again once the first one has gone.
TEST(ReplayRun, ASecondCopyOnAHeldFolderChangesNothingAndEndsWith75) {
    TempDir dir;
    dir.put("box.dat", std::string(2232, '\0'));
    dir.put("puhnum.dat", std::string(115, '\0'));
    std::filesystem::copy_file(testpaths::picture, dir.path() / "KUVA.frc");
    const std::vector<std::string> names = dir.list();
    FolderLock running;
    ASSERT_EQ(running.acquire(dir.path().string()), LockResult::Held);

    // A new note, a new card and a quit: each would write the folder.
    ReplayResult run = runReplay(dir, {.keys = "n{F2}cnpX{F2}{Esc}{Esc}"});
    EXPECT_EQ(run.status, ExitFolderLocked);
    EXPECT_EQ(run.err, "dayvane-replay: " + alreadyRunningMessage(dir.path().string()) + "\n");
    EXPECT_EQ(dir.list(), names);
    EXPECT_EQ(dir.read("box.dat"), std::string(2232, '\0'));
    EXPECT_EQ(dir.read("puhnum.dat"), std::string(115, '\0'));

    running.release();
    EXPECT_EQ(runReplay(dir, {.keys = "n{F2}{Esc}"}).status, 0);
    EXPECT_NE(dir.read("box.dat"), std::string(2232, '\0'));
}

}  // namespace

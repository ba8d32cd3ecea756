// Files and devices of the current directory: atomic replacement, read-only
// files, device names, short reads, the last-write year.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "hosts/replay/replay_host.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "support/replay.h"

namespace {

// Runs file operations in a fresh folder as the current directory, on a replay
// host, so that a run-time error ends the operation with its number.
class FilesTest : public testing::Test {
protected:
    // Puts the working directory at the test's folder, because the tests pass bare names such as
    // box.dat to the code under test while dir reaches the same files by full path. The old
    // directory has to be noted before the switch, or TearDown would have nowhere to return to.
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        setHost(&replay_);
    }
    // Google Test calls this before the fixture's members are destroyed, so the host pointer is
    // cleared while replay_ still exists and the process has left the folder before dir goes.
    void TearDown() override {
        setHost(nullptr);
        std::filesystem::current_path(previous_);
    }

    // The run-time error an operation ends with, and its report; 0 when it returns.
    template <typename Operation>
    int runtimeErrorOf(Operation operation, std::string* report = nullptr) {
        // A run-time error arrives here as a ReplayHalt carrying its number. Catching it inside
        // the capture matters: GetCapturedStderr must follow every CaptureStderr, or the next
        // capture in the process would abort.
        testing::internal::CaptureStderr();
        int status = 0;
        try {
            operation();
        } catch (const ReplayHalt& halt) {
            status = halt.status;
        }
        std::string err = testing::internal::GetCapturedStderr();
        if (report != nullptr) {
            *report = err;
        }
        return status;
    }

    // Static, so that the lambdas given to runtimeErrorOf can call it without capturing the
    // fixture. The result goes through stopOnFault, which is how a failed replacement reaches the
    // tests as an error number.
    static void replace(std::string_view name, std::string_view text) {
        stopOnFault(replaceFile(
            name,
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
    }

    TempDir dir;

private:
    std::filesystem::path previous_;
    ReplayHost replay_{ReplayConfig{}};
};

// The mask keeps the permission bits and drops the file type, so a regular file's 0100644 comes
// out as 0644. A failed stat leaves the zeroed struct and gives 0, which no test here expects.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat st = {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST_F(FilesTest, ReplaceWritesANewFileWithTheUsualMode) {
    // The expected mode depends on the process's mask, so it is pinned: 0666 without 022 is 0644,
    // whatever mask the tests were started with. The old mask is put back before the checks
    // because it holds for the whole process.
    mode_t mask = umask(022);
    EXPECT_EQ(runtimeErrorOf([] { replace("box.dat", "marks"); }), 0);
    umask(mask);
    EXPECT_EQ(dir.read("box.dat"), "marks");
    EXPECT_EQ(modeOf(dir.path() / "box.dat"), 0644u);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"box.dat"});  // no temporary left
}

TEST_F(FilesTest, ReplaceKeepsTheModeOfTheOldFile) {
    dir.put("puhnum.dat", "old");
    // 0600 differs from the 0644 a new file gets under the usual mask, so the check can tell a
    // kept mode from a default one.
    chmod((dir.path() / "puhnum.dat").c_str(), 0600);
    EXPECT_EQ(runtimeErrorOf([] { replace("puhnum.dat", "new bytes"); }), 0);
    EXPECT_EQ(dir.read("puhnum.dat"), "new bytes");
    EXPECT_EQ(modeOf(dir.path() / "puhnum.dat"), 0600u);
}

TEST_F(FilesTest, ReplaceLeavesAReadOnlyFileAloneWithError5) {
    dir.put("box.dat", "old marks");
    // Renaming over a file needs write permission on its folder, not on the file, so the system
    // alone would let a temporary file take the place of this one. The refusal has to come from
    // looking at the old file's mode.
    chmod((dir.path() / "box.dat").c_str(), 0444);
    std::string report;
    EXPECT_EQ(runtimeErrorOf([] { replace("box.dat", "new"); }, &report), 5);
    EXPECT_EQ(report, "Runtime error 5: File access denied (box.dat)\n");
    EXPECT_EQ(dir.read("box.dat"), "old marks");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"box.dat"});
}

// Erases the file as the organiser does, where no erase meets a failing disk.
bool erase(std::string_view name) {
    // Two outcomes are kept apart: a false result with no fault means the name was refused or not
    // there, while a fault means the disk failed. A fault is noted as a test failure, and the
    // result is still returned.
    FileFault fault;
    const bool erased = eraseFile(name, fault);
    EXPECT_FALSE(fault) << name;
    return erased;
}

// The span only points into the text, so the text must outlive it. The callers pass string
// literals, which do.
std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST_F(FilesTest, ReplaceManyReplacesEachAndLeavesNoTemporaryFile) {
    dir.put("1.dat", "old one");
    std::filesystem::permissions(dir.path() / "1.dat", std::filesystem::perms(0600));
    // One file exists with its own mode and the other is new, so a single call covers both kinds
    // of replacement.
    const FileReplacement files[] = {{"1.dat", bytesOf("new one")}, {"2.dat", bytesOf("new two")}};
    EXPECT_EQ(runtimeErrorOf([&] { stopOnFault(replaceFiles(files)); }), 0);
    EXPECT_EQ(dir.read("1.dat"), "new one");
    EXPECT_EQ(dir.read("2.dat"), "new two");
    EXPECT_EQ(modeOf(dir.path() / "1.dat"), 0600u);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"1.dat", "2.dat"}));
}

TEST_F(FilesTest, ReplaceManyWithOneReadOnlyFileChangesNoneWithError5) {
    dir.put("1.dat", "old one");
    dir.put("2.dat", "old two");
    // The read-only file is the second on purpose: a replacement that finished each file before
    // looking at the next would already have changed 1.dat when it met the refusal.
    std::filesystem::permissions(dir.path() / "2.dat", std::filesystem::perms::owner_read);
    const FileReplacement files[] = {{"1.dat", bytesOf("new one")}, {"2.dat", bytesOf("new two")}};
    EXPECT_EQ(runtimeErrorOf([&] { stopOnFault(replaceFiles(files)); }), 5);
    EXPECT_EQ(dir.read("1.dat"), "old one");
    EXPECT_EQ(dir.read("2.dat"), "old two");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"1.dat", "2.dat"}));
}

TEST_F(FilesTest, ReplaceInAMissingFolderIsError3) {
    EXPECT_EQ(runtimeErrorOf([] { replace("no-such-folder/box.dat", "x"); }), 3);
}

// A folder under the name gives the same number as a read-only file, 5, and not the 3 of a missing
// path.
TEST_F(FilesTest, ReplaceOverAFolderIsError5) {
    std::filesystem::create_directory(dir.path() / "box.dat");
    EXPECT_EQ(runtimeErrorOf([] { replace("box.dat", "x"); }), 5);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "box.dat"));
}

TEST_F(FilesTest, ReplaceThatCannotWriteAllKeepsTheOldFileWithError101) {
    // A file size limit makes the write fail as a full disk would, for root too.
    dir.put("puhnum.dat", "old cards");
    int status = 0;
    {
        // The limit lasts only for this block, so the checks below run without it. 1000 bytes
        // against a limit of 100 cannot all be written, and the list afterwards shows that the
        // partly written temporary file was removed as well.
        FileSizeLimit limit(100);
        status = runtimeErrorOf([] { replace("puhnum.dat", std::string(1000, 'c')); });
    }
    EXPECT_EQ(status, 101);
    EXPECT_EQ(dir.read("puhnum.dat"), "old cards");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"puhnum.dat"});
}

TEST_F(FilesTest, ReplaceInAFolderThatMayNotBeWrittenIsError101) {
    // Root writes into read-only folders, so the replacement runs as a user without that right.
    std::string whyNot;
    const std::optional<Identity> user = unprivilegedIdentity(whyNot);
    if (!user) {
        GTEST_SKIP() << whyNot;
    }
    std::filesystem::create_directory(dir.path() / "sub");
    dir.put("sub/box.dat", "old");
    // The folder, not the file, is what refuses here: 0555 allows no new entry, so no temporary
    // file can be made beside box.dat. That is why 101 is expected and not the 5 of a read-only
    // file.
    chmod((dir.path() / "sub").c_str(), 0555);
    dir.giveTo(*user);
    int status = runAs(*user, [&] { return runtimeErrorOf([] { replace("sub/box.dat", "x"); }); });
    // Write permission comes back before the test ends, since without it the entries of sub could
    // not be removed by an ordinary user.
    chmod((dir.path() / "sub").c_str(), 0755);
    EXPECT_EQ(status, 101);
    EXPECT_EQ(dir.read("sub/box.dat"), "old");
}

TEST_F(FilesTest, ReplaceThroughASymbolicLinkReplacesItsTarget) {
    std::filesystem::create_directory(dir.path() / "real");
    dir.put("real/box.dat", "old");
    // The link's target is relative to the folder the link is in. A plain rename onto box.dat
    // would replace the link itself and leave real/box.dat old, so both the link and its target
    // are checked.
    std::filesystem::create_symlink("real/box.dat", dir.path() / "box.dat");
    EXPECT_EQ(runtimeErrorOf([] { replace("box.dat", "new"); }), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "box.dat"));
    EXPECT_EQ(dir.read("real/box.dat"), "new");
}

TEST_F(FilesTest, DeviceNamesNeverTouchAFile) {
    // Case, an extension and a folder in front make no difference: CON, con.dat and sub/con all
    // count as con.
    const char* devices[] = {"con", "CON", "prn", "Prn", "con.dat", "PRN.TXT", "sub/con"};
    for (const char* name : devices) {
        EXPECT_TRUE(isDeviceName(name)) << name;
        // A real file is put under the name, so that a refusal below cannot be explained by a
        // missing file. No folder sub is made, so for sub/con the file is plain con.
        dir.put(name[0] == 's' ? "con" : name, "a file of that name");
        DosFile file;
        EXPECT_FALSE(file.openRead(name)) << name;
        EXPECT_FALSE(file.openReadWrite(name)) << name;
        EXPECT_FALSE(fileExists(name)) << name;
        EXPECT_FALSE(erase(name)) << name;
    }
    // Near misses: the part before the dot must match whole, so conx.dat and prn1 are ordinary
    // names, and .con has nothing before its dot.
    for (const char* name : {"cons", "pr", "conx.dat", "box.dat", ".con", "prn1"}) {
        EXPECT_FALSE(isDeviceName(name)) << name;
    }
    EXPECT_EQ(runtimeErrorOf([] { replace("prn", "x"); }), 5);
    EXPECT_EQ(dir.read("prn"), "a file of that name");
}

TEST_F(FilesTest, ReadExactOnAShortFileIsError100) {
    // One byte fewer than the 115 asked for, the smallest shortfall there can be.
    dir.put("puhnum.dat", std::string(114, 'x'));
    std::string report;
    EXPECT_EQ(runtimeErrorOf(
                  [] {
                      DosFile file;
                      // A failed assertion returns from the lambda only. The operation would then
                      // end with 0, and the outer check for 100 would fail too.
                      ASSERT_TRUE(file.openRead("puhnum.dat"));
                      uint8_t card[115];
                      if (!file.readExact(card, sizeof card)) raiseFileFault(file.fault());
                  },
                  &report),
              100);
    EXPECT_EQ(report, "Runtime error 100: Disk read error (puhnum.dat)\n");
}

TEST_F(FilesTest, ReadsWholeAndPartialBlocks) {
    dir.put("n.txt", "abcdef");
    DosFile file;
    ASSERT_TRUE(file.openRead("n.txt"));
    // Zero-filled and one byte longer than what is read, so the text is terminated for the
    // comparison.
    char head[4] = {};
    file.readExact(head, 3);
    EXPECT_EQ(std::string(head), "abc");
    char rest[10] = {};
    // Unlike readExact, readSome may give less than was asked: 3 of the 6 bytes are left, so 3
    // come back for a request of 10, and 0 at the end of the file.
    EXPECT_EQ(file.readSome(rest, sizeof rest), 3u);
    EXPECT_EQ(std::string(rest), "def");
    EXPECT_EQ(file.readSome(rest, sizeof rest), 0u);
    file.close();
    EXPECT_FALSE(file.isOpen());
}

TEST_F(FilesTest, OpensOnlyExistingRegularFiles) {
    std::filesystem::create_directory(dir.path() / "folder.dat");
    // Opening a pipe for reading normally waits for a writer, and none comes here, so a plain
    // blocking open would stop the test run.
    mkfifo((dir.path() / "pipe.dat").c_str(), 0644);
    DosFile file;
    EXPECT_FALSE(file.openRead("missing.dat"));
    EXPECT_FALSE(file.openRead("folder.dat"));
    EXPECT_FALSE(file.openRead("pipe.dat"));  // and does not hang
    EXPECT_FALSE(fileExists("missing.dat"));
    EXPECT_FALSE(fileExists("folder.dat"));
    EXPECT_FALSE(erase("missing.dat"));
}

TEST_F(FilesTest, OpenReadWriteRefusesAReadOnlyFile) {
    dir.put("box.dat", "x");
    DosFile file;
    EXPECT_TRUE(file.openReadWrite("box.dat"));
    file.close();
    // The same file is refused for writing but still opens for reading, so the two ways of opening
    // must judge the mode separately.
    chmod((dir.path() / "box.dat").c_str(), 0444);
    EXPECT_FALSE(file.openReadWrite("box.dat"));
    EXPECT_TRUE(file.openRead("box.dat"));
}

TEST_F(FilesTest, LastWriteYearIsTheLocalYearOfTheFile) {
    dir.put("box.dat", "x");
    for (int year : {1992, 2025, 2026, 2027}) {
        dir.setYear("box.dat", year);
        DosFile file;
        ASSERT_TRUE(file.openRead("box.dat"));
        EXPECT_EQ(file.lastWriteYear(), year);
    }
}

TEST_F(FilesTest, EraseRemovesTheFile) {
    dir.put("1.2.2026", "note");
    EXPECT_TRUE(fileExists("1.2.2026"));
    EXPECT_TRUE(erase("1.2.2026"));
    EXPECT_FALSE(dir.exists("1.2.2026"));
}

TEST_F(FilesTest, EraseLeavesAReadOnlyFileAndAFolder) {
    dir.put("1.2.2026", "note");
    // Removing a file needs permission on its folder only, so the system would let this one go.
    // The erase must look at the file's own mode, and it reports the refusal as false without a
    // fault.
    chmod((dir.path() / "1.2.2026").c_str(), 0444);
    std::filesystem::create_directory(dir.path() / "folder.dat");
    EXPECT_FALSE(erase("1.2.2026"));
    EXPECT_FALSE(erase("folder.dat"));
    EXPECT_TRUE(dir.exists("1.2.2026"));
    EXPECT_TRUE(dir.exists("folder.dat"));
}

TEST_F(FilesTest, ClosingAFileThatIsNotOpenIsError103) {
    // close reports failure through its result and leaves the number in fault(); raising it is up
    // to the caller, as with readExact.
    EXPECT_EQ(runtimeErrorOf([] {
                  DosFile file;
                  if (!file.close()) raiseFileFault(file.fault());
              }),
              103);
}

TEST(RuntimeErrors, ReportTheirText) {
    // The last pair, 7, stands for numbers without a text of their own, which get the bare word
    // Error.
    const std::pair<int, const char*> texts[] = {
        {2, "File not found"},        {3, "Path not found"},
        {5, "File access denied"},    {100, "Disk read error"},
        {101, "Disk write error"},    {103, "File not open"},
        {203, "Heap overflow error"}, {7, "Error"},
    };
    for (auto [code, text] : texts) {
        TraceText trace;
        // These tests have no fixture, so each pass sets its own host, with a fresh trace that
        // holds the events of one error only.
        ReplayHost replay{ReplayConfig{.traceSink = &trace}};
        setHost(&replay);
        testing::internal::CaptureStderr();
        int status = 0;
        try {
            runtimeError(code, "x.dat");
        } catch (const ReplayHalt& halt) {
            status = halt.status;
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Runtime error " + std::to_string(code) + ": " + text + " (x.dat)\n");
        EXPECT_EQ(status, code);
        // The error is traced before the halt, and both carry the same number.
        EXPECT_EQ(trace.text(), "runtime-error " + std::to_string(code) + "\nhalt " +
                                    std::to_string(code) + "\n");
        // The host lives only as long as this pass, so the pointer to it is cleared before it
        // goes.
        setHost(nullptr);
    }
}

TEST(Heap, AnImpossibleBlockIsError203) {
    ReplayHost replay{ReplayConfig{}};
    setHost(&replay);
    testing::internal::CaptureStderr();
    int status = 0;
    try {
        allocateBlock(SIZE_MAX);
    } catch (const ReplayHalt& halt) {
        status = halt.status;
    }
    // The report is not compared, but the capture still has to be ended.
    testing::internal::GetCapturedStderr();
    setHost(nullptr);
    EXPECT_EQ(status, 203);
    // By now no host is set: a block that can be had must not need one.
    EXPECT_EQ(allocateBlock(10).size(), 10u);
}

}  // namespace

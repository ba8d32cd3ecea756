// File errors by their name: a file that is there but cannot be opened is never
// taken as missing, an I/O error is 100 on reading; a note that cannot be
// written stops the program before the user types it; the start removes what
// cut-short saves left, and nothing else.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "support/casename.h"
#include "support/replay.h"

namespace {

// The number of the first operation `op` on `name` in a run of these keys.
long firstOp(TempDir& dir, const std::string& keys, const std::string& op,
             const std::string& name) {
    const ReplayResult run =
        runReplay(dir, {.keys = keys, .environment = {"DAYVANE_FILE_FAULT=list"}});
    std::istringstream lines(run.err);
    std::string word, kind, file;
    long number = 0;
    while (lines >> word) {
        if (word != "file-op") continue;
        lines >> number >> kind >> file;
        if (kind == op && file == name) return number;
    }
    return 0;
}

void putNotedDay(TempDir& dir) {
    std::string marks(2232, '\0');
    marks[2 * (372 + 11 * 31 + 18)] = 1;  // 19 December 2026
    dir.put("box.dat", marks);
    dir.setYear("box.dat", 2026);
    dir.put("19122026.dat", "a note\r\n");
    dir.put("puhnum.dat", std::string(115, '\0'));
}

struct ReadErrorCase {
    const char* name;
    const char* keys;  // reaches the file's open
    const char* file;
    const char* error;  // the errno the open fails with
    int status;
};

const ReadErrorCase readErrorCases[] = {
    {"marks_io_error", "{Esc}", "box.dat", "EIO", 100},
    {"marks_refused", "{Esc}", "box.dat", "EACCES", 5},
    {"picture_io_error", "{Esc}", "KUVA.frc", "EIO", 100},
    {"note_io_error", "{Left}s{F2}{Esc}", "19122026.dat", "EIO", 100},
    {"cards_io_error", "c{Esc}{Esc}", "puhnum.dat", "EIO", 100},
    {"cards_refused", "c{Esc}{Esc}", "puhnum.dat", "EACCES", 5},
};

class ReadErrors : public testing::TestWithParam<ReadErrorCase> {};

// The run stops with the error's number, and every file stays as it was.
TEST_P(ReadErrors, AFileThatIsThereButCannotBeOpenedStopsTheProgram) {
    const ReadErrorCase& c = GetParam();
    TempDir dir;
    putNotedDay(dir);
    const long op = firstOp(dir, c.keys, "open", c.file);
    ASSERT_GT(op, 0);
    TempDir faulty;
    putNotedDay(faulty);
    const ReplayResult run = runReplay(
        faulty, {.keys = c.keys,
                 .environment = {"DAYVANE_FILE_FAULT=" + std::to_string(op) + ":" + c.error}});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err.rfind("Runtime error " + std::to_string(c.status) + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(std::string("(") + c.file + ")"), std::string::npos) << run.err;
    std::string marks(2232, '\0');
    marks[2 * (372 + 11 * 31 + 18)] = 1;
    EXPECT_EQ(faulty.read("box.dat"), marks);
    EXPECT_EQ(faulty.read("19122026.dat"), "a note\r\n");
    EXPECT_EQ(faulty.read("puhnum.dat"), std::string(115, '\0'));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadErrors, testing::ValuesIn(readErrorCases), caseName);

TEST(MarksFile, AMissingOneStillStartsEmpty) {
    TempDir dir;
    const ReplayResult run = runReplay(dir, {.keys = "{Esc}"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("box.dat"), std::string(2232, '\0'));
}

// In a folder that takes no new file, N stops before the first typed key is
// read, and S before the edit of a note that cannot be replaced.
TEST(NoteErrors, ANoteThatCannotBeWrittenStopsTheProgramBeforeTheTyping) {
    std::string whyNot;
    const std::optional<Identity> user = unprivilegedIdentity(whyNot);
    if (!user) GTEST_SKIP() << whyNot;
    for (const char* keys : {"nhello{F2}{Esc}", "{Left}shello{F2}{Esc}"}) {
        TempDir dir;
        putNotedDay(dir);
        runReplay(dir, {.keys = ""});  // KUVA.frc in place before the folder closes
        ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
        const ReplayResult run = runReplay(dir, {.keys = keys, .runAs = user});
        chmod(dir.path().c_str(), 0755);
        EXPECT_EQ(run.status, 101) << keys << run.err;
        EXPECT_FALSE(run.traceHas("key 104")) << keys << ": stopped only after the typing";
        EXPECT_EQ(dir.read("19122026.dat"), "a note\r\n");
    }
}

// The start removes the temporary files of the program's own saves, and only those.
TEST(InterruptedSaves, TheStartRemovesTheirTemporaryFilesAndNothingElse) {
    TempDir dir;
    const std::vector<std::string> leftovers = {".box.dat.a1B2c3", ".puhnum.dat.XyZ789",
                                                ".19122026.dat.Q1w2E3"};
    const std::vector<std::string> others = {".box.dat.tmp",        ".notes.txt.a1B2c3",
                                             ".box.dat.a1B2c",      "box.dat.a1B2c3",
                                             ".19x2026.dat.a1B2c3", "keep.txt"};
    for (const auto* names : {&leftovers, &others}) {
        for (const std::string& name : *names) dir.put(name, "x");
    }
    const ReplayResult run = runReplay(dir, {.keys = ""});
    EXPECT_EQ(run.status, 124) << run.err;
    for (const std::string& name : leftovers) EXPECT_FALSE(dir.exists(name)) << name;
    for (const std::string& name : others) EXPECT_TRUE(dir.exists(name)) << name;
}

}  // namespace

// Saves cut short: every kind of save (a note on F2, a new note and its mark, a
// deleted note, the marks at quitting, a card stored and a card deleted) killed
// with SIGKILL before each of its file operations in turn, and each of those
// operations made to fail with EIO and ENOSPC. After each: every file holds its
// whole old or whole new content, no note is left without its mark, the user saw
// the run-time error, and the next start leaves no temporary file behind.
// dayvane-replay's DAYVANE_FILE_FAULT numbers the operations and acts on one.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <ctime>
#include <map>
#include <optional>
#include <sstream>

#include "cards/cardbuilders.h"
#include "support/casename.h"
#include "support/fileops.h"
#include "support/replay.h"

namespace {

constexpr const char* Note19 = "19122026.dat";  // 19 December 2026, the day before today
constexpr const char* Note20 = "20122026.dat";  // today

// The word of box.dat that marks this day of December 2026, in a file dated fileYear.
size_t markWord(int day, int fileYear) { return (2026 - fileYear + 1) * 372 + 11 * 31 + day - 1; }

std::string marksWith(std::initializer_list<int> decemberDays, int fileYear) {
    std::string bytes(2232, '\0');
    for (int day : decemberDays) bytes[2 * markWord(day, fileYear)] = 1;
    return bytes;
}

struct SaveCase {
    const char* name;
    const char* keys;
    int boxYear;  // the year box.dat is dated at the start
};

const SaveCase saveCases[] = {
    {"note_on_F2", "{Left}sabc{F2}{Esc}", 2026},
    {"new_note_and_its_mark", "nhi{F2}{Esc}", 2026},
    {"deleted_note", "{Left}dy{Esc}", 2026},
    {"marks_at_quitting", "{Esc}", 2025},  // a file of last year: stored moved on a year
    {"card_stored", "cnpAnn{Enter}Zed{F2}{Esc}{Esc}", 2026},
    {"card_deleted", "cd{Esc}{Esc}", 2026},
};

// The data files of a folder: name to bytes.
using Files = std::map<std::string, std::string>;

void setUpFolder(TempDir& dir, const SaveCase& c) {
    dir.put("box.dat", marksWith({19}, c.boxYear));
    dir.setYear("box.dat", c.boxYear);
    dir.put(Note19, "old note\r\n");
    const std::vector<uint8_t> cards = cardFile({keyCard("Able"), keyCard("Baker")});
    dir.put("puhnum.dat", std::string(cards.begin(), cards.end()));
}

Files dataFiles(const TempDir& dir) {
    Files files;
    for (const std::string& name : dir.list()) {
        if (name != "KUVA.frc") files[name] = dir.read(name).value_or("<unreadable>");
    }
    return files;
}

int fileYear(const TempDir& dir, const std::string& name) {
    struct stat st;
    if (stat((dir.path() / name).c_str(), &st) != 0) return 0;
    std::tm local = {};
    localtime_r(&st.st_mtime, &local);
    return local.tm_year + 1900;
}

bool isTemporary(const std::string& name) { return !name.empty() && name[0] == '.'; }

// Every file is wholly as before or wholly as after (absent counting as a
// content), leaving temporary files aside; and every note has its mark.
void expectWholeFilesAndMarkedNotes(const TempDir& dir, const Files& before, const Files& after,
                                    const std::string& where) {
    const Files now = dataFiles(dir);
    std::map<std::string, bool> names;
    for (const auto* files : {&before, &after, &now}) {
        for (const auto& [name, bytes] : *files) {
            if (!isTemporary(name)) names[name] = true;
        }
    }
    auto stateOf = [](const Files& files, const std::string& name) {
        auto it = files.find(name);
        return it == files.end() ? std::optional<std::string>() : it->second;
    };
    for (const auto& [name, unused] : names) {
        const std::optional<std::string> state = stateOf(now, name);
        EXPECT_TRUE(state == stateOf(before, name) || state == stateOf(after, name))
            << where << ": " << name << " is neither its old nor its new content";
    }
    const std::string marks = stateOf(now, "box.dat").value_or(std::string(2232, '\0'));
    const int year = fileYear(dir, "box.dat") == 0 ? 2026 : fileYear(dir, "box.dat");
    for (const auto& [note, day] : {std::pair{Note19, 19}, std::pair{Note20, 20}}) {
        if (now.count(note) != 0) {
            EXPECT_EQ(marks[2 * markWord(day, year)], 1) << where << ": " << note << " has no mark";
        }
    }
}

struct Reference {
    Files before;
    Files after;
    std::vector<FileOpLine> ops;
};

Reference referenceRun(const SaveCase& c) {
    TempDir dir;
    setUpFolder(dir, c);
    Reference reference;
    reference.before = dataFiles(dir);
    const ReplayResult run =
        runReplay(dir, {.keys = c.keys, .environment = {"DAYVANE_FILE_FAULT=list"}});
    EXPECT_EQ(run.status, 0) << run.err;
    reference.after = dataFiles(dir);
    reference.ops = fileOps(run.err);
    EXPECT_NE(reference.before, reference.after) << "the run saved nothing";
    return reference;
}

// A start after the fault: it removes what the cut-short save left and changes
// nothing else (no key: the run ends at its first wait for one).
void expectTheNextStartCleansUp(TempDir& dir, const std::string& where) {
    const Files before = dataFiles(dir);
    Files kept;
    for (const auto& [name, bytes] : before) {
        if (!isTemporary(name)) kept[name] = bytes;
    }
    const ReplayResult next = runReplay(dir, {.keys = ""});
    EXPECT_EQ(next.status, 124) << where << ": " << next.err;
    EXPECT_EQ(dataFiles(dir), kept) << where;
}

class SaveFaults : public testing::TestWithParam<SaveCase> {};

TEST_P(SaveFaults, AKillBeforeAnyFileOperationLeavesWholeFiles) {
    const SaveCase& c = GetParam();
    const Reference reference = referenceRun(c);
    ASSERT_FALSE(reference.ops.empty());
    for (const FileOpLine& op : reference.ops) {
        const std::string where =
            "killed before " + std::to_string(op.number) + " " + op.op + " " + op.name;
        TempDir dir;
        setUpFolder(dir, c);
        const ReplayResult run = runReplay(
            dir, {.keys = c.keys,
                  .environment = {"DAYVANE_FILE_FAULT=" + std::to_string(op.number) + ":kill"},
                  .mayBeKilled = true});
        EXPECT_EQ(run.signal, SIGKILL) << where << ": status " << run.status;
        expectWholeFilesAndMarkedNotes(dir, reference.before, reference.after, where);
        expectTheNextStartCleansUp(dir, where);
        expectWholeFilesAndMarkedNotes(dir, reference.before, reference.after,
                                       where + ", restarted");
    }
}

TEST_P(SaveFaults, EveryFailingSaveOperationIsRunTimeError101AndLeavesWholeFiles) {
    const SaveCase& c = GetParam();
    const Reference reference = referenceRun(c);
    int failures = 0;
    for (size_t i = 0; i < reference.ops.size(); ++i) {
        if (!changesAFile(reference.ops, i)) continue;
        const FileOpLine& op = reference.ops[i];
        for (const char* error : {"EIO", "ENOSPC"}) {
            const std::string where = std::string(error) + " at " + std::to_string(op.number) +
                                      " " + op.op + " " + op.name;
            TempDir dir;
            setUpFolder(dir, c);
            const ReplayResult run = runReplay(
                dir,
                {.keys = c.keys,
                 .environment = {"DAYVANE_FILE_FAULT=" + std::to_string(op.number) + ":" + error}});
            EXPECT_EQ(run.status, 101) << where;
            EXPECT_EQ(run.err, "Runtime error 101: Disk write error (" + op.name + ")\n") << where;
            EXPECT_TRUE(run.traceHas("runtime-error 101")) << where;
            expectWholeFilesAndMarkedNotes(dir, reference.before, reference.after, where);
            for (const std::string& name : dir.list()) {
                EXPECT_FALSE(isTemporary(name)) << where << ": " << name << " was left";
            }
            ++failures;
        }
    }
    EXPECT_GE(failures, 12);  // six operations a save at least, twice
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveFaults, testing::ValuesIn(saveCases), caseName);

}  // namespace

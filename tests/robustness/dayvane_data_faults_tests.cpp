// dayvane-data's writing commands (import ics, vcf and csv, marks rebuild on a
// sound and on a damaged box.dat, and backup) cut short: each killed (SIGKILL)
// just before every operation that takes part in changing a file (creating the
// temporary file, writing, syncing and closing it, renaming it, syncing the
// folder, erasing), the backup each makes before it writes included, and each
// such operation made to fail with EIO and ENOSPC.
// After each: every data file is wholly old or wholly new, no note file is left
// that no day's mark shows, every backup archive is an older one as it was or a
// whole one of the folder as it was, a failure is 73 with the file and the
// system's reason on standard error and leaves no temporary file; and running
// the command again ends exactly as the run that was not stopped did, with no
// temporary file left of the one that was. DAYVANE_FILE_FAULT numbers the
// operations and acts on one.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cards/cardbuilders.h"
#include "support/buildpaths.h"
#include "support/casename.h"
#include "support/fileops.h"
#include "support/replay.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* Today = "2026-12-20";  // the window is 2025 … 2027

using Files = std::map<std::string, std::string>;

// The index of a day's word in a box.dat dated 2026.
int markIndex(int year, int month, int day) {
    return (year - 2025) * 372 + (month - 1) * 31 + (day - 1);
}

std::string marksOf(const std::vector<std::array<int, 3>>& days) {
    std::string bytes(2232, '\0');
    for (const auto& [y, m, d] : days) bytes[2 * markIndex(y, m, d)] = 1;
    return bytes;
}

std::string noteOf(const std::vector<std::string>& lines) {
    std::string bytes;
    for (size_t n = 0; n < 25; ++n) bytes += (n < lines.size() ? lines[n] : " ") + "\r\n";
    return bytes;
}

std::string event(const std::string& uid, const std::string& date, const std::string& summary) {
    return "BEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20261201T000000Z\r\nDTSTART;VALUE=DATE:" + date + "\r\nSUMMARY:" + summary +
           "\r\nEND:VEVENT\r\n";
}

// An import of new notes, of lines added to a note, of two events on one day,
// of lines already there, and of two shared-name pairs (11 January and
// 1 November 2026 share 1112026.dat, 1 December and 11 February 2027 share
// 1122027.dat), each pair's days in both orders.
void setUpCalendarImport(TempDir& dir) {
    dir.put("box.dat", marksOf({{2026, 12, 19}, {2026, 12, 18}}));
    dir.setYear("box.dat", 2026);
    dir.put("19122026.dat", noteOf({"old note"}));
    dir.put("18122026.dat", noteOf({"Sauna"}));
    std::ofstream(dir.outputs() / "in")
        << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:test\r\n" +
               event("a", "20261219", "Added to the old note") +
               event("b", "20261224", "Christmas Eve") + event("c", "20261224", "Church at six") +
               event("d", "20260111", "Eleventh of January") +
               event("e", "20261101", "First of November") +
               event("f", "20271201", "First of December") +
               event("g", "20270211", "Eleventh of February") + event("h", "20261218", "Sauna") +
               event("i", "20270605", "Fifth of June") + "END:VCALENDAR\r\n";
}

void putCardFile(TempDir& dir) {
    const std::vector<uint8_t> cards =
        cardFile({personCard("Anna", "Berg", "Katu 1", "90100", "Oulu", "040 1")});
    dir.put("puhnum.dat", std::string(cards.begin(), cards.end()));
}

void setUpCsvImport(TempDir& dir) {
    putCardFile(dir);
    std::ofstream(dir.outputs() / "in") << "kind,last,first,company,street,st_zip,city,phone\r\n"
                                           "person,Aalto,Matti,,,,,040 2\r\n"
                                           "company,,,Acme Oy,,,,\r\n";
}

void setUpCardImport(TempDir& dir) {
    putCardFile(dir);
    std::ofstream(dir.outputs() / "in")
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Aalto;Matti;;;\r\nTEL:040 2\r\nEND:VCARD\r\n"
           "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Acme Oy\r\nORG:Acme Oy\r\nEND:VCARD\r\n"
           "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Anna;;;\r\nTEL:040 1\r\nEND:VCARD\r\n";
}

// Marks that are wrong both ways: one on a day without a file, none on two
// days with one.
void setUpMarksRebuild(TempDir& dir) {
    dir.put("box.dat", marksOf({{2026, 12, 1}, {2026, 12, 19}}));
    dir.setYear("box.dat", 2026);
    dir.put("19122026.dat", noteOf({"kept"}));
    dir.put("24122026.dat", noteOf({"a note whose mark was lost"}));
    dir.put("532027.dat", noteOf({"another"}));
}

// A box.dat cut short: kept as box.dat.damaged, the marks made from the files.
void setUpDamagedMarks(TempDir& dir) {
    dir.put("box.dat", std::string(100, '\x01'));
    dir.put("19122026.dat", noteOf({"kept"}));
    dir.put("1112026.dat", noteOf({"11 January or 1 November"}));
}

struct DataCase {
    const char* name;
    std::vector<std::string> args;  // after --dir and --date; "IN" is the input file
    void (*setUp)(TempDir&);
};

const DataCase dataCases[] = {
    {"import_ics", {"import", "ics", "IN"}, setUpCalendarImport},
    {"import_vcf", {"import", "vcf", "IN"}, setUpCardImport},
    {"import_csv", {"import", "csv", "IN"}, setUpCsvImport},
    {"marks_rebuild", {"marks", "rebuild"}, setUpMarksRebuild},
    {"marks_rebuild_damaged", {"marks", "rebuild"}, setUpDamagedMarks},
};

ProcessRun runCase(TempDir& dir, const DataCase& c, std::vector<std::string> environment,
                   bool mayBeKilled = false) {
    std::vector<std::string> command = {testpaths::dataTool, "--dir", dir.path().string(), "--date",
                                        Today};
    for (const std::string& arg : c.args)
        command.push_back(arg == "IN" ? (dir.outputs() / "in").string() : arg);
    // The backup made before the first write goes beside the test's outputs.
    environment.push_back("XDG_DATA_HOME=" + (dir.outputs() / "xdg").string());
    return runProcess(command, environment, {}, std::nullopt, mayBeKilled);
}

std::vector<std::string> withFault(const std::string& fault) {
    return {"DAYVANE_FILE_FAULT=" + fault};
}

bool isTemporary(const std::string& name) { return !name.empty() && name[0] == '.'; }

Files dataFiles(const TempDir& dir) {
    Files files;
    for (const std::string& name : dir.list())
        if (!isTemporary(name)) files[name] = dir.read(name).value_or("<unreadable>");
    return files;
}

fs::path backupFolder(const TempDir& dir) { return dir.outputs() / "xdg/dayvane-backups"; }

// The files of the folder, each with its bytes; below it too with `below`.
Files filesIn(const fs::path& folder, bool below = false) {
    Files files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (!below) it.disable_recursion_pending();
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        files[it->path().lexically_relative(folder).string()] =
            std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// The data files an archive holds, unpacked by tar; none when it does not
// unpack whole or is no backup of ours.
std::optional<Files> unpacked(const fs::path& archive, const fs::path& work) {
    std::error_code error;
    fs::remove_all(work, error);
    fs::create_directories(work);
    const ProcessRun tar =
        runProcess({"/usr/bin/tar", "-xzf", archive.string(), "-C", work.string()});
    if (tar.status != 0 || !fs::exists(work / "dayvane-backup.txt")) return std::nullopt;
    Files files;
    for (const auto& [name, bytes] : filesIn(work / "data"))
        if (!isTemporary(name)) files[name] = bytes;
    return files;
}

// The backup folder after a run cut short: the archives that were there
// before as they were, at most one new one, whole and holding the data files
// as they were before the run, and a temporary file only where allowed (a
// killed run cannot remove its own).
void expectOldOrWholeNewBackups(const TempDir& dir, const Files& oldArchives,
                                const Files& dataBefore, bool temporaryAllowed,
                                const std::string& where) {
    const Files now = filesIn(backupFolder(dir));
    int added = 0;
    for (const auto& [name, bytes] : now) {
        if (isTemporary(name)) {
            EXPECT_TRUE(temporaryAllowed) << where << ": the backup's " << name << " was left";
        } else if (const auto old = oldArchives.find(name); old != oldArchives.end()) {
            EXPECT_EQ(bytes, old->second) << where << ": the older backup " << name << " changed";
        } else {
            ++added;
            EXPECT_TRUE(unpacked(backupFolder(dir) / name, dir.outputs() / "unpacked") ==
                        dataBefore)
                << where << ": " << name << " is no whole backup of the folder";
        }
    }
    EXPECT_LE(added, 1) << where;
    for (const auto& [name, bytes] : oldArchives)
        EXPECT_EQ(now.count(name), 1u) << where << ": the older backup " << name << " is gone";
}

void expectNoTemporaryBackup(const TempDir& dir, const std::string& where) {
    for (const auto& [name, bytes] : filesIn(backupFolder(dir)))
        EXPECT_FALSE(isTemporary(name)) << where << ": the backup's " << name << " was left";
}

// The days of the window whose note file has this name.
std::vector<std::array<int, 3>> daysOfNoteFile(const std::string& name) {
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::vector<std::array<int, 3>> days;
    for (int y = 2025; y <= 2027; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= lengths[m - 1]; ++d)
                if (std::to_string(d) + std::to_string(m) + std::to_string(y) + ".dat" == name)
                    days.push_back({y, m, d});
    return days;
}

// The note files of the folder that no mark of their days shows.
std::vector<std::string> hiddenNotes(const Files& files) {
    const auto box = files.find("box.dat");
    const std::string marks = box == files.end() ? std::string() : box->second;
    std::vector<std::string> hidden;
    for (const auto& [name, bytes] : files) {
        const std::vector<std::array<int, 3>> days = daysOfNoteFile(name);
        bool shown = days.empty();
        for (const auto& [y, m, d] : days)
            shown = shown || (marks.size() == 2232 && marks[2 * markIndex(y, m, d)] == 1);
        if (!shown) hidden.push_back(name);
    }
    return hidden;
}

// Every file wholly its old or its new self, and no note file hidden that was
// shown before.
void expectWholeFilesAndNoHiddenNote(const TempDir& dir, const Files& before, const Files& after,
                                     const std::string& where) {
    const Files now = dataFiles(dir);
    auto stateOf = [](const Files& files, const std::string& name) {
        const auto it = files.find(name);
        return it == files.end() ? std::optional<std::string>() : it->second;
    };
    std::map<std::string, bool> names;
    for (const Files* files : {&before, &after, &now})
        for (const auto& [name, bytes] : *files) names[name] = true;
    for (const auto& [name, unused] : names) {
        const std::optional<std::string> state = stateOf(now, name);
        EXPECT_TRUE(state == stateOf(before, name) || state == stateOf(after, name))
            << where << ": " << name << " is neither its old nor its new content";
    }
    const std::vector<std::string> hiddenBefore = hiddenNotes(before);
    for (const std::string& name : hiddenNotes(now)) {
        const bool wasHidden =
            std::find(hiddenBefore.begin(), hiddenBefore.end(), name) != hiddenBefore.end();
        EXPECT_TRUE(wasHidden && stateOf(now, name) == stateOf(before, name))
            << where << ": " << name << " is a note that no day shows";
    }
}

// The operations of a run that take part in changing a file.
std::vector<FileOpLine> changingCalls(const std::string& err) {
    const std::vector<FileOpLine> all = fileOps(err);
    std::vector<FileOpLine> calls;
    for (size_t i = 0; i < all.size(); ++i) {
        if (changesAFile(all, i)) calls.push_back(all[i]);
    }
    return calls;
}

struct Reference {
    Files before;
    Files after;
    std::vector<FileOpLine> calls;
    std::vector<FileOpLine> noteOpens;  // the note files the run read
};

Reference referenceRun(const DataCase& c) {
    TempDir dir;
    c.setUp(dir);
    Reference reference;
    reference.before = dataFiles(dir);
    const ProcessRun run = runCase(dir, c, withFault("list"));
    EXPECT_EQ(run.status, 0) << run.err;
    reference.after = dataFiles(dir);
    reference.calls = changingCalls(run.err);
    for (const FileOpLine& op : fileOps(run.err))
        if (op.op == "open" && !daysOfNoteFile(op.name).empty()) reference.noteOpens.push_back(op);
    EXPECT_NE(reference.before, reference.after) << "the run changed nothing";
    return reference;
}

// The command run again, with no fault: the outcome of the run never stopped,
// and no temporary file left of the one that was.
void expectTheRerunFinishesTheWork(TempDir& dir, const DataCase& c, const Reference& reference,
                                   const std::string& where) {
    const ProcessRun again = runCase(dir, c, {});
    EXPECT_EQ(again.status, 0) << where << ": " << again.err;
    EXPECT_EQ(dataFiles(dir), reference.after) << where << ", then run again";
    for (const std::string& name : dir.list())
        EXPECT_FALSE(isTemporary(name)) << where << ", then run again: " << name << " was left";
    expectNoTemporaryBackup(dir, where + ", then run again");
}

std::string whereOf(const std::string& what, const FileOpLine& call) {
    return what + " " + std::to_string(call.number) + " " + call.op + " " + call.name;
}

class DataFaults : public testing::TestWithParam<DataCase> {};

TEST_P(DataFaults, AKillBeforeAnyFileCallLeavesWholeFilesAndTheRerunFinishes) {
    const DataCase& c = GetParam();
    const Reference reference = referenceRun(c);
    ASSERT_GE(reference.calls.size(), 4u);
    for (const FileOpLine& call : reference.calls) {
        const std::string where = whereOf("killed before", call);
        TempDir dir;
        c.setUp(dir);
        const ProcessRun run =
            runCase(dir, c, withFault(std::to_string(call.number) + ":kill"), true);
        EXPECT_EQ(run.signal, SIGKILL) << where << ": status " << run.status;
        expectWholeFilesAndNoHiddenNote(dir, reference.before, reference.after, where);
        expectOldOrWholeNewBackups(dir, {}, reference.before, true, where);
        expectTheRerunFinishesTheWork(dir, c, reference, where);
    }
}

TEST_P(DataFaults, AFailingFileCallIs73WithItsReasonAndTheRerunFinishes) {
    const DataCase& c = GetParam();
    const Reference reference = referenceRun(c);
    for (const FileOpLine& call : reference.calls) {
        for (const char* error : {"EIO", "ENOSPC"}) {
            const std::string where = whereOf(std::string(error) + " at", call);
            TempDir dir;
            c.setUp(dir);
            const ProcessRun run =
                runCase(dir, c, withFault(std::to_string(call.number) + ":" + error));
            EXPECT_EQ(run.status, 73) << where << ": " << run.err;
            const std::string reason =
                std::string(error) == "EIO" ? "Input/output error" : "No space left on device";
            EXPECT_NE(run.err.find(": " + reason), std::string::npos) << where << ": " << run.err;
            // A failure in the backup made before the first write names the backup.
            const std::string backups = (dir.outputs() / "xdg/dayvane-backups/").string();
            EXPECT_TRUE(run.err.find("dayvane-data: cannot write " + dir.path().string() + "/") !=
                            std::string::npos ||
                        run.err.find("dayvane-data: cannot write the backup " + backups) !=
                            std::string::npos)
                << where << ": " << run.err;
            std::istringstream lines(run.err);
            for (std::string line; std::getline(lines, line);)
                EXPECT_EQ(line.rfind("dayvane-data: ", 0), 0u) << where << ": " << line;
            expectWholeFilesAndNoHiddenNote(dir, reference.before, reference.after, where);
            expectOldOrWholeNewBackups(dir, {}, reference.before, false, where);
            expectTheRerunFinishesTheWork(dir, c, reference, where);
        }
    }
}

// A note that the disk fails to give is no note that is not there: the command
// stops before it writes the day's note without the old lines.
TEST_P(DataFaults, ANoteThatCannotBeReadIs66AndLosesNoLine) {
    const DataCase& c = GetParam();
    const Reference reference = referenceRun(c);
    if (std::string_view(c.name) == "import_ics") {  // it adds lines to notes there
        EXPECT_FALSE(reference.noteOpens.empty());
    }
    for (const FileOpLine& open : reference.noteOpens) {
        const std::string where = whereOf("EIO at", open);
        TempDir dir;
        c.setUp(dir);
        const ProcessRun run = runCase(dir, c, withFault(std::to_string(open.number) + ":EIO"));
        EXPECT_EQ(run.status, 66) << where << ": " << run.err;
        const std::string message = "dayvane-data: cannot read " + dir.path().string() + "/" +
                                    open.name + ": Input/output error";
        EXPECT_NE(run.err.find(message), std::string::npos) << where << ": " << run.err;
        expectWholeFilesAndNoHiddenNote(dir, reference.before, reference.after, where);
        expectTheRerunFinishesTheWork(dir, c, reference, where);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DataFaults, testing::ValuesIn(dataCases), caseName);

// A backup made beside an older one.
void setUpSecondBackup(TempDir& dir) {
    setUpCalendarImport(dir);
    const ProcessRun first = runCase(dir, {"backup", {"backup"}, nullptr}, {});
    ASSERT_EQ(first.status, 0) << first.err;
}

const DataCase secondBackup = {"backup", {"backup"}, setUpSecondBackup};

TEST(BackupFaults, CutShortAtEachFileCallLeavesTheOlderBackupAndNoPartOfTheNewOne) {
    TempDir reference;
    secondBackup.setUp(reference);
    const ProcessRun listed = runCase(reference, secondBackup, withFault("list"));
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::vector<FileOpLine> calls = changingCalls(listed.err);
    std::vector<std::string> ops;
    ops.reserve(calls.size());
    for (const FileOpLine& call : calls) ops.push_back(call.op);
    EXPECT_EQ(ops, (std::vector<std::string>{"create", "write", "sync", "close", "rename",
                                             "sync-folder"}));
    for (const FileOpLine& call : calls) {
        for (const char* fault : {"kill", "EIO", "ENOSPC"}) {
            const std::string where = whereOf(std::string(fault) + " at", call);
            TempDir dir;
            secondBackup.setUp(dir);
            const Files data = dataFiles(dir);
            const Files older = filesIn(backupFolder(dir));
            const bool kill = std::string(fault) == "kill";
            const ProcessRun run = runCase(
                dir, secondBackup, withFault(std::to_string(call.number) + ":" + fault), kill);
            if (kill) {
                EXPECT_EQ(run.signal, SIGKILL) << where << ": status " << run.status;
            } else {
                EXPECT_EQ(run.status, 73) << where;
                const std::string reason =
                    std::string(fault) == "EIO" ? "Input/output error" : "No space left on device";
                const std::string start =
                    "dayvane-data: cannot write the backup " + backupFolder(dir).string() + "/";
                EXPECT_EQ(run.err.rfind(start, 0), 0u) << where << ": " << run.err;
                EXPECT_TRUE(run.err.ends_with(": " + reason + "\n")) << where << ": " << run.err;
            }
            expectOldOrWholeNewBackups(dir, older, data, kill, where);
            EXPECT_EQ(dataFiles(dir), data) << where << ": a backup changed the folder";
            // The next backup ends as one that was not cut short, and takes the leftovers.
            const ProcessRun again = runCase(dir, secondBackup, {});
            EXPECT_EQ(again.status, 0) << where << ": " << again.err;
            expectNoTemporaryBackup(dir, where + ", then run again");
            for (const auto& [name, bytes] : older)
                EXPECT_EQ(filesIn(backupFolder(dir)).at(name), bytes) << where;
        }
    }
}

TEST(BackupFaults, TheNextBackupRemovesWhatStoppedBackupsLeftAndNoRunningOnesFile) {
    TempDir dir;
    setUpCalendarImport(dir);
    fs::create_directories(backupFolder(dir));
    // No process has a number that large; this test's own process runs.
    const std::string gone = "999999999", running = std::to_string(::getpid());
    const std::vector<std::string> stopped = {
        ".dayvane-20261220-100000.tar.gz.tmp-" + gone + ".Ab12Cd",
        "dayvane-20261220-100000.tar.gz.tmp-" + gone,  // as older versions named it
    };
    const std::vector<std::string> kept = {
        ".dayvane-20261220-100000.tar.gz.tmp-" + running + ".Ab12Cd",
        "dayvane-20261220-100000.tar.gz.tmp-" + running,
        ".dayvane-20261220-100000.tar.gz.tmp-" + gone + ".toolong",
    };
    for (const std::vector<std::string>* names : {&stopped, &kept})
        for (const std::string& name : *names) std::ofstream(backupFolder(dir) / name) << "half";
    const ProcessRun run = runCase(dir, secondBackup, {});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string& name : stopped)
        EXPECT_FALSE(fs::exists(backupFolder(dir) / name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(backupFolder(dir) / name)) << name;
}

// A folder with a subfolder and a list of reminders sent, backed up (the
// archive is the restore's input), then changed.
void setUpRestore(TempDir& dir) {
    setUpCalendarImport(dir);
    fs::create_directories(dir.path() / "contacts");
    std::ofstream(dir.path() / "contacts/a.vcf")
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nEND:VCARD\r\n";
    fs::create_directories(dir.path() / ".dayvane-remind");
    std::ofstream(dir.path() / ".dayvane-remind/sent") << "dayvane-remind sent 1\n";
    const ProcessRun made = runCase(dir, {"backup", {"backup"}, nullptr}, {});
    ASSERT_EQ(made.status, 0) << made.err;
    fs::copy_file(made.out.substr(0, made.out.size() - 1), dir.outputs() / "in",
                  fs::copy_options::overwrite_existing);
    dir.put("19122026.dat", noteOf({"changed since the backup"}));
    dir.put("24122026.dat", noteOf({"new since the backup"}));
    fs::remove(dir.path() / "contacts/a.vcf");
}

const DataCase restoreCase = {"restore", {"restore", "IN"}, setUpRestore};

bool isHiddenPath(const std::string& relative) {
    return relative.starts_with('.') || relative.find("/.") != std::string::npos;
}

// The files of the data folder and below it, hidden ones left out.
Files treeOf(const TempDir& dir) {
    Files tree;
    for (const auto& [name, bytes] : filesIn(dir.path(), true))
        if (!isHiddenPath(name)) tree[name] = bytes;
    return tree;
}

// Hidden files other than the list of reminders sent, and folders that
// restores left beside the data folder.
std::vector<std::string> leftovers(const TempDir& dir) {
    std::vector<std::string> found;
    for (const auto& [name, bytes] : filesIn(dir.path(), true))
        if (isHiddenPath(name) && name != ".dayvane-remind/sent") found.push_back(name);
    for (const auto& entry : fs::directory_iterator(dir.path().parent_path()))
        if (entry.path().filename().string().starts_with(".dayvane-restore-"))
            found.push_back(entry.path().filename().string());
    return found;
}

// One case a kind of fault, so that the three run side by side.
class RestoreFaults : public testing::TestWithParam<const char*> {};

TEST_P(RestoreFaults, CutShortAtEachFileCallLeavesTheFolderAsItWasOrRestoredAndTheRerunFinishes) {
    const std::string fault = GetParam();
    const bool kill = fault == "kill";
    TempDir reference;
    restoreCase.setUp(reference);
    const Files changed = treeOf(reference);
    struct stat marks {};
    ASSERT_EQ(stat((reference.path() / "box.dat").c_str(), &marks), 0);
    const ProcessRun listed = runCase(reference, restoreCase, withFault("list"));
    ASSERT_EQ(listed.status, 0) << listed.err;
    const Files restored = treeOf(reference);
    ASSERT_NE(restored, changed);
    // Restored files keep their last write: box.dat's year is part of its meaning.
    struct stat restoredMarks {};
    ASSERT_EQ(stat((reference.path() / "box.dat").c_str(), &restoredMarks), 0);
    EXPECT_EQ(restoredMarks.st_mtime, marks.st_mtime);
    const std::vector<FileOpLine> calls = changingCalls(listed.err);
    ASSERT_GE(calls.size(), 20u);
    for (const FileOpLine& call : calls) {
        const std::string where = whereOf(fault + " at", call);
        TempDir dir;
        restoreCase.setUp(dir);
        const ProcessRun run =
            runCase(dir, restoreCase, withFault(std::to_string(call.number) + ":" + fault), kill);
        const Files now = treeOf(dir);
        EXPECT_TRUE(now == changed || now == restored) << where << ": a folder half restored";
        if (kill) {
            EXPECT_EQ(run.signal, SIGKILL) << where << ": status " << run.status;
        } else {
            EXPECT_EQ(run.status, 73) << where << ": " << run.err;
            const std::string reason =
                fault == "EIO" ? "Input/output error" : "No space left on device";
            EXPECT_NE(run.err.find(": " + reason), std::string::npos) << where << run.err;
            const bool inPlace =
                run.err.find("the restored folder is in place") != std::string::npos;
            EXPECT_EQ(now == restored, inPlace) << where << ": " << run.err;
            if (!inPlace) {
                EXPECT_EQ(leftovers(dir), std::vector<std::string>{}) << where;
            }
        }
        const ProcessRun again = runCase(dir, restoreCase, {});
        EXPECT_EQ(again.status, 0) << where << ": " << again.err;
        EXPECT_TRUE(treeOf(dir) == restored) << where << ", then restored again";
        EXPECT_EQ(leftovers(dir), std::vector<std::string>{}) << where << ", then again";
        EXPECT_EQ(dir.read(".dayvane-remind/sent"), "dayvane-remind sent 1\n") << where;
    }
}

std::string faultName(const testing::TestParamInfo<const char*>& fault) { return fault.param; }

INSTANTIATE_TEST_SUITE_P(Faults, RestoreFaults, testing::Values("kill", "EIO", "ENOSPC"),
                         faultName);

}  // namespace

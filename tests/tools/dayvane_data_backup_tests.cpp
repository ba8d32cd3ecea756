// dayvane-data backup, backups and restore end to end, and the backup that
// import, sync and marks rebuild make before they write: the archives, what a
// restore brings back, and the refusals that change nothing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "data/folderlock.h"
#include "support/buildpaths.h"
#include "tools/datatool.h"

namespace fs = std::filesystem;

namespace {

using datatool::noteFile;
using datatool::putMarks;
using datatool::run;

using Tree = std::map<std::string, std::string>;

// Every file below the folder with its bytes.
Tree treeOf(const fs::path& root) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Directories are skipped, so trees are equal when the same paths hold the same bytes;
        // empty directories and modes do not show.
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        tree[fs::relative(entry.path(), root).string()] =
            std::string(std::istreambuf_iterator<char>(in), {});
    }
    return tree;
}

// The place follows from XDG_DATA_HOME in datatool::environment, so the two must change together.
fs::path backupFolder(const TempDir& dir) { return dir.outputs() / "xdg/dayvane-backups"; }

// The tests take [0] as the oldest and back() as the newest, which holds as long as the names sort
// by the date and time in them.
std::vector<fs::path> archives(const TempDir& dir) {
    std::vector<fs::path> found;
    // With the error code, a backup folder that does not exist yet gives an empty list instead of
    // an exception.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(backupFolder(dir), error))
        found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

// A mark, two notes, one of them from 1990 and so outside the years putMarks covers, and a card in
// a subfolder, so a backup has to reach below the top level.
void putFolder(TempDir& dir) {
    putMarks(dir, {{2026, 12, 20}});
    dir.put("20122026.dat", noteFile({"Sauna at six"}));
    dir.put("1011990.dat", noteFile({"an old year's note"}));
    fs::create_directories(dir.path() / "contacts");
    std::ofstream(dir.path() / "contacts/a.vcf")
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nEND:VCARD\r\n";
}

std::string cardsCsv(TempDir& dir) {
    const fs::path csv = dir.outputs() / "cards.csv";
    std::ofstream(csv) << "kind,last,first,company,street,st_zip,city,phone\r\n"
                          "person,Virtanen,Liisa,,,,Oulu,040 1\r\n";
    return csv.string();
}

// One of a thing is "1 note", "1 card", not "1 notes".
TEST(DataBackup, BackupsCountsTheNotesAndCardsInGoodEnglish) {
    TempDir dir;
    putMarks(dir, {{2026, 12, 20}});
    dir.put("20122026.dat", noteFile({"Sauna at six"}));
    ASSERT_EQ(run(dir, {"import", "csv", cardsCsv(dir)}).status, 0);
    const ProcessRun listed = run(dir, {"backups"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    // The backup the import made before it wrote: the note, no card yet.
    EXPECT_NE(listed.out.find("  1 note  0 cards  "), std::string::npos) << listed.out;
    ASSERT_EQ(run(dir, {"backup"}).status, 0);
    EXPECT_NE(run(dir, {"backups"}).out.find("  1 note  1 card  "), std::string::npos);
}

TEST(DataBackup, WritesADatedArchiveThatBackupsListsAndKeepsTheLastN) {
    TempDir dir;
    putFolder(dir);
    const ProcessRun made = run(dir, {"backup"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::vector<fs::path> one = archives(dir);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(made.out, one[0].string() + "\n");
    EXPECT_TRUE(
        std::regex_match(one[0].filename().string(),
                         std::regex(R"(dayvane-dir-[0-9a-f]{8}-\d{8}-\d{6}z*[a-z]?\.tar\.gz)")));
    struct stat st {};
    ASSERT_EQ(stat(one[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(backupFolder(dir).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const ProcessRun listed = run(dir, {"backups"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_TRUE(std::regex_match(
        listed.out, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  2 notes  0 cards  )" +
                               one[0].string() + "\n")))
        << listed.out;
    for (int n = 0; n < 3; ++n) ASSERT_EQ(run(dir, {"backup", "--keep", "2"}).status, 0);
    const std::vector<fs::path> kept = archives(dir);
    EXPECT_EQ(kept.size(), 2u);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), one[0]), 0) << "the oldest goes first";
    // Another folder's backups are neither listed nor counted.
    TempDir other;
    EXPECT_EQ(runProcess({testpaths::dataTool, "--dir", other.path().string(), "backups"},
                         datatool::environment(dir))
                  .out,
              "");

    for (const std::vector<std::string>& args : {std::vector<std::string>{"backup", "--keep", "0"},
                                                 {"backup", "--keep", "x"},
                                                 {"backup", "now"},
                                                 {"backups", "all"},
                                                 {"restore"},
                                                 {"restore", "a", "b"}})
        EXPECT_EQ(run(dir, args).status, 64) << args.back();
}

TEST(DataBackup, ImportSyncAndMarksRebuildBackUpBeforeTheyWriteAndRestoreUndoesThem) {
    TempDir dir;
    putFolder(dir);
    const Tree before = treeOf(dir.path());
    ASSERT_EQ(run(dir, {"import", "csv", cardsCsv(dir)}).status, 0);
    ASSERT_EQ(archives(dir).size(), 1u);
    // Nothing changed since the last backup: none is added; a dry run makes none.
    ASSERT_EQ(run(dir, {"import", "csv", cardsCsv(dir), "--dry-run"}).status, 0);
    ASSERT_EQ(run(dir, {"import", "csv", cardsCsv(dir)}).status, 0);
    EXPECT_EQ(archives(dir).size(), 2u);  // the import wrote, so the next writer backs up
    ASSERT_EQ(run(dir, {"marks", "rebuild"}).status, 0);
    ASSERT_EQ(run(dir, {"sync"}).status, 0);
    // Two writers add one archive between them, since a folder that equals its newest backup gets
    // none. Which of the two adds it is not checked.
    EXPECT_EQ(archives(dir).size(), 3u);
    const Tree synced = treeOf(dir.path());
    EXPECT_NE(synced, before);

    // The first backup holds the folder from before the import.
    const fs::path first = archives(dir)[0];
    // A bare file name is looked up in the backup folder; the second restore below gives the full
    // path.
    const ProcessRun restored = run(dir, {"restore", first.filename().string()});
    ASSERT_EQ(restored.status, 0) << restored.err;
    // Equality also rules out leftovers: a file made since the backup must be gone again.
    EXPECT_EQ(treeOf(dir.path()), before);
    struct stat st {};
    ASSERT_EQ(stat(dir.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // ... and the folder as it was is in a new backup, so the restore is undone too.
    const std::vector<fs::path> after = archives(dir);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_NE(restored.out.find(" is in "), std::string::npos) << restored.out;
    EXPECT_NE(restored.out.find(after.back().string()), std::string::npos) << restored.out;
    ASSERT_EQ(run(dir, {"restore", after.back().string()}).status, 0);
    EXPECT_EQ(treeOf(dir.path()), synced);
}

constexpr const char* FakeTime = "/usr/bin/faketime";  // Debian's faketime

// A writing run with the clock held still at one second (faketime), and the
// sanitizers' runtime let past the library that holds it.
ProcessRun runInOneSecond(const TempDir& dir, const std::vector<std::string>& args) {
    const std::vector<std::string> tool = {testpaths::dataTool, "--dir", dir.path().string(),
                                           "--date", datatool::Today};
    std::vector<std::string> command = {FakeTime, "-f", "2026-12-21 10:00:00"};
    command.insert(command.end(), tool.begin(), tool.end());
    command.insert(command.end(), args.begin(), args.end());
    std::vector<std::string> environment = datatool::environment(dir);
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                          ":verify_asan_link_order=0");
    return runProcess(command, environment);
}

// The backups `backups` lists, oldest first: each one's cards and file name.
std::vector<std::pair<int, std::string>> listed(const TempDir& dir) {
    const ProcessRun r = run(dir, {"backups"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::pair<int, std::string>> out;
    std::istringstream in(r.out);
    const std::regex line(R"(.*  \d+ notes?  (\d+) cards?  (.*)/([^/]*))");
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(text, m, line)) << text;
        if (m.size() == 4) out.emplace_back(std::stoi(m[1]), m[3]);
    }
    return out;
}

// More writing runs on one folder within one second than there are letters
// (they wrote "...z" and then refused every run with "File exists"): each
// backs up under a name of its own that sorts after the last (after "z" come
// "za", "zb" ...), the oldest are the ones pruned, and a restore by the newest
// name brings back what was there before the last run.
TEST(DataBackup, WritingRunsPastTheLettersOfOneSecondEachBackUpInOrder) {
    if (access(FakeTime, X_OK) != 0)
        GTEST_SKIP() << "faketime is not installed, so the clock cannot be held at one second";
    TempDir dir;
    putFolder(dir);
    constexpr int Runs = 32;  // the bare name, "a" ... "z", "za" ... "ze"
    for (int n = 0; n < Runs; ++n) {
        const fs::path csv = dir.outputs() / ("card" + std::to_string(n) + ".csv");
        std::ofstream(csv) << "kind,last,first,company,street,st_zip,city,phone\r\n"
                              "person,Virtanen"
                           << n << ",Liisa,,,,Oulu,040 1\r\n";
        const ProcessRun r = runInOneSecond(dir, {"import", "csv", csv.string()});
        ASSERT_EQ(r.status, 0) << "run " << n << ": " << r.err;
    }
    std::vector<std::string> letters = {""};
    for (char c = 'a'; c <= 'z'; ++c) letters.emplace_back(1, c);
    for (char c = 'a'; c <= 'e'; ++c) letters.push_back(std::string("z") + c);
    ASSERT_EQ(letters.size(), size_t{Runs});
    const std::vector<fs::path> made = archives(dir);
    ASSERT_FALSE(made.empty());
    const std::string first = made[0].filename().string();
    ASSERT_TRUE(std::regex_match(
        first, std::regex(R"(dayvane-dir-[0-9a-f]{8}-20261221-100000[a-z]*\.tar\.gz)")))
        << first;
    const std::string stem = first.substr(0, first.find("-100000") + 7);
    const auto nameOf = [&](const std::string& l) { return stem + l + ".tar.gz"; };

    // The last 30 are kept, listed in the order they were made: the one made
    // before run n holds its n cards.
    std::vector<std::pair<int, std::string>> expected;
    std::vector<fs::path> names;
    for (int n = Runs - 30; n < Runs; ++n) {
        expected.emplace_back(n, nameOf(letters[n]));
        names.push_back(backupFolder(dir) / nameOf(letters[n]));
    }
    EXPECT_EQ(listed(dir), expected);
    EXPECT_EQ(made, names) << "the names sort as they were made";

    const ProcessRun restored = runInOneSecond(dir, {"restore", nameOf("ze")});
    ASSERT_EQ(restored.status, 0) << restored.err;
    ASSERT_EQ(runInOneSecond(dir, {"backup"}).status, 0);
    const std::vector<std::pair<int, std::string>> after = listed(dir);
    ASSERT_EQ(after.size(), 30u);
    EXPECT_EQ(after[28], std::make_pair(Runs, nameOf("zf"))) << "the folder before the restore";
    EXPECT_EQ(after[29], std::make_pair(Runs - 1, nameOf("zg"))) << "the folder restored";
    // The newest, which the next writer compares with, is the last one made.
    ASSERT_EQ(runInOneSecond(dir, {"marks", "rebuild"}).status, 0);
    EXPECT_EQ(listed(dir), after) << "the folder is as the newest backup holds it";
}

TEST(DataRestore, RefusesALockedFolderAndADamagedOrForeignArchiveChangingNothing) {
    TempDir dir;
    putFolder(dir);
    ASSERT_EQ(run(dir, {"backup"}).status, 0);
    const fs::path archive = archives(dir)[0];
    // Makes the folder differ from the archive; otherwise a restore that went through by mistake
    // would leave the same tree and go unnoticed.
    dir.put("20122026.dat", noteFile({"changed since"}));
    const Tree now = treeOf(dir.path());
    {
        // The archive is a good one, so the lock alone causes this refusal. The block ends the
        // lock before the bad archives are tried, which must fail with 65 and not 75.
        FolderLock lock;
        ASSERT_EQ(lock.acquire(dir.path().string()), LockResult::Held);
        const ProcessRun locked = run(dir, {"restore", archive.string()});
        EXPECT_EQ(locked.status, 75);
        EXPECT_NE(locked.err.find("Dayvane is already running on"), std::string::npos);
    }
    std::ifstream in(archive, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const fs::path cut = dir.outputs() / "cut.tar.gz";
    // A gzip file ends in 8 bytes of checksum and length, so losing 40 takes these and some of the
    // data. The archive has to be longer than 40 bytes, or the subtraction would wrap.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 40);
    std::string flipped = bytes;
    // The length stays the same, so only the content can give the damage away; XOR with a nonzero
    // value cannot leave the byte as it was.
    flipped[flipped.size() / 2] ^= 0x5a;
    const fs::path garbled = dir.outputs() / "garbled.tar.gz";
    std::ofstream(garbled, std::ios::binary) << flipped;
    const fs::path text = dir.outputs() / "text.tar.gz";
    std::ofstream(text) << "not an archive\n";
    // A tar of someone else's, and one of ours that would climb out of the folder.
    const fs::path foreign = dir.outputs() / "foreign.tar.gz";
    const fs::path climbing = dir.outputs() / "climbing.tar.gz";
    // tarfile copies only info.size bytes, so the size is set before addfile. The doubled
    // backslashes reach Python as escapes within its bytes literal, while the single ones end the
    // script's lines. The status is asserted because the loop below needs both files to exist.
    ASSERT_EQ(runProcess({"/usr/bin/python3", "-c",
                          "import io, sys, tarfile\n"
                          "def make(path, names):\n"
                          "    with tarfile.open(path, 'w:gz') as t:\n"
                          "        for name, data in names:\n"
                          "            info = tarfile.TarInfo(name); info.size = len(data)\n"
                          "            t.addfile(info, io.BytesIO(data))\n"
                          "make(sys.argv[1], [('notes.txt', b'hello')])\n"
                          "make(sys.argv[2], [('dayvane-backup.txt', b'dayvane-backup 1\\nfolder "
                          "/x\\ncreated 2026-12-21 00:00:00\\n'), ('data/../evil', b'x')])\n",
                          foreign.string(), climbing.string()})
                  .status,
              0);
    for (const fs::path& bad : {cut, garbled, text, foreign, climbing}) {
        const ProcessRun r = run(dir, {"restore", bad.string()});
        EXPECT_EQ(r.status, 65) << bad.filename() << r.err;
        // rfind from position 0 can match only at the start, so the message must begin with these
        // words.
        EXPECT_EQ(r.err.rfind("dayvane-data: cannot restore ", 0), 0u) << r.err;
        EXPECT_EQ(treeOf(dir.path()), now) << bad.filename();
    }
    // Where data/../evil would land if data/ were unpacked as the folder itself.
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "evil"));
    EXPECT_EQ(run(dir, {"restore", (dir.outputs() / "none.tar.gz").string()}).status, 66);
    EXPECT_EQ(archives(dir).size(), 1u) << "a refused restore makes no backup";
    for (const auto& entry : fs::directory_iterator(dir.path().parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".dayvane-restore"), std::string::npos);
}

// Makes from a backup of putFolder's folder (argv 2) an archive (argv 3) that
// differs from it as argv 1 says. The bomb and the junk end in a damaged
// stream: a restore that read on to their end would call them damaged, so
// the reason given shows that it stopped at their first entry.
constexpr const char* Tamper = R"(
import gzip, io, sys, tarfile
how, source, target = sys.argv[1:4]
with tarfile.open(source, 'r:gz') as t:
    entries = [(m, t.extractfile(m).read() if m.isfile() else None) for m in t.getmembers()]
note = 'data/20122026.dat'
def file(name, data, size=None):
    info = tarfile.TarInfo(name)
    info.size = len(data) if size is None else size
    info.mode = 0o600
    return info, data
def write(entries):
    with tarfile.open(target, 'w:gz', format=tarfile.PAX_FORMAT) as t:
        for info, data in entries:
            t.addfile(info, io.BytesIO(data) if data is not None else None)
def block(info, data=b''):
    return info.tobuf(tarfile.USTAR_FORMAT) + data + bytes(-len(data) % 512)
def edited(change):
    return [change(info, data) if info.name == note else (info, data) for info, data in entries]
if how == 'extra':
    write(entries + [file('data/extra.dat', b'hi')])
elif how == 'missing':
    write([e for e in entries if e[0].name != note])
elif how == 'changed':
    write(edited(lambda info, data: file(note, b'X' + data[1:])))
elif how == 'longer':
    write(edited(lambda info, data: file(note, data + b'x')))
elif how == 'twice':
    write(entries + [e for e in entries if e[0].name == note])
elif how == 'link':
    def link(info, data):
        info = tarfile.TarInfo(note); info.type = tarfile.SYMTYPE; info.linkname = '/etc/passwd'
        return info, None
    write(edited(link))
elif how == 'unlisted-folder':
    manifest = entries[0][1].replace(b'dir data/contacts\n', b'')
    write([file(entries[0][0].name, manifest)] + entries[1:])
elif how == 'older':
    manifest = entries[0][1].split(b'\n')
    older = b'\n'.join([b'dayvane-backup 1'] + [l for l in manifest[1:] if not l.startswith((b'file ', b'dir '))])
    write([file(entries[0][0].name, older)] + entries[1:])
else:
    with gzip.open(target, 'wb', compresslevel=1) as out:
        out.write(block(*file(entries[0][0].name, entries[0][1])))
        if how == 'bomb':  # 4 GiB of zeros said, 32 MiB of them there
            out.write(block(file(note, b'', 4 << 30)[0]))
            for _ in range(32):
                out.write(bytes(1 << 20))
        else:  # 200,000 entries no backup lists
            out.write(block(file('junk', b'')[0]) * 200000)
            out.write(b'\xff' * 512)  # no tar header
)";

// What a restore must say when it refuses each kind of archive.
struct TamperedCase {
    const char* how;     // Tamper's argv 1
    const char* reason;  // in the refusal
};

constexpr TamperedCase TamperedCases[] = {
    {"extra", "it holds data/extra.dat, which its manifest does not list"},
    {"missing", "it lacks data/20122026.dat, which its manifest lists"},
    {"changed",
     "data/20122026.dat is not as it was backed up (its SHA-256 differs from the manifest's)"},
    {"longer", "data/20122026.dat is 87 bytes, where its manifest lists 86"},
    {"twice", "it holds data/20122026.dat twice"},
    {"link", "data/20122026.dat is not the kind of entry its manifest lists"},
    {"unlisted-folder", "it is no Dayvane backup"},
    {"older",
     "it was made by an older version of dayvane-data, whose manifest lists no sizes or digests "
     "to check it by (if you trust it, unpack its data/ folder with tar)"},
    {"bomb", "data/20122026.dat is 4294967296 bytes, where its manifest lists 86"},
    {"junk", "it holds junk, which its manifest does not list"},
};

// A restore takes only what a backup wrote: every entry its manifest lists,
// each with its size and digest, and nothing else. Anything else is refused
// (65) before the folder changes, a bomb at its first entry.
TEST(DataRestore, RefusesAnArchiveThatIsNotAsItsManifestListsChangingNothing) {
    TempDir dir;
    putFolder(dir);
    ASSERT_EQ(run(dir, {"backup"}).status, 0);
    const fs::path archive = archives(dir)[0];
    dir.put("20122026.dat", noteFile({"changed since"}));
    const Tree now = treeOf(dir.path());
    for (const TamperedCase& c : TamperedCases) {
        const fs::path tampered = dir.outputs() / (std::string(c.how) + ".tar.gz");
        const ProcessRun made = runProcess(
            {"/usr/bin/python3", "-c", Tamper, c.how, archive.string(), tampered.string()});
        ASSERT_EQ(made.status, 0) << c.how << ": " << made.err;
        const ProcessRun r = run(dir, {"restore", tampered.string()});
        EXPECT_EQ(r.status, 65) << c.how << ": " << r.err;
        EXPECT_EQ(r.err, "dayvane-data: cannot restore " + tampered.string() + ": " + c.reason +
                             "; nothing was changed\n")
            << c.how;
        EXPECT_EQ(treeOf(dir.path()), now) << c.how;
        fs::remove(tampered);
    }
    EXPECT_EQ(archives(dir).size(), 1u) << "a refused restore makes no backup";
    for (const auto& entry : fs::directory_iterator(dir.path().parent_path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".dayvane-restore"));
    // The archive as made is taken.
    ASSERT_EQ(run(dir, {"restore", archive.string()}).status, 0);
    EXPECT_NE(treeOf(dir.path()), now);
}

// A backup names the folder it was made of: restored into another, it is
// refused with both named, unless --force says that is meant.
TEST(DataRestore, TakesAnotherFolderBackupOnlyWithForce) {
    TempDir mine, other;
    putFolder(other);
    ASSERT_EQ(run(other, {"backup"}).status, 0);
    const fs::path archive = archives(other)[0];
    mine.put("1012026.dat", noteFile({"mine"}));
    const Tree before = treeOf(mine.path());
    const ProcessRun refused = run(mine, {"restore", archive.string()});
    EXPECT_EQ(refused.status, 65) << refused.err;
    const std::string real = fs::canonical(mine.path()).string();
    EXPECT_EQ(refused.err, "dayvane-data: cannot restore " + archive.string() +
                               ": it is a backup of " + other.path().string() + ", not of " + real +
                               " (restore --force puts it there all the same); nothing was "
                               "changed\n");
    EXPECT_EQ(treeOf(mine.path()), before);
    EXPECT_FALSE(fs::exists(mine.outputs() / "xdg/dayvane-backups")) << "refused before a backup";

    const ProcessRun forced = run(mine, {"restore", "--force", archive.string()});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(treeOf(mine.path()), treeOf(other.path()));
    // ... and what was there is in this folder's own backup.
    ASSERT_EQ(archives(mine).size(), 1u);
    ASSERT_EQ(run(mine, {"restore", archives(mine)[0].string()}).status, 0);
    EXPECT_EQ(treeOf(mine.path()), before);
}

// A restore killed half way leaves its copy of the archive beside the folder;
// the next command of any kind removes it once its process has gone, and
// leaves a running one's alone.
TEST(DataRestore, TheNextCommandRemovesWhatAKilledRestoreLeft) {
    TempDir dir;
    putFolder(dir);
    ASSERT_EQ(run(dir, {"backup"}).status, 0);
    const std::string archive = archives(dir)[0].string();
    std::vector<std::string> restore = {
        testpaths::dataTool, "--dir", dir.path().string(), "--date", datatool::Today,
        "restore",           archive};
    std::vector<std::string> environment = datatool::environment(dir);
    environment.push_back("DAYVANE_FILE_FAULT=list");
    const ProcessRun listed = runProcess(restore, environment);
    ASSERT_EQ(listed.status, 0) << listed.err;
    // The second file written into the restore's copy: the first is there.
    const std::regex call(R"(file-op (\d+) write .*/\.dayvane-restore-\d+/.*)");
    std::istringstream lines(listed.err);
    std::vector<std::string> writes;
    for (std::string line; std::getline(lines, line);)
        if (std::smatch m; std::regex_match(line, m, call)) writes.push_back(m[1]);
    ASSERT_GE(writes.size(), 2u) << listed.err;
    environment.back() = "DAYVANE_FILE_FAULT=" + writes[1] + ":kill";
    const ProcessRun killed = runProcess(restore, environment, {}, std::nullopt, true);
    ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
    const fs::path parent = dir.path().parent_path();
    const auto leftovers = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(parent))
            if (entry.path().filename().string().starts_with(".dayvane-restore-"))
                names.push_back(entry.path().filename().string());
        return names;
    };
    ASSERT_EQ(leftovers().size(), 1u) << "the killed restore left its copy";
    const std::string running = ".dayvane-restore-" + std::to_string(::getpid());
    fs::create_directory(parent / running);  // a restore still at work: this test

    const ProcessRun agenda = run(dir, {"agenda"});
    EXPECT_EQ(agenda.status, 0) << agenda.err;
    EXPECT_EQ(leftovers(), std::vector<std::string>{running});
    fs::remove(parent / running);
}

}  // namespace

/*
 * Runs syncCollection between an in-memory organiser and a folder of item files, then checks the
 * counts, the notes, the files and the organiser's bodies. Most tests sync once so that both sides
 * agree and the data folder remembers it, edit one side or both, and sync again. That first sync
 * matters: without it a missing item could not be told from one that was never there. The
 * organiser is edited through its bodies, the folder through putItem and plain file removal.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/replay.h"
#include "sync/fakecollection.h"
#include "sync/syncengine.h"

namespace fs = std::filesystem;

namespace {

// Every file under a folder with its inode and modification time: equal
// snapshots mean nothing was written, replaced or removed.
std::map<std::string, std::pair<ino_t, long long>> fileStamps(const fs::path& root) {
    std::map<std::string, std::pair<ino_t, long long>> stamps;
    // Folders are stamped too, so a file made and removed again between two snapshots still shows
    // in its folder's modification time.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat info;
        ::stat(entry.path().c_str(), &info);
        stamps[entry.path().string()] = {info.st_ino,
                                         info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
    }
    return stamps;
}

// GoogleTest makes a new fixture for each test, so no folder or organiser carries over from one
// test to the next.
class SyncEngine : public ::testing::Test {
protected:
    // Must stay above data and vdir: members are initialised in the order they are declared, and
    // both paths are taken from it.
    TempDir dir;
    FakeCollection organiser;
    fs::path data = dir.path();
    fs::path vdir = dir.outputs() / "calendar";

    // One run that has to succeed. The report is new each time, so its counts are those of this
    // run alone; a test that expects a failure calls syncCollection itself.
    SyncReport sync() {
        SyncReport report;
        SyncFailure failure = syncCollection(organiser, {data.string(), vdir.string()}, report);
        EXPECT_EQ(failure.status, 0) << failure.message;
        return report;
    }

    void putItem(const std::string& name, const std::string& text) {
        fs::create_directories(vdir);
        // Replaces a file of that name. The stream is a temporary, so it is closed, and the text
        // written out, before the next statement can sync.
        std::ofstream(vdir / name, std::ios::binary) << text;
    }
    // A file that is missing reads as an empty text, so comparing it with an item's text fails.
    std::string item(const std::string& name) {
        std::ifstream in(vdir / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> vdirNames() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(vdir))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives its entries in no set order.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// In the order added, changed, deleted, conflicts: "0 1 1 0" is one changed and one deleted.
std::string counts(const SyncCounts& n) {
    return std::to_string(n.added) + " " + std::to_string(n.changed) + " " +
           std::to_string(n.deleted) + " " + std::to_string(n.conflicts);
}

TEST_F(SyncEngine, FirstSyncWritesEveryItemAndTheNextWritesNothing) {
    organiser.bodies = {{"own-a", "alpha"}, {"own-b", "beta"}};
    SyncReport first = sync();
    EXPECT_EQ(counts(first.toVdir), "2 0 0 0");
    EXPECT_EQ(counts(first.toOrganiser), "0 0 0 0");
    EXPECT_EQ(vdirNames(), (std::vector<std::string>{"own-a.ics", "own-b.ics"}));
    EXPECT_EQ(item("own-a.ics"), FakeCollection::itemText("own-a", "alpha"));

    const auto before = fileStamps(dir.path().parent_path());
    SyncReport second = sync();
    EXPECT_EQ(counts(second.toVdir), "0 0 0 0");
    EXPECT_EQ(counts(second.toOrganiser), "0 0 0 0");
    EXPECT_EQ(fileStamps(dir.path().parent_path()), before);
    // Setting bodies directly does not count as a write, so this covers both syncs: neither took
    // or removed anything.
    EXPECT_EQ(organiser.writes, 0);
}

TEST_F(SyncEngine, ChangesAndDeletionsGoBothWays) {
    organiser.bodies = {{"own-a", "a"}, {"own-b", "b"}, {"own-c", "c"}, {"own-d", "d"}};
    sync();
    // One item for each case: own-a is changed and own-b deleted here, own-c is changed and own-d
    // deleted in the vdir. Each direction so gets one change and one deletion.
    organiser.bodies["own-a"] = "a changed here";
    organiser.bodies.erase("own-b");
    putItem("own-c.ics", FakeCollection::itemText("own-c", "c changed there"));
    fs::remove(vdir / "own-d.ics");

    SyncReport report = sync();
    EXPECT_EQ(counts(report.toVdir), "0 1 1 0");
    EXPECT_EQ(counts(report.toOrganiser), "0 1 1 0");
    EXPECT_EQ(item("own-a.ics"), FakeCollection::itemText("own-a", "a changed here"));
    EXPECT_EQ(organiser.bodies, (std::map<std::string, std::string>{{"own-a", "a changed here"},
                                                                    {"own-c", "c changed there"}}));
    EXPECT_EQ(vdirNames(), (std::vector<std::string>{"own-a.ics", "own-c.ics"}));
}

TEST_F(SyncEngine, ChangedOnBothSidesKeepsTheOrganisersAndTheOtherAside) {
    organiser.bodies = {{"own-a", "a"}};
    sync();
    organiser.bodies["own-a"] = "mine";
    const std::string theirs = FakeCollection::itemText("own-a", "theirs");
    putItem("own-a.ics", theirs);

    SyncReport report = sync();
    EXPECT_EQ(report.toOrganiser.conflicts, 1);
    EXPECT_EQ(organiser.bodies["own-a"], "mine");
    EXPECT_EQ(item("own-a.ics"), FakeCollection::itemText("own-a", "mine"));
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(data / SyncConflictsFolder))
        kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    std::ifstream in(kept[0], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), theirs);
    ASSERT_EQ(report.notes.size(), 1u);
    EXPECT_NE(report.notes[0].find("conflict own-a"), std::string::npos);
    // The conflict is settled by the sync that found it and is not reported again.
    EXPECT_EQ(counts(sync().toOrganiser), "0 0 0 0");
}

// Another client's items are the other part of the sync's (foreignevents,
// foreigncards): this part never takes, writes over or deletes them.
TEST_F(SyncEngine, AnotherClientsItemIsLeftAsItIs) {
    organiser.bodies = {{"own-a", "a"}};
    sync();
    // The day names own-a, so a take would have made its body "a|from the phone"; the bodies
    // checked below show that none happened.
    const std::string phone = FakeCollection::itemText("K3X9", "from the phone", "a");
    putItem("K3X9.ics", phone);
    // The UID in the text decides whose item it is, not the file's name.
    putItem("own-q.ics", FakeCollection::itemText("L4Y0", "named like an own item"));

    // The second round shows that the first recorded nothing that makes the items look new or
    // deleted later.
    for (int round = 0; round < 2; ++round) {
        SyncReport report = sync();
        EXPECT_EQ(counts(report.toOrganiser), "0 0 0 0");
        EXPECT_EQ(counts(report.toVdir), "0 0 0 0");
    }
    EXPECT_EQ(organiser.bodies, (std::map<std::string, std::string>{{"own-a", "a"}}));
    EXPECT_EQ(item("K3X9.ics"), phone);
    EXPECT_EQ(vdirNames(), (std::vector<std::string>{"K3X9.ics", "own-a.ics", "own-q.ics"}));
}

TEST_F(SyncEngine, AnInvalidOrRefusedItemIsReportedAndLeftAsItIs) {
    organiser.bodies = {{"own-a", "a"}};
    sync();
    // Three ways to fail: an item known from the last sync that no longer parses, an unknown file
    // that does not parse, and one that parses but whose take is refused. Each gives one note.
    putItem("own-a.ics", "garbage");
    putItem("broken.ics", "not an item");
    putItem("own-z.ics", FakeCollection::itemText("own-z", "refuse"));

    SyncReport report = sync();
    EXPECT_EQ(organiser.bodies, (std::map<std::string, std::string>{{"own-a", "a"}}));
    EXPECT_EQ(item("own-a.ics"), "garbage");
    EXPECT_EQ(item("broken.ics"), "not an item");
    EXPECT_EQ(vdirNames(), (std::vector<std::string>{"broken.ics", "own-a.ics", "own-z.ics"}));
    EXPECT_EQ(report.notes.size(), 3u);
    EXPECT_EQ(counts(report.toOrganiser), "0 0 0 0");
}

TEST_F(SyncEngine, AVdirThatWasSyncedAndIsGoneStopsTheSync) {
    organiser.bodies = {{"own-a", "a"}};
    sync();
    fs::remove_all(vdir);
    SyncReport report;
    SyncFailure failure = syncCollection(organiser, {data.string(), vdir.string()}, report);
    EXPECT_EQ(failure.status, 66);
    EXPECT_EQ(organiser.bodies.size(), 1u);
}

TEST_F(SyncEngine, AnotherVdirIsAFirstSyncNotADeletion) {
    organiser.bodies = {{"own-a", "a"}};
    sync();
    // The data folder is the same, but what it remembers belongs to the other path, so own-a
    // counts as added here and not as deleted there.
    vdir = dir.outputs() / "elsewhere";
    SyncReport report = sync();
    EXPECT_EQ(counts(report.toVdir), "1 0 0 0");
    EXPECT_EQ(organiser.bodies.size(), 1u);
}

TEST_F(SyncEngine, AnEmptiedVdirGetsTheItemsAgainInsteadOfDeletingThem) {
    organiser.bodies = {{"own-a", "a"}, {"own-b", "b"}};
    sync();
    // Only the files go and the folder stays, unlike the vdir that is gone, which stops the sync.
    for (const std::string& name : vdirNames()) fs::remove(vdir / name);
    SyncReport report = sync();
    EXPECT_EQ(organiser.bodies.size(), 2u);
    EXPECT_EQ(vdirNames(), (std::vector<std::string>{"own-a.ics", "own-b.ics"}));
    ASSERT_EQ(report.notes.size(), 1u);
    EXPECT_NE(report.notes[0].find("is empty now"), std::string::npos);
}

TEST_F(SyncEngine, AnEmptiedOrganiserTakesTheItemsBackInsteadOfDeletingThem) {
    organiser.bodies = {{"own-a", "a"}, {"own-b", "b"}};
    sync();
    // With emptiedByTheUser still false, lostAtOnce answers true, and the vdir's two items are
    // taken back as added.
    organiser.bodies.clear();
    SyncReport report = sync();
    EXPECT_EQ(organiser.bodies,
              (std::map<std::string, std::string>{{"own-a", "a"}, {"own-b", "b"}}));
    EXPECT_EQ(vdirNames().size(), 2u);
    EXPECT_EQ(counts(report.toOrganiser), "2 0 0 0");
}

TEST_F(SyncEngine, AnOrganiserTheUserEmptiedItemByItemDeletesTheItemsInTheVdir) {
    organiser.bodies = {{"own-a", "a"}, {"own-b", "b"}};
    sync();
    organiser.bodies.clear();
    // Makes lostAtOnce answer false, so the same empty organiser now counts as two real deletions.
    organiser.emptiedByTheUser = true;
    SyncReport report = sync();
    EXPECT_EQ(organiser.bodies.size(), 0u);
    EXPECT_EQ(vdirNames().size(), 0u);
    EXPECT_EQ(counts(report.toVdir), "0 0 2 0");
    EXPECT_EQ(report.notes.size(), 0u);
}

TEST_F(SyncEngine, AnItemWrittenButNotRecordedIsNoConflict) {
    organiser.bodies = {{"own-a", "a"}};
    sync();
    organiser.bodies["own-a"] = "a2";
    // Both sides differ from the "a" last synced but agree with each other, so there is nothing to
    // settle or copy.
    putItem("own-a.ics", FakeCollection::itemText("own-a", "a2"));  // as a stopped run left it
    SyncReport report = sync();
    EXPECT_EQ(counts(report.toOrganiser), "0 0 0 0");
    EXPECT_EQ(report.notes.size(), 0u);
}

}  // namespace

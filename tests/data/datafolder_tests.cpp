// The one way every program opens its data folder: made private when asked,
// entered, held, cleared of what cut-short saves left, given its picture.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "data/datafolder.h"
#include "data/folderlock.h"
#include "support/replay.h"

namespace fs = std::filesystem;

namespace {

// Opens folders and goes back to the test's own directory after it.
class DataFolderTest : public ::testing::Test {
protected:
    // The start directory is noted before any open, because a successful open moves the whole
    // process into the data folder.
    void SetUp() override {
        start_ = fs::current_path();
        picture_ = temp_.outputs() / "shipped.frc";
        std::ofstream(picture_) << "picture";
    }
    // The working directory belongs to the process, so without this step the next test would take
    // a data folder for its start_.
    void TearDown() override { fs::current_path(start_); }
    // A picture is always passed here; a test that wants none calls folder_.open itself. The
    // reason for a failure stays in folder_.error().
    FolderStatus open(const fs::path& dir, FolderUse use = FolderUse::Write, bool make = true) {
        return folder_.open({dir.string(), use, make, picture_.string()});
    }
    // Keeps only the nine permission bits. When stat fails, info stays zero and the result is 0,
    // which matches no mode expected here.
    static unsigned mode(const fs::path& path) {
        struct stat info = {};
        stat(path.c_str(), &info);
        return info.st_mode & 0777;
    }

    // Members are destroyed in reverse order, so folder_ goes before the temporary directory it
    // was opened in.
    TempDir temp_;
    fs::path start_;
    fs::path picture_;
    DataFolder folder_;
};

TEST_F(DataFolderTest, AMissingFolderIsMadePrivateEnteredAndGivenThePicture) {
    // Neither xdg nor the folder in it exists yet, so open has two levels to make, and both must
    // come out as 0700.
    const fs::path base = temp_.path() / "xdg";
    ASSERT_EQ(open(base / "dayvane"), FolderStatus::Open) << folder_.error();
    EXPECT_EQ(fs::current_path(), base / "dayvane");
    EXPECT_EQ(mode(base), 0700u);
    EXPECT_EQ(mode(base / "dayvane"), 0700u);
    EXPECT_EQ(temp_.read("xdg/dayvane/KUVA.frc"), "picture");
    EXPECT_EQ(temp_.list().size(), 1u);  // xdg: no temporary file beside the picture either
}

TEST_F(DataFolderTest, AFolderThatIsThereKeepsItsModeAndItsOwnPicture) {
    fs::create_directory(temp_.path() / "mine");
    // Set explicitly because the umask trims the mode of a new directory. 0755 differs from the
    // 0700 of a folder that open makes, so a changed mode would show.
    fs::permissions(temp_.path() / "mine", fs::perms(0755));
    temp_.put("mine/KUVA.frc", "my own");
    ASSERT_EQ(open(temp_.path() / "mine"), FolderStatus::Open) << folder_.error();
    EXPECT_EQ(fs::current_path(), temp_.path() / "mine");
    EXPECT_EQ(mode(temp_.path() / "mine"), 0755u);
    EXPECT_EQ(temp_.read("mine/KUVA.frc"), "my own");
}

TEST_F(DataFolderTest, WithoutAPictureTheFolderIsStillEntered) {
    ASSERT_EQ(folder_.open({(temp_.path() / "new").string(), FolderUse::Write, true, ""}),
              FolderStatus::Open);
    EXPECT_EQ(fs::current_path(), temp_.path() / "new");
    EXPECT_FALSE(fs::exists(temp_.path() / "new/KUVA.frc"));
}

TEST_F(DataFolderTest, FoldersThatCannotBeOpenedSayWhy) {
    temp_.put("file", "");
    struct Case {
        fs::path dir;
        bool make;
        FolderStatus status;
        const char* error;
    };
    // A regular file gives two of the failures: nothing can be made beneath it, and it exists but
    // cannot be entered. The third comes from make being false.
    const Case cases[] = {
        {temp_.path() / "file/dayvane", true, FolderStatus::CannotMake,
         "cannot make the data folder "},
        {temp_.path() / "file", true, FolderStatus::CannotEnter, "cannot enter the data folder "},
        {temp_.path() / "absent", false, FolderStatus::Missing, "no data folder "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(open(c.dir, FolderUse::Write, c.make), c.status) << c.dir;
        // rfind with position 0 tests only the start of the string, so the message must begin with
        // this text.
        EXPECT_EQ(folder_.error().rfind(c.error, 0), 0u) << folder_.error();
        EXPECT_NE(folder_.error().find(c.dir.string()), std::string::npos) << folder_.error();
        // A failed open must leave the process where it was.
        EXPECT_EQ(fs::current_path(), start_);
    }
    EXPECT_FALSE(fs::exists(temp_.path() / "absent"));
}

// Another copy holds the folder: nothing in it changes, not even the picture.
TEST_F(DataFolderTest, AFolderAnotherCopyHoldsIsBusyAndUntouched) {
    fs::create_directory(temp_.path() / "held");
    // The name has the form of a leftover that a writer clears away, so its survival shows that
    // clearing does not happen without the lock.
    temp_.put("held/.box.dat.Ab12Cd", "being written");
    // flock belongs to the open file, not to the process, so a lock taken through this separate
    // descriptor blocks the folder's own as another program's would.
    const int other = ::open((temp_.path() / "held").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    EXPECT_EQ(open(temp_.path() / "held"), FolderStatus::Busy);
    EXPECT_EQ(folder_.error(), "Dayvane is already running on " + (temp_.path() / "held").string());
    EXPECT_TRUE(fs::exists(temp_.path() / "held/.box.dat.Ab12Cd"));
    EXPECT_FALSE(fs::exists(temp_.path() / "held/KUVA.frc"));
    ::close(other);
}

// A lock that waits (a short check another copy makes) is Held once the
// holder lets go, where one that does not wait is Busy.
TEST(FolderLockTest, AWaitingLockTakesTheFolderWhenTheHolderLetsGo) {
    TempDir temp;
    const std::string folder = temp.path().string();
    FolderLock holder;
    ASSERT_EQ(holder.acquire(folder), LockResult::Held);
    FolderLock waiting;
    EXPECT_EQ(waiting.acquire(folder), LockResult::Busy);
    std::atomic<bool> taken = false;
    std::thread waiter([&] { taken = waiting.acquire(folder, LockWait::Yes) == LockResult::Held; });
    // The thread may ask before or after this release. Both orders must end in Held, so the test
    // needs no sleep.
    holder.release();
    waiter.join();
    EXPECT_TRUE(taken);
    // A new lock object finds the folder Busy because waiting still holds it after the thread has
    // ended.
    EXPECT_EQ(FolderLock().acquire(folder), LockResult::Busy);
}

// A writer, or a copy of its own, removes the temporary files of the
// organiser's saves and nothing else; a reader removes nothing.
TEST_F(DataFolderTest, LeftoversOfCutShortSavesGoWhenTheFolderIsWritten) {
    // Each name is a dot, a data file's name, another dot and six letters or digits.
    const std::vector<std::string> leftovers = {".box.dat.Ab12Cd", ".puhnum.dat.xyzXYZ",
                                                ".1112026.dat.000000", ".KUVA.frc.a1b2c3"};
    // Near misses: ".box.dat.short" has five characters at its end instead of six, and
    // ".notes.txt.Ab12Cd" has a fitting end on a name that is not the organiser's.
    const std::vector<std::string> others = {".box.dat.short", ".notes.txt.Ab12Cd", "box.dat",
                                             ".dayvane-sync", "KUVA.frc"};
    for (const FolderUse use : {FolderUse::Read, FolderUse::Write, FolderUse::OwnCopy}) {
        // Each use gets a fresh directory, since a writing one removes files the next turn needs.
        TempDir dir;
        for (const std::string& name : leftovers) dir.put(name, "part");
        for (const std::string& name : others) dir.put(name, "kept");
        {
            DataFolder folder;
            ASSERT_EQ(folder.open({dir.path().string(), use, false, ""}), FolderStatus::Open);
            // Leaves dir before folder and dir are destroyed, and starts the next turn from the
            // same place.
            fs::current_path(start_);
        }
        std::vector<std::string> expected = others;
        if (use == FolderUse::Read)
            expected.insert(expected.end(), leftovers.begin(), leftovers.end());
        // Both lists are sorted, so the comparison does not depend on the order in which the
        // directory is listed.
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> found = dir.list();
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << static_cast<int>(use);
    }
}

}  // namespace

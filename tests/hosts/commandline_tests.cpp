// The desktop program's command line and its data folder: parsing as a table,
// the folder made, entered and given its picture.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "hosts/desktop/commandline.h"
#include "support/replay.h"

namespace fs = std::filesystem;

namespace {

TEST(DesktopCommandLine, ArgumentsAsATable) {
    struct Case {
        std::vector<std::string> args;
        DesktopAction action;
        std::string dir;
        std::string error;
    };
    const Case cases[] = {
        {{}, DesktopAction::Run, "", ""},
        {{"--dir", "/tmp/d"}, DesktopAction::Run, "/tmp/d", ""},
        {{"--dir=rel/d"}, DesktopAction::Run, "rel/d", ""},
        {{"--dir", "a", "--dir", "b"}, DesktopAction::Run, "b", ""},
        {{"--help"}, DesktopAction::Help, "", ""},
        {{"--version"}, DesktopAction::Version, "", ""},
        {{"--dir", "a", "--version"}, DesktopAction::Version, "", ""},
        {{"--bogus", "--help"}, DesktopAction::UsageError, "", "unknown option --bogus"},
        {{"-d"}, DesktopAction::UsageError, "", "unknown option -d"},
        {{"--dir"}, DesktopAction::UsageError, "", "--dir needs a folder"},
        {{"--dir="}, DesktopAction::UsageError, "", "--dir needs a folder"},
        {{"notes"}, DesktopAction::UsageError, "", "unexpected argument notes"},
    };
    for (const Case& c : cases) {
        DesktopArguments parsed = parseDesktopArguments(c.args);
        std::string name = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(parsed.action, c.action) << name;
        EXPECT_EQ(parsed.dir, c.dir) << name;
        EXPECT_EQ(parsed.error, c.error) << name;
    }
}

// Runs enterDataFolder and goes back to the test's own directory after it.
class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        start_ = fs::current_path();
        picture_ = temp_.outputs() / "shipped.frc";
        std::ofstream(picture_) << "picture";
    }
    void TearDown() override {
        fs::current_path(start_);
        unsetenv("XDG_DATA_HOME");
    }
    bool enter(const std::string& dir, std::string& error) {
        return enterDataFolder(dir, picture_.string(), error);
    }
    static unsigned mode(const fs::path& path) {
        struct stat info = {};
        stat(path.c_str(), &info);
        return info.st_mode & 0777;
    }

    TempDir temp_;
    fs::path start_;
    fs::path picture_;
};

TEST_F(DataFolderTest, TheDefaultFolderIsMadePrivateEnteredAndGivenThePicture) {
    const fs::path base = temp_.path() / "xdg";
    setenv("XDG_DATA_HOME", base.c_str(), 1);
    std::string error;
    ASSERT_TRUE(enter("", error)) << error;
    EXPECT_EQ(fs::current_path(), base / "dayvane");
    EXPECT_EQ(mode(base), 0700u);
    EXPECT_EQ(mode(base / "dayvane"), 0700u);
    EXPECT_EQ(temp_.read("xdg/dayvane/KUVA.frc"), "picture");
    EXPECT_FALSE(fs::exists(base / "dayvane/KUVA.frc.partial"));
}

TEST_F(DataFolderTest, AFolderThatIsThereKeepsItsModeAndItsOwnPicture) {
    fs::create_directory(temp_.path() / "mine");
    fs::permissions(temp_.path() / "mine", fs::perms(0755));
    temp_.put("mine/KUVA.frc", "my own");
    std::string error;
    ASSERT_TRUE(enter((temp_.path() / "mine").string(), error)) << error;
    EXPECT_EQ(fs::current_path(), temp_.path() / "mine");
    EXPECT_EQ(mode(temp_.path() / "mine"), 0755u);
    EXPECT_EQ(temp_.read("mine/KUVA.frc"), "my own");
}

TEST_F(DataFolderTest, WithoutAPictureTheFolderIsStillEntered) {
    std::string error;
    ASSERT_TRUE(enterDataFolder((temp_.path() / "new").string(), "", error)) << error;
    EXPECT_EQ(fs::current_path(), temp_.path() / "new");
    EXPECT_FALSE(fs::exists(temp_.path() / "new/KUVA.frc"));
}

TEST_F(DataFolderTest, AFolderThatCannotBeMadeIsAnError) {
    temp_.put("file", "");
    std::string error;
    EXPECT_FALSE(enter((temp_.path() / "file/dayvane").string(), error));
    EXPECT_NE(error.find("cannot make the data folder"), std::string::npos) << error;
    EXPECT_EQ(fs::current_path(), start_);
}

TEST_F(DataFolderTest, AFileInPlaceOfTheFolderIsAnError) {
    temp_.put("file", "");
    std::string error;
    EXPECT_FALSE(enter((temp_.path() / "file").string(), error));
    EXPECT_NE(error.find("cannot enter the data folder"), std::string::npos) << error;
}

TEST(ShippedPicture, FoundBesideAnInstalledProgram) {
    TempDir temp;
    fs::create_directories(temp.path() / "usr/bin");
    fs::create_directories(temp.path() / "usr/share/dayvane");
    temp.put("usr/bin/dayvane", "");
    temp.put("usr/share/dayvane/KUVA.frc", "x");
    EXPECT_EQ(shippedPicture((temp.path() / "usr/bin/dayvane").string()),
              (temp.path() / "usr/share/dayvane/KUVA.frc").string());
}

}  // namespace

/*
 * Saves and loads the sync's state file in a temporary folder: a filled state must survive the
 * round trip, a missing file loads as an empty state, and text the loader does not know is refused
 * with the line named in the error.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/replay.h"
#include "sync/syncstate.h"

namespace {

TEST(SyncState, ASavedStateReadsBackTheSame) {
    TempDir dir;
    SyncState state;
    state.vdir = "/home/alice/.local/share/dayvane/calendar";
    // The numbers sit at the edges of 64 bits: one starts with a zero digit, which a fixed width
    // must keep, and the next item has all bits set.
    state.items["dayvane-20261219"] = {"dayvane-20261219.ics", 0x0123456789abcdefull, 42};
    state.items["dayvane-card-00ff00ff00ff00ff-2"] = {"a file name.vcf", 1, 0xffffffffffffffffull};
    state.keptFiles["K3X9 recurring.ics"] = 7;
    ASSERT_TRUE(saveSyncState(dir.path().string(), "calendar.state", state).ok);

    SyncState read;
    ASSERT_TRUE(loadSyncState((dir.path() / "calendar.state").string(), read).ok);
    EXPECT_EQ(read, state);
}

TEST(SyncState, AMissingFileIsAnEmptyState) {
    TempDir dir;
    SyncState read;
    // Shows that loading clears what the caller's state held before.
    read.vdir = "left over";
    EXPECT_TRUE(loadSyncState((dir.path() / "none.state").string(), read).ok);
    EXPECT_EQ(read, SyncState{});
}

TEST(SyncState, AFileItDidNotWriteIsRefusedWithItsLine) {
    const struct {
        const char* name;
        const char* text;
        const char* line;
    } cases[] = {
        {"another header", "sync 2\n", "line 1"},
        {"a short hash", "dayvane-sync 1\nvdir\t/v\nitem\tu\tu.ics\t12\t0000000000000000\n",
         "line 3"},
        {"an unknown line", "dayvane-sync 1\nvdir\t/v\nwhat\n", "line 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.put("x.state", c.text);
        SyncState read;
        const FileResult r = loadSyncState((dir.path() / "x.state").string(), read);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.line), std::string::npos) << r.error;
    }
}

}  // namespace

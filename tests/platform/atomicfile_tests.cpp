// The atomic writer in its three forms (a whole buffer, bytes streamed in
// pieces, a batch of files), each with every file operation of a run made to
// fail in turn through the fault hook: the failure is reported with its errno
// value and the file's name, every file is its old or its new self (its old
// one when the failure came before the rename), and no temporary file is left.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/atomicfile.h"
#include "platform/fileops.h"
#include "support/casename.h"
#include "support/replay.h"

namespace {

// Four ways of writing the same bytes are run over old files while a hook records every file
// operation and can make one of them fail. The writers share one signature, so the AtomicWriter
// tests run on each alike: a run without failures gives the list of operations, then the run is
// repeated with each of them failing in turn. Hook and test meet in the global watch, which must
// be reset before each run. The StreamedFile tests work without the hook and cover giving up,
// refusing an existing name, and a missing folder.
constexpr std::string_view OldBytes = "the old file\n";
// Small, large, small: 70019 bytes together, so both tiny pieces and one well over 64 KiB pass
// through the streamed writers.
const std::vector<std::string> Pieces = {"the new file, ", std::string(70000, 'x'), "\nend\n"};

std::string newBytes() {
    std::string all;
    for (const std::string& piece : Pieces) all += piece;
    return all;
}

// The operations of a run as the hook saw them, and the one to fail.
struct Watch {
    std::vector<std::string> ops;  // fileOpName of each
    size_t failAt = 0;             // from 1; 0 fails none
    int error = 0;
};
// Global because the hook is a plain function and has no other way to reach the test's state.
Watch watch;

int onFileOp(FileOp op, std::string_view) {
    // Recorded before the comparison, so the size is the number of this operation counted from 1,
    // and a failAt of 0 never matches. Returning 0 lets the operation go ahead; another value is
    // the errno it fails with.
    watch.ops.emplace_back(fileOpName(op));
    return watch.ops.size() == watch.failAt ? watch.error : 0;
}

WriteResult writeWhole(const std::vector<std::string>& paths) {
    return replaceAtomically(paths[0], newBytes());
}

WriteResult writeStreamed(const std::vector<std::string>& paths) {
    StreamedReplacement out;
    WriteResult r = out.begin(paths[0]);
    // After a failure the remaining pieces are passed over, so the first error is the one
    // returned.
    for (const std::string& piece : Pieces)
        if (r.ok()) r = out.write(piece);
    return r.ok() ? out.commit() : r;
}

WriteResult writeBatch(const std::vector<std::string>& paths) {
    FileBatch batch;
    for (const std::string& path : paths)
        if (WriteResult r = batch.add(path, newBytes()); !r.ok()) return r;
    // Files added so far are still their old selves; the renames wait for commit, which is why a
    // failed add can simply return.
    return batch.commit();
}

// Each file streamed, with its own options, then all renamed as one batch.
WriteResult writeStreamedBatch(const std::vector<std::string>& paths) {
    FileBatch batch;
    for (const std::string& path : paths) {
        // Made anew for each path, since add takes it over by move. The last write is set to
        // 86400, one day after the epoch, which no file written now would have by chance.
        StreamedReplacement out({.mode = 0600, .modified = 86400});
        WriteResult r = out.begin(path);
        for (const std::string& piece : Pieces)
            if (r.ok()) r = out.write(piece);
        if (r.ok()) r = batch.add(std::move(out));
        if (!r.ok()) return r;
    }
    return batch.commit();
}

// files is how many paths the fixture prepares; write may use no more than that, and the
// single-file forms use paths[0].
struct WriterCase {
    const char* name;
    WriteResult (*write)(const std::vector<std::string>& paths);
    int files;
};

const WriterCase writerCases[] = {
    {"whole", writeWhole, 1},
    {"streamed", writeStreamed, 1},
    {"batch", writeBatch, 2},
    {"streamed_batch", writeStreamedBatch, 2},
};

class AtomicWriter : public testing::TestWithParam<WriterCase> {
protected:
    void SetUp() override {
        for (int n = 0; n < GetParam().files; ++n)
            paths.push_back((dir.path() / ("file" + std::to_string(n))).string());
        putOldFiles();
        // Set last, after the old files are in place. TearDown takes it off again, or it would go
        // on recording in later tests.
        setFileOpHook(onFileOp);
    }
    void TearDown() override { setFileOpHook(nullptr); }

    // Runs the writer with operation n failing with the error (0: none).
    WriteResult runFailing(size_t n, int error) {
        // Replaces the whole struct, which also empties ops; otherwise the counting would go on
        // from the previous run and the wrong operation would fail.
        watch = {{}, n, error};
        return GetParam().write(paths);
    }
    void putOldFiles() {
        for (const std::string& path : paths)
            dir.put(std::filesystem::path(path).filename().string(), OldBytes);
    }
    bool holds(const std::string& path, std::string_view bytes) const {
        return dir.read(std::filesystem::path(path).filename().string()) == std::string(bytes);
    }

    TempDir dir;
    std::vector<std::string> paths;
};

TEST_P(AtomicWriter, WritesEveryFileWithTheUsualModeAndNoTemporaryLeft) {
    ASSERT_TRUE(runFailing(0, 0).ok());
    for (const std::string& path : paths) EXPECT_TRUE(holds(path, newBytes())) << path;
    // As many names as paths means that nothing else is in the folder, temporary files included.
    EXPECT_EQ(dir.list().size(), paths.size());
    EXPECT_EQ(watch.ops.front(), "create");
    // The folder is synced after the last rename, because a rename isn't sure to outlast a crash
    // until its folder is on disk.
    EXPECT_EQ(watch.ops.back(), "sync-folder");
    if (GetParam().write == writeStreamedBatch) {
        for (const std::string& path : paths) {
            struct stat st {};
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            // The mask drops the file type bits that st_mode also holds.
            EXPECT_EQ(st.st_mode & 07777, 0600u) << "the stream's own mode";
            EXPECT_EQ(st.st_mtime, 86400) << "the stream's own last write";
        }
    }
}

TEST_P(AtomicWriter, EachOperationFailingLeavesOldOrNewFilesAndNoTemporary) {
    ASSERT_TRUE(runFailing(0, 0).ok());
    const std::vector<std::string> reference = watch.ops;
    // The 1 is added to count as failAt does: a rename at index 4 of the list is operation 5.
    const size_t firstRename =
        std::find(reference.begin(), reference.end(), "rename") - reference.begin() + 1;
    for (size_t n = 1; n <= reference.size(); ++n) {
        // Two different values, so that a writer reporting one fixed error for every failure can't
        // pass.
        for (const int error : {EIO, ENOSPC}) {
            // An earlier round may have left new bytes, and then the check for old ones would mean
            // nothing.
            putOldFiles();
            const WriteResult r = runFailing(n, error);
            const std::string where = "failing " + std::to_string(n) + " " + reference[n - 1];
            EXPECT_EQ(r.error, error) << where;
            // The path must be one the caller gave, not the name of a temporary file.
            EXPECT_NE(std::find(paths.begin(), paths.end(), r.path), paths.end()) << where;
            for (const std::string& path : paths) {
                // From the first rename on, a batch may have one file new and the other old, so
                // either is accepted, but never a mixture within one file.
                if (n < firstRename)
                    EXPECT_TRUE(holds(path, OldBytes)) << where << ": " << path;
                else
                    EXPECT_TRUE(holds(path, OldBytes) || holds(path, newBytes())) << where;
            }
            EXPECT_EQ(dir.list().size(), paths.size()) << where << ": a temporary file was left";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, AtomicWriter, testing::ValuesIn(writerCases), caseName);

class StreamedFile : public testing::Test {
protected:
    std::string path(std::string_view name) const { return (dir.path() / name).string(); }
    TempDir dir;
};

TEST_F(StreamedFile, NotCommittedLeavesTheOldFileAndNoTemporary) {
    dir.put("file", OldBytes);
    {
        // The inner scope ends without a commit, so the destructor has to remove the temporary
        // file.
        StreamedReplacement out;
        ASSERT_TRUE(out.begin(path("file")).ok());
        ASSERT_TRUE(out.write(Pieces[0]).ok());
        EXPECT_EQ(dir.list().size(), 2u) << "the temporary file is beside it";
    }
    EXPECT_EQ(dir.read("file"), std::string(OldBytes));
    EXPECT_EQ(dir.list(), std::vector<std::string>{"file"});
    StreamedReplacement discarded;
    ASSERT_TRUE(discarded.begin(path("file")).ok());
    discarded.discard();
    EXPECT_EQ(dir.list(), std::vector<std::string>{"file"});
    // discard closes the file as well, and from then on there is no descriptor to hand out.
    EXPECT_EQ(discarded.fd(), -1);
}

TEST_F(StreamedFile, OnlyNewTakesAFreeNameAndNeverAnExistingFile) {
    dir.put("taken", OldBytes);
    const ReplaceOptions onlyNew = {.mode = 0600, .temporaryPrefix = ".w.", .onlyNew = true};
    for (const char* name : {"free", "taken"}) {
        StreamedReplacement out(onlyNew);
        // begin and write succeed for the taken name too; the clash shows only at commit, which
        // must put the file in place without replacing what is there.
        ASSERT_TRUE(out.begin(path(name)).ok());
        ASSERT_TRUE(out.write(newBytes()).ok());
        const WriteResult r = out.commit();
        if (std::string_view(name) == "free") {
            EXPECT_TRUE(r.ok()) << r.error;
            EXPECT_EQ(dir.read("free"), newBytes());
            struct stat st {};
            ASSERT_EQ(stat(path("free").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
        } else {
            EXPECT_EQ(r.error, EEXIST);
            EXPECT_EQ(r.path, path("taken"));
            EXPECT_EQ(dir.read("taken"), std::string(OldBytes));
            // A failed file stays failed.
            EXPECT_EQ(out.write("more").error, EEXIST);
            EXPECT_EQ(out.commit().error, EEXIST);
        }
    }
    // The refused file's temporary is gone as well; one left behind would show here under its .w.
    // prefix.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"free", "taken"}));
}

TEST_F(StreamedFile, InAFolderThatIsNotThereFailsAtTheStart) {
    StreamedReplacement out;
    const WriteResult r = out.begin(path("no/file"));
    EXPECT_EQ(r.error, ENOENT);
    // The error of begin is kept, so a caller who checks only later still gets the real reason.
    EXPECT_EQ(out.write("x").error, ENOENT);
    EXPECT_EQ(out.fd(), -1);
}

}  // namespace

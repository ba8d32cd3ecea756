// The day notes end to end through dayvane-replay: show, edit, new, delete and
// print, with the files, the printer bytes, the trace and the snapshots they
// leave behind.
//
// The default date is Sunday 20 December 2026. December 2026 starts on a
// Tuesday, so day d stands in column d % 7 + 1 and row d / 7 + 1; the cursor
// starts on the 20th and Left takes it to the 19th.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/buildpaths.h"
#include "support/replay.h"

namespace {

// Names one day's entry in box.dat, the file that says which days have a note. The tests put marks
// and note files into a temporary directory, run a key script over it and read both back. The year
// is given only as a slot, so a mark has a date only together with the year of the run.
struct Mark {
    int slot;  // 1 last year, 2 this year, 3 next year
    int month;
    int day;
};

// An entry takes two bytes and every month 31 entries whatever its length, so a year has 12 * 31 =
// 372. 20 December of this year is at 2 * (372 + 341 + 19) = 1464; the last entry, slot 3 on 31
// December, is at 2230, which ends the file at 2232 bytes.
size_t markOffset(const Mark& m) {
    return 2 * ((m.slot - 1) * 372 + (m.month - 1) * 31 + m.day - 1);
}

// A box.dat holding these marks, dated in the year of the run.
void putMarks(TempDir& dir, std::initializer_list<Mark> marks, int year = 2026) {
    std::string box(2232, '\0');
    // Only the low byte is set; the high byte stays zero, so the entry reads as 1.
    for (const Mark& m : marks) box[markOffset(m)] = 1;
    dir.put("box.dat", box);
    dir.setYear("box.dat", year);
}

// Reads the entry low byte first. A missing file or one of another size gives -1, which is neither
// marked nor unmarked, so a test expecting 0 fails on it too. The casts keep a char above 127 from
// being sign-extended.
int markIn(const TempDir& dir, const Mark& m) {
    const std::optional<std::string> box = dir.read("box.dat");
    if (!box || box->size() != 2232) return -1;
    return static_cast<uint8_t>((*box)[markOffset(m)]) |
           static_cast<uint8_t>((*box)[markOffset(m) + 1]) << 8;
}

// The 25 lines of a note as the organiser writes them.
std::string noteBytes(const std::vector<std::string>& lines) {
    std::string bytes;
    for (size_t n = 0; n < 25; ++n) bytes += (n < lines.size() ? lines[n] : "") + "\r\n";
    return bytes;
}

// A fixture that cannot be opened gives an empty string here, not an error.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(testpaths::fixtures) + "/notes/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Whether the text was drawn anywhere: a trace line "text PAGE X Y COLOUR FONT SIZE TEXT".
// The texts looked for are plain ASCII, which the trace writes as it is.
bool drew(const ReplayResult& run, std::string_view text) {
    for (const std::string& line : run.traceLines()) {
        if (!line.starts_with("text ")) continue;
        size_t start = 0;
        // Seven blanks lie before the text, one after the word "text" and one after each of the
        // six fields. The rest is compared whole, so the text may hold blanks itself, and "Line"
        // would not match "Line one". A line with fewer blanks leaves start at npos and is passed
        // over.
        for (int field = 0; field < 7 && start != std::string::npos; ++field) {
            start = line.find(' ', start);
            if (start != std::string::npos) ++start;
        }
        if (start != std::string::npos && line.compare(start, std::string::npos, text) == 0) {
            return true;
        }
    }
    return false;
}

// The mark frame one pixel outside the cursor block of a December 2026 day: its top edge.
int frameTopPixels(const Image& page, int day, int colour) {
    // Holds only for a month that starts on a Tuesday. Day 20 gives column 7, x = 181, and row 3,
    // y = 147. Both ends are counted, so an unbroken edge is 23 pixels.
    const int x = 25 * (day % 7 + 1) + 6;
    const int y = 120 + 15 * (day / 7) - 3;
    return page.count(x, y, x + 22, y, colour);
}

// The file as DOS's read-only attribute would make it: no write permission.
void makeReadOnly(const TempDir& dir, const std::string& name) {
    std::filesystem::permissions(dir.path() / name, std::filesystem::perms{0444});
}

constexpr Mark Dec20{2, 12, 20};
constexpr Mark Dec19{2, 12, 19};

// ---- show ---------------------------------------------------------------------------------

TEST(ShowNote, OnADayWithoutAMarkShowsNoMessagesAndTouchesNoFile) {
    TempDir dir;
    putMarks(dir, {});
    dir.put("20122026.dat", "not marked\r\n");
    // A time far in the past makes a rewrite show even when the whole test runs within one tick of
    // the clock.
    dir.setYear("20122026.dat", 2020);
    const auto before = std::filesystem::last_write_time(dir.path() / "20122026.dat");

    ReplayResult run = runReplay(dir, {.keys = "{shot start}s{shot shown}{Esc}"});

    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.traceHas("text 0 260 55 15 default 1 12.20.2026"));
    EXPECT_EQ(run.count("text 0 260 70 0 default 1 No messages"), 2);  // start-up and S
    // The missing mark decides: the file is there, but its text is not drawn and no edit begins.
    EXPECT_FALSE(drew(run, "not marked"));
    EXPECT_FALSE(drew(run, "F2 - Save"));
    EXPECT_EQ(dir.read("20122026.dat"), "not marked\r\n");
    EXPECT_EQ(std::filesystem::last_write_time(dir.path() / "20122026.dat"), before);
    const Image shown = run.shot("shown", 0);
    // The date's box runs from 257 to 340 and from 53 to 64, 84 by 12 pixels, and holds no colour
    // other than 0 and 15.
    EXPECT_EQ(shown.count(257, 53, 340, 64, 0) + shown.count(257, 53, 340, 64, 15), 84 * 12);
    EXPECT_GT(shown.count(260, 70, 347, 77, 0), 0);  // "No messages"
}

// file is what lies on the disk before the run, written the lines expected in it afterwards, with
// the rest up to 25 empty.
struct ShowCase {
    const char* what;
    std::string file;
    std::vector<std::string> written;
};

// Today's marked note is open as soon as the program starts, so F2 as the first key saves it
// unedited and shows what loading alone does to it.
TEST(ShowNote, AndF2AtOnceWritesExactlyTwentyFiveLines) {
    std::vector<std::string> thirty;
    for (int n = 1; n <= 25; ++n) thirty.push_back("line " + std::to_string(n));
    const std::string digits = fixture("long-line.dat").substr(0, 255);
    // A line keeps at most 255 characters: 100000 characters without a line end become one line of
    // 255. In the foreign file the lone LF is part of the second line.
    const ShowCase cases[] = {
        {"fewer lines are padded", fixture("two-lines.dat"), {"Line one", "Line two"}},
        {"more lines are cut", fixture("thirty-lines.dat"), thirty},
        {"a 300-character line keeps 255", fixture("long-line.dat"), {digits, "after"}},
        {"an empty file", fixture("empty.dat"), {}},
        {"a foreign file", fixture("foreign.dat"), {"caf\x82 au lait", "semi\nlast"}},
        {"a line of 100000 characters", std::string(100000, 'q'), {std::string(255, 'q')}},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        putMarks(dir, {Dec20});
        dir.put("20122026.dat", c.file);

        ReplayResult run = runReplay(dir, {.keys = "{F2}{Esc}"});

        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(dir.read("20122026.dat"), noteBytes(c.written));
        EXPECT_EQ(markIn(dir, Dec20), 1);
    }
}

// X lands in front of "Line one", as the cursor starts at the first character and typing inserts.
// F2 then writes the note and clears the whole panel.
TEST(ShowNote, TodaysNoteIsOpenForEditingAtStartUp) {
    TempDir dir;
    putMarks(dir, {Dec20});
    dir.putFixture("20122026.dat", "notes/two-lines.dat");

    ReplayResult run = runReplay(dir, {.keys = "{shot open}X{F2}{shot saved}{Esc}"});

    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.traceHas("text 0 400 55 5 default 1 F2 - Save"));
    EXPECT_TRUE(run.traceHas("text 0 260 70 0 default 1 Line one"));
    EXPECT_TRUE(run.traceHas("text 0 260 80 0 default 1 Line two"));
    EXPECT_EQ(dir.read("20122026.dat"), noteBytes({"XLine one", "Line two"}));

    const Image open = run.shot("open", 0);
    EXPECT_GT(open.count(400, 55, 471, 62, 5), 0);   // "F2 - Save"
    EXPECT_GT(open.count(260, 70, 323, 77, 0), 0);   // Line one
    EXPECT_GT(open.count(260, 80, 323, 87, 0), 0);   // Line two
    EXPECT_EQ(open.count(260, 90, 628, 317, 0), 0);  // nothing below
    EXPECT_GT(open.count(257, 53, 340, 64, 15), 0);  // the date in white on black
    const Image saved = run.shot("saved", 0);
    EXPECT_EQ(saved.count(251, 51, 629, 329, 15), 379 * 279);  // the panel blank
}

struct DatedCase {
    const char* date;
    Mark mark;
    const char* fileName;
    const char* header;
};

TEST(ShowNote, NamesTheFileAndTheHeaderByTheDate) {
    const DatedCase cases[] = {
        {"1994-03-05", {2, 3, 5}, "531994.dat", "3.5.1994"},
        {"1994-12-25", {2, 12, 25}, "25121994.dat", "12.25.1994"},
    };
    for (const DatedCase& c : cases) {
        SCOPED_TRACE(c.fileName);
        TempDir dir;
        // box.dat has to carry 1994 too, because slot 2 stands for the year of the run.
        putMarks(dir, {c.mark}, 1994);
        dir.putFixture(c.fileName, "notes/two-lines.dat");

        ReplayResult run = runReplay(dir, {.keys = "{F2}{Esc}", .date = c.date});

        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.traceHas(std::string("text 0 260 55 15 default 1 ") + c.header));
        EXPECT_TRUE(run.traceHas("text 0 260 70 0 default 1 Line one"));
        EXPECT_EQ(dir.read(c.fileName), noteBytes({"Line one", "Line two"}));
    }
}

// The start day has no mark, so no edit is open and Left and S act on the calendar. Showing leaves
// a mark without its file standing, whereas deleting such a day clears it.
TEST(ShowNote, AMarkWithoutItsFileShowsFileNotFoundAndKeepsTheMark) {
    TempDir dir;
    putMarks(dir, {Dec19});

    ReplayResult run = runReplay(dir, {.keys = "{Left}s{shot missing}{Esc}"});

    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(drew(run, "File not found!"));
    EXPECT_EQ(run.count("text 0 260 55 15 default 1 12.19.2026"), 0);  // the panel untouched
    EXPECT_EQ(markIn(dir, Dec19), 1);
    EXPECT_FALSE(dir.exists("19122026.dat"));
}

// A note that may not be written stops the program with "access denied" before
// anything is typed into it, and the file stays as it was.
TEST(NotesRefuse, ANoteThatMayNotBeWrittenBeforeTheEdit) {
    // In the first case the edit would begin at start-up, in the second after n and the y that
    // agrees to replace the note. The refusal has to come at that point, before the typed letters,
    // and not as late as F2.
    struct {
        const char* what;
        const char* keys;
        Mark mark;
        const char* fileName;
    } const cases[] = {
        {"today's note at start-up", "typed{F2}{Esc}", Dec20, "20122026.dat"},
        {"a new note replacing it", "{Left}nytyped{F2}{Esc}", Dec19, "19122026.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        putMarks(dir, {c.mark});
        dir.putFixture(c.fileName, "notes/two-lines.dat");
        makeReadOnly(dir, c.fileName);

        ReplayResult run = runReplay(dir, {.keys = c.keys});

        EXPECT_EQ(run.status, 5);
        EXPECT_TRUE(run.traceHas("runtime-error 5"));
        EXPECT_EQ(run.count("key 116"), 0);  // no "t" of "typed" was read
        EXPECT_EQ(dir.read(c.fileName), fixture("two-lines.dat"));
    }
}

// ---- the line editor through a note -------------------------------------------------------

TEST(EditNote, EditsTheLinesInPlaceAndMovesBetweenThem) {
    TempDir dir;
    putMarks(dir, {Dec20});
    dir.putFixture("20122026.dat", "notes/editor.dat");

    // Up on line 1; Right past the end and typing; Del and Backspace; Esc typed;
    // 45 characters running on into line 5; Down to line 25 and Enter there.
    ReplayResult run = runReplay(dir, {.keys = fixture("editor.keys")});

    EXPECT_EQ(run.status, 0);
    std::vector<std::string> lines(25);
    lines[0] = "ab  x ";
    lines[1] = "llo";
    lines[2] = "\x1bworld";
    lines[3] = std::string(45, 'c') + " ";
    lines[4] = "d ";
    lines[24] = "z ";
    EXPECT_EQ(dir.read("20122026.dat"), noteBytes(lines));
}

// ---- new ----------------------------------------------------------------------------------

TEST(NewNote, OutsideTheYearWindowDoesNothing) {
    TempDir dir;
    putMarks(dir, {});
    std::string keys;
    // December 2026 plus 13 months lies one month past next year, the last year box.dat has a slot
    // for.
    for (int i = 0; i < 13; ++i) keys += "{PgDn}";  // January 2028

    ReplayResult run = runReplay(dir, {.keys = keys + "n{shot after}{Esc}"});

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"KUVA.frc", "box.dat"}));
    EXPECT_FALSE(drew(run, "Overwrite? (Y/N)"));
    EXPECT_FALSE(drew(run, "F2 - Save"));
    // N is silent here, unlike D on a day without a mark, which beeps.
    EXPECT_EQ(run.count("sound"), 0);
    EXPECT_EQ(dir.read("box.dat"), std::string(2232, '\0'));
}

TEST(NewNote, OnANotedDayAnsweredNoKeepsEverything) {
    TempDir dir;
    putMarks(dir, {Dec19});
    dir.putFixture("19122026.dat", "notes/two-lines.dat");

    // x is neither answer, so the question stays and the n after it is taken.
    ReplayResult run = runReplay(dir, {.keys = "{Left}n{shot ask}xn{shot after}{Esc}"});

    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.traceHas("text 0 56 270 0 default 1 Overwrite? (Y/N)"));
    EXPECT_EQ(dir.read("19122026.dat"), fixture("two-lines.dat"));
    EXPECT_EQ(markIn(dir, Dec19), 1);
    EXPECT_EQ(run.shot("ask", 0).at(100, 260), 10);  // the question's box
    EXPECT_EQ(frameTopPixels(run.shot("after", 0), 19, 5), 23);
}

TEST(NewNote, OnANotedDayAnsweredYesStartsTwentyFiveLinesOfOneSpace) {
    TempDir dir;
    putMarks(dir, {Dec19});
    dir.putFixture("19122026.dat", "notes/two-lines.dat");

    ReplayResult run = runReplay(dir, {.keys = "{Left}ny{F2}{Esc}"});

    EXPECT_EQ(run.status, 0);
    // A new note starts with one space in every line, while a loaded note is padded with empty
    // lines.
    EXPECT_EQ(dir.read("19122026.dat"), noteBytes(std::vector<std::string>(25, " ")));
    EXPECT_EQ(markIn(dir, Dec19), 1);
}

TEST(NewNote, AndF2FramesTheDayAndSavesItsMarkAtOnce) {
    TempDir dir;
    putMarks(dir, {});

    // No Esc: the run ends with the script, without the save on quitting.
    ReplayResult run = runReplay(dir, {.keys = "{shot before}n{shot editing}{F2}{shot saved}"});

    // 124 is the status of a run whose script ends while the program is still going. What the
    // files hold now was therefore written by F2 itself.
    EXPECT_EQ(run.status, 124);
    EXPECT_EQ(dir.read("20122026.dat"), noteBytes(std::vector<std::string>(25, " ")));
    EXPECT_EQ(markIn(dir, Dec20), 1);
    EXPECT_EQ(frameTopPixels(run.shot("before", 0), 20, 5), 0);
    // The frame is there as soon as the edit opens, before anything is saved.
    EXPECT_EQ(frameTopPixels(run.shot("editing", 0), 20, 5), 23);
    EXPECT_EQ(frameTopPixels(run.shot("saved", 0), 20, 5), 23);
    EXPECT_TRUE(run.traceHas("text 0 400 55 5 default 1 F2 - Save"));
}

// The keys from the start (the 20th of December 2026) to the 11th of January
// 2026 and to the 1st of November 2026, the two days of "1112026.dat".
std::string toJan11() {
    std::string keys;
    for (int i = 0; i < 11; ++i) keys += "{PgUp}";  // January 2026, cursor on the 1st
    return keys + "{Down}{Right}{Right}{Right}";    // the 11th
}
std::string toNov1() { return "{PgUp}"; }

// N on a day whose file name is that of a marked day's note: the box says whose
// note the file holds, keys other than Esc are dropped, and nothing changes:
// no question, no note, no mark, no file written.
TEST(NewNote, OnTheDaySharingTheFileOfAMarkedDaySaysWhoseNoteItIs) {
    const struct {
        const char* name;
        std::initializer_list<Mark> marks;
        std::string toDay;
        const char* owner;  // the box's second line
    } cases[] = {
        {"11 January, 1 November marked", {{2, 11, 1}}, toJan11(), "note of 11.1.2026"},
        {"1 November, 11 January marked", {{2, 1, 11}}, toNov1(), "note of 1.11.2026"},
        {"both marked", {{2, 1, 11}, {2, 11, 1}}, toJan11(), "note of 11.1.2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        putMarks(dir, c.marks);
        dir.put("1112026.dat", "November\r\n");
        const std::string box = *dir.read("box.dat");

        ReplayResult run =
            runReplay(dir, {.keys = c.toDay + "{shot before}n{shot box}yn{Enter}{F2}{Esc}"
                                              "{shot after}{Esc}"});

        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.traceHas("text 0 30 260 0 default 1 File in use by the"));
        EXPECT_TRUE(run.traceHas(std::string("text 0 30 270 0 default 1 ") + c.owner));
        EXPECT_TRUE(run.traceHas("text 0 30 290 0 default 1 <Esc>"));
        EXPECT_FALSE(drew(run, "Overwrite? (Y/N)"));
        EXPECT_FALSE(drew(run, "F2 - Save"));
        EXPECT_EQ(run.shot("box", 0).at(100, 280), 10);  // the box, light green
        EXPECT_TRUE(run.shot("after", 0).index == run.shot("before", 0).index);
        EXPECT_EQ(dir.read("1112026.dat"), "November\r\n");
        EXPECT_EQ(dir.read("box.dat"), box);
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"1112026.dat", "KUVA.frc", "box.dat"}));
    }
}

// S, D and P there do what they did: the day has no note of its own.
TEST(NewNote, TheDaySharingTheFileOfAMarkedDayShowsDeletesAndPrintsNothing) {
    TempDir dir;
    putMarks(dir, {{2, 11, 1}});
    dir.put("1112026.dat", "November\r\n");

    ReplayResult run = runReplay(dir, {.keys = toJan11() + "sdp{Esc}"});

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.count("text 0 260 70 0 default 1 No messages"), 2);  // start-up and S
    EXPECT_FALSE(drew(run, "November"));
    EXPECT_TRUE(run.traceHas("sound 20"));  // D: the beep of a day without a note
    EXPECT_FALSE(drew(run, "Delete? (Y/N)"));
    EXPECT_FALSE(run.traceHas("printer open"));
    EXPECT_EQ(dir.read("1112026.dat"), "November\r\n");
    EXPECT_EQ(markIn(dir, {2, 11, 1}), 1);
}

// The question depends on the file as well as on the mark: here the day is unmarked, yet its note
// is not replaced unasked.
TEST(NewNote, AsksBeforeReplacingANoteWhoseMarkWasLost) {
    TempDir dir;
    putMarks(dir, {});
    dir.put("19122026.dat", "lost mark\r\n");

    ReplayResult run = runReplay(dir, {.keys = "{Left}nyhello{F2}{Esc}"});

    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(drew(run, "Overwrite? (Y/N)"));
    std::vector<std::string> lines(25, " ");
    // The letters go in front of the one space the new line starts with.
    lines[0] = "hello ";
    EXPECT_EQ(dir.read("19122026.dat"), noteBytes(lines));
    EXPECT_EQ(markIn(dir, Dec19), 1);
}

// ---- delete -------------------------------------------------------------------------------

TEST(DeleteNote, AnsweredNoKeepsMarkFrameAndFile) {
    TempDir dir;
    putMarks(dir, {Dec19});
    dir.putFixture("19122026.dat", "notes/two-lines.dat");

    ReplayResult run = runReplay(dir, {.keys = "{Left}d{shot ask}n{shot after}{Esc}"});

    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.traceHas("text 0 64 270 0 default 1 Delete? (Y/N)"));
    EXPECT_EQ(markIn(dir, Dec19), 1);
    EXPECT_EQ(dir.read("19122026.dat"), fixture("two-lines.dat"));
    EXPECT_EQ(frameTopPixels(run.shot("after", 0), 19, 5), 23);
}

TEST(DeleteNote, AnsweredYesClearsMarkFrameAndFileAndSavesTheMarksAtOnce) {
    TempDir dir;
    putMarks(dir, {Dec19});
    dir.putFixture("19122026.dat", "notes/two-lines.dat");

    // No Esc: the mark must have reached box.dat without the save on quitting.
    ReplayResult run = runReplay(dir, {.keys = "{Left}dy{shot deleted}s"});

    EXPECT_EQ(run.status, 124);
    EXPECT_EQ(markIn(dir, Dec19), 0);
    EXPECT_FALSE(dir.exists("19122026.dat"));
    EXPECT_EQ(frameTopPixels(run.shot("deleted", 0), 19, 15), 23);
    // This comes from the S after the deletion: with the mark gone the day counts as having no
    // note, so the missing file is not reported.
    EXPECT_TRUE(run.traceHas("text 0 260 55 15 default 1 12.19.2026"));
    EXPECT_TRUE(drew(run, "No messages"));
    EXPECT_FALSE(drew(run, "File not found!"));
}

// The mark alone decides: an unmarked day gets a beep and no question although its file exists,
// and the file stays.
TEST(DeleteNote, WithoutAMarkBeeps) {
    TempDir dir;
    putMarks(dir, {});
    dir.put("20122026.dat", "no mark\r\n");

    ReplayResult run = runReplay(dir, {.keys = "d{Esc}"});

    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.traceHas("sound 20"));
    EXPECT_TRUE(run.traceHas("delay 50"));
    EXPECT_FALSE(drew(run, "Delete? (Y/N)"));
    EXPECT_EQ(dir.read("20122026.dat"), "no mark\r\n");
}

// The mark goes even when there is no file to erase, so the day is not left marked for good. The
// snapshot shows the frame already painted over in the paper's colour while the notice is up.
TEST(DeleteNote, AMarkWithoutItsFileIsClearedThenFileNotFound) {
    TempDir dir;
    putMarks(dir, {Dec19});

    ReplayResult run = runReplay(dir, {.keys = "{Left}dy{shot notice}{Esc}"});

    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(drew(run, "File not found!"));
    EXPECT_EQ(markIn(dir, Dec19), 0);
    EXPECT_EQ(frameTopPixels(run.shot("notice", 0), 19, 15), 23);
    EXPECT_EQ(run.shot("notice", 0).at(100, 260), 10);
}

TEST(DeleteNote, KeepsTheFileWhileTheDaySharingItsNameIsMarked) {
    TempDir dir;
    putMarks(dir, {{2, 1, 11}, {2, 11, 1}});
    dir.put("1112026.dat", "shared\r\n");

    ReplayResult run = runReplay(dir, {.keys = toJan11() + "dy{shot after}{Esc}"});

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(markIn(dir, {2, 1, 11}), 0);
    EXPECT_EQ(markIn(dir, {2, 11, 1}), 1);
    EXPECT_EQ(dir.read("1112026.dat"), "shared\r\n");
    EXPECT_FALSE(drew(run, "File not found!"));
    // January 2026 starts on a Thursday: the 11th is in column 7, row 2.
    EXPECT_EQ(run.shot("after", 0).count(181, 132, 203, 132, 15), 23);
}

// POSIX lets a file be removed when its directory is writable, so the missing write bit does not
// stop the erasing by itself; the program has to respect it. The mark is cleared all the same.
TEST(DeleteNote, AReadOnlyFileIsNotErasedAndFileNotFoundIsShown) {
    TempDir dir;
    putMarks(dir, {Dec19});
    dir.putFixture("19122026.dat", "notes/two-lines.dat");
    makeReadOnly(dir, "19122026.dat");

    ReplayResult run = runReplay(dir, {.keys = "{Left}dy{shot notice}{Esc}"});

    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(drew(run, "File not found!"));
    EXPECT_EQ(markIn(dir, Dec19), 0);
    EXPECT_EQ(frameTopPixels(run.shot("notice", 0), 19, 15), 23);
    EXPECT_EQ(dir.read("19122026.dat"), fixture("two-lines.dat"));
}

// ---- print --------------------------------------------------------------------------------

// 5 March 1994 is marked and the cursor starts on the 6th, a day without a note,
// so nothing is open for editing and Left reaches the 5th.
ReplayOptions march1994(std::string keys) {
    return {.keys = std::move(keys), .date = "1994-03-06"};
}

TEST(PrintNote, SendsTheHeaderBlockAndEveryLineAsItIs) {
    const std::string header = std::string(18, ' ') + "3.5. 1994\r\n\r\n";
    std::string thirty = fixture("thirty-lines.dat");
    // Printing follows the file and not the 25 lines of the editor: two lines are not padded, and
    // the thirty-line fixture goes out whole. The lone LF in the foreign file is sent as it
    // stands.
    struct {
        const char* fixture;
        std::string printed;
    } cases[] = {
        {"two-lines.dat", header + "Line one\r\nLine two\r\n\r\n"},
        {"thirty-lines.dat", header + thirty + "\r\n"},
        {"foreign.dat", header + "caf\x82 au lait\r\nsemi\nlast\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        putMarks(dir, {{2, 3, 5}}, 1994);
        dir.putFixture("531994.dat", std::string("notes/") + c.fixture);

        ReplayResult run = runReplay(dir, march1994("{Left}p{Esc}"));

        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.printer, c.printed);
        EXPECT_TRUE(run.traceHas("printer open"));
        EXPECT_TRUE(run.traceHas("printer close"));
        EXPECT_EQ(dir.read("531994.dat"), fixture(c.fixture));
    }
}

// The file exists, but without a mark P leaves the printer alone and does not beep either.
TEST(PrintNote, WithoutAMarkDoesNothing) {
    TempDir dir;
    putMarks(dir, {}, 1994);
    dir.putFixture("531994.dat", "notes/two-lines.dat");

    ReplayResult run = runReplay(dir, march1994("{Left}p{Esc}"));

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.count("printer"), 0);
    EXPECT_EQ(run.count("sound"), 0);
    EXPECT_EQ(run.printer, "");
}

// 0xD0 and 0x91 have the bits of 0x90 set and one more, so the status has to equal 0x90; testing
// for those bits alone would let both through.
TEST(PrintNote, OnlyStatus0x90IsReadyAndTheBoxSwallowsKeysUntilEsc) {
    for (const char* status : {"0xD0", "0x10", "0x00", "0x91"}) {
        SCOPED_TRACE(status);
        TempDir dir;
        putMarks(dir, {{2, 3, 5}}, 1994);
        dir.putFixture("531994.dat", "notes/two-lines.dat");
        // The keys s, d and Enter arrive while the box is up and must have no effect. The first
        // Esc closes the box and the second quits.
        ReplayOptions options =
            march1994("{Left}{shot before}p{shot box}sd{Enter}{shot still}{Esc}{shot gone}{Esc}");
        options.printerStatus = status;

        ReplayResult run = runReplay(dir, options);

        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.traceHas("text 0 38 270 0 default 1 Printer is not ready"));
        EXPECT_TRUE(run.traceHas("text 0 30 290 0 default 1 <Esc>"));
        EXPECT_EQ(run.count("printer open"), 0);
        EXPECT_EQ(run.printer, "");
        EXPECT_FALSE(drew(run, "Line one"));       // S swallowed
        EXPECT_FALSE(drew(run, "Delete? (Y/N)"));  // D swallowed
        EXPECT_EQ(dir.read("531994.dat"), fixture("two-lines.dat"));
        EXPECT_EQ(run.shot("box", 0).at(100, 260), 10);
        EXPECT_EQ(run.shot("still", 0).at(100, 260), 10);
        // The page has to come back pixel for pixel once the box is closed.
        EXPECT_EQ(run.shot("gone", 0).index, run.shot("before", 0).index);
    }
}

// The printer's status is looked at first, so the missing file is not reported as well. One Esc
// closes the box and the other quits.
TEST(PrintNote, NotReadyAndNoFileShowsOnlyThePrinterBox) {
    TempDir dir;
    putMarks(dir, {{2, 3, 5}}, 1994);
    ReplayOptions options = march1994("{Left}p{Esc}{Esc}");
    options.printerStatus = "0x10";

    ReplayResult run = runReplay(dir, options);

    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(drew(run, "Printer is not ready"));
    EXPECT_FALSE(drew(run, "File not found!"));
}

// The file is looked for before the printer is opened. A single Esc is enough to quit with status
// 0, so this notice, unlike the printer box, takes no Esc of its own.
TEST(PrintNote, ReadyButNoFileShowsFileNotFoundAndPrintsNothing) {
    TempDir dir;
    putMarks(dir, {{2, 3, 5}}, 1994);

    ReplayResult run = runReplay(dir, march1994("{Left}p{Esc}"));

    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(drew(run, "File not found!"));
    EXPECT_EQ(run.count("printer open"), 0);
}

// The printer's output as large as files may grow: its first line fails, as a
// printer going off-line would.
constexpr uint64_t FullPrinterBytes = 4 << 20;

// resize_file extends the empty file with zero bytes to exactly the limit, so a write at its end
// would grow it beyond that and fail. The file has this size before the test sets the limit.
std::filesystem::path fullPrinterFile(const TempDir& dir) {
    std::filesystem::path out = dir.outputs() / "full.out";
    std::ofstream(out).close();
    std::filesystem::resize_file(out, FullPrinterBytes);
    return out;
}

TEST(PrintNote, APrinterFailureEndsThePrintWithTheBoxAndTheProgramGoesOn) {
    // In the first round the output path lies in a directory that does not exist, in the second
    // the file opens and writing fails; both must end in the same box.
    for (const bool opens : {false, true}) {
        SCOPED_TRACE(opens ? "a write fails" : "the device cannot be opened");
        TempDir dir;
        putMarks(dir, {{2, 3, 5}}, 1994);
        dir.putFixture("531994.dat", "notes/two-lines.dat");
        ReplayOptions options = march1994("{Left}p{shot box}{Esc}s{F2}{Esc}");
        options.printerOut = false;
        const std::filesystem::path out =
            opens ? fullPrinterFile(dir) : dir.outputs() / "missing" / "printer.out";
        options.extraArgs = {"--printer-out", out.string()};
        // Only the second round needs the limit. Declared in the loop body, the object is alive
        // during the run and destroyed at the end of the round. 4 MiB leaves ample room for the
        // note that F2 saves.
        std::optional<FileSizeLimit> limit;
        if (opens) limit.emplace(FullPrinterBytes);

        ReplayResult run = runReplay(dir, options);

        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.count("runtime-error"), 0);
        EXPECT_TRUE(drew(run, "Printer is not ready"));
        EXPECT_EQ(run.shot("box", 0).at(100, 260), 10);
        EXPECT_TRUE(drew(run, "Line one"));  // S afterwards works as ever
        EXPECT_EQ(dir.read("531994.dat"), noteBytes({"Line one", "Line two"}));
    }
}

// ---- nothing is lost ----------------------------------------------------------------------

TEST(NotesKeep, TheOldNoteWhenTheRunEndsInTheMiddleOfAnEdit) {
    TempDir dir;
    putMarks(dir, {Dec20});
    dir.putFixture("20122026.dat", "notes/two-lines.dat");

    ReplayResult run = runReplay(dir, {.keys = "typed but never saved{Enter}more"});

    EXPECT_EQ(run.status, 124);
    EXPECT_EQ(dir.read("20122026.dat"), fixture("two-lines.dat"));
    // The unfinished edit must not leave a second file behind either.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"20122026.dat", "KUVA.frc", "box.dat"}));
}

// Closing the window saves an open edit as F2 would, and the marks with it. In the second case F2
// first puts today's note away, so that Left moves on the calendar; the 19th has no file, so n
// starts the new note without a question.
TEST(NotesKeep, TheEditAndTheMarksWhenTheWindowIsClosed) {
    std::vector<std::string> fresh(25, " ");
    fresh[0] = "hi ";
    struct {
        const char* what;
        const char* keys;
        Mark mark;
        const char* fileName;
        std::string written;
    } cases[] = {
        {"showing today's note", "abc{close}", Dec20, "20122026.dat",
         noteBytes({"abcLine one", "Line two"})},
        {"a new note", "{F2}{Left}nhi{close}", Dec19, "19122026.dat", noteBytes(fresh)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        putMarks(dir, {Dec20});
        dir.putFixture("20122026.dat", "notes/two-lines.dat");

        ReplayResult run = runReplay(dir, {.keys = c.keys});

        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.traceHas("close"));
        EXPECT_EQ(dir.read(c.fileName), c.written);
        EXPECT_EQ(markIn(dir, c.mark), 1);
    }
}

}  // namespace

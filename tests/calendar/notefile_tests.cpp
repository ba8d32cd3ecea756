// The note file's name, its bytes, the reading rules of text files and the
// printed header line.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "calendar/notes.h"
#include "platform/files.h"

namespace {

// Checks the note helpers directly, without running the whole program. The date and byte tests
// compare return values with literals or with the result of a brute-force search. The reading
// tests go through a real file in a temporary directory, which the NoteReading fixture creates
// before each test and removes after it. There a DosFile is opened first, handed to a NoteReader
// by pointer, read line by line and closed last.
struct NameCase {
    unsigned day, month, year;
    const char* fileName;
    const char* dateText;
};

TEST(NoteFileName, IsDayMonthYearWithoutSeparatorsAndTheDateReadsMonthFirst) {
    const NameCase cases[] = {
        {5, 3, 1994, "531994.dat", "3.5.1994"},
        {25, 12, 1994, "25121994.dat", "12.25.1994"},
        {1, 1, 2026, "112026.dat", "1.1.2026"},
        {31, 10, 2027, "31102027.dat", "10.31.2027"},
        // Two days of a year that share one file.
        {11, 1, 2026, "1112026.dat", "1.11.2026"},
        {1, 11, 2026, "1112026.dat", "11.1.2026"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(noteFileNameFor(c.day, c.month, c.year).str(), c.fileName);
        EXPECT_EQ(noteDateText(c.day, c.month, c.year), c.dateText);
    }
}

// A five-digit year makes the full name "251212345.dat" 13 characters long, so the final "t" is
// lost.
TEST(NoteFileName, IsCutAfterTwelveCharacters) {
    EXPECT_EQ(noteFileNameFor(25, 12, 12345).str(), "251212345.da");
}

// Every pair of days whose note files share a name, found by comparing the names
// of all days of a year with each other, against the partner function; 31
// February, a day no month has, shares no name with 3 December.
TEST(SharedNamePartner, IsTheOtherRealDayWithTheSameFileName) {
    for (unsigned year : {2026u, 2024u, 2100u}) {
        const auto length = [year](unsigned month) {
            // The three years cover the leap rule: 2024 has 29 February, 2026 has not, and 2100
            // has not either, being divisible by 100 but not by 400.
            return month == 2 ? (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0) ? 29u : 28u)
                   : month == 4 || month == 6 || month == 9 || month == 11 ? 30u
                                                                           : 31u;
        };
        int pairs = 0;
        for (unsigned m = 1; m <= 12; ++m) {
            for (unsigned d = 1; d <= length(m); ++d) {
                // Stays empty unless another day gives the same name, so days without a partner
                // are checked as well.
                std::optional<DayOfYear> expected;
                for (unsigned m2 = 1; m2 <= 12; ++m2)
                    for (unsigned d2 = 1; d2 <= length(m2); ++d2)
                        if ((d2 != d || m2 != m) && noteFileNameFor(d2, m2, year).str() ==
                                                        noteFileNameFor(d, m, year).str())
                            expected = DayOfYear{d2, m2};
                EXPECT_EQ(sharedNamePartner({d, m}, year), expected)
                    << d << "." << m << "." << year;
                pairs += expected.has_value();
            }
        }
        // The pairs are 1.11/11.1, 1.12/11.2, 2.11/21.1, 2.12/21.2 and 3.11/31.1, written
        // day.month. None involves 29 February, so the count is the same in leap years.
        EXPECT_EQ(pairs, 10);  // five pairs, each counted from both days
    }
    EXPECT_EQ(sharedNamePartner({3, 12}, 2026), std::nullopt);
    EXPECT_EQ(sharedNamePartner({11, 1}, 2026), (DayOfYear{1, 11}));
}

TEST(PrintHeaderLine, Is18SpacesThenMonthDayAndYearWithASpaceBeforeTheYear) {
    EXPECT_EQ(printHeaderLine(5, 3, 1994), std::string(18, ' ') + "3.5. 1994");
    EXPECT_EQ(printHeaderLine(25, 12, 2026), std::string(18, ' ') + "12.25. 2026");
}

TEST(NoteFileBytes, AreTwentyFiveLinesEachEndedByCrLf) {
    NoteLines note;
    note.line[0] = "first";
    note.line[24] = std::string(255, 'z');
    note.line[3] = std::string("\x1b\x84", 2);  // Esc and a code page 437 letter, as typed
    std::string expected = "first\r\n\r\n\r\n\x1b\x84\r\n";
    for (int n = 5; n <= 24; ++n) expected += "\r\n";
    expected += std::string(255, 'z') + "\r\n";
    const std::vector<uint8_t> bytes = noteFileBytes(note);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

// A note file on the disk, read back with the organiser's reading rules.
class NoteReading : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/dayvane-notefile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Every line the reader gives until the text ends.
    std::vector<std::string> readAll(const std::string& bytes) {
        const std::string path = dir_ + "/note.dat";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is opened for reading. Each call truncates what the previous case
        // wrote.
        std::ofstream(path, std::ios::binary) << bytes;
        DosFile file;
        // EXPECT, not ASSERT, since a fatal assertion returns without a value and this method
        // returns a vector.
        EXPECT_TRUE(file.openRead(path));
        NoteReader reader;
        reader.file = &file;
        std::vector<std::string> lines;
        LineText line;
        // The end is asked for before each read, so an empty file gives no lines instead of one
        // empty line. The limit of 100 stops a reader that never reports the end; the longest case
        // expects 42 lines.
        while (!noteTextEnded(reader) && lines.size() < 100) {
            readNoteLine(reader, line);
            lines.push_back(line.str());
        }
        file.close();
        return lines;
    }

    std::string dir_;
};

struct ReadCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
};

TEST_F(NoteReading, FollowsTheTextFileRules) {
    const std::string x300(300, 'x');
    const std::string x255(255, 'x');
    const std::string a4095(4095, 'a');
    // Forty lines of 100 characters: 4080 bytes, 16 short of a chunk.
    std::string forty;
    std::vector<std::string> fortyLines;
    for (int n = 0; n < 40; ++n) {
        // The changing last digit makes a lost or repeated neighbouring line show up in the
        // comparison.
        fortyLines.push_back(std::string(99, 'x') + char('0' + n % 10));
        forty += fortyLines.back() + "\r\n";
    }
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = fortyLines;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const ReadCase cases[] = {
        {"an empty file has no lines", "", {}},
        {"Ctrl-Z first: no lines", "\032abc\r\n", {}},
        {"the last line needs no CR", "abc", {"abc"}},
        {"CR LF ends a line", "abc\r\n", {"abc"}},
        {"an empty line", "abc\r\n\r\ndef\r\n", {"abc", "", "def"}},
        {"CR alone ends a line", "a\rb", {"a", "b"}},
        {"a lone LF is a character", "a\nb\r\n", {"a\nb"}},
        {"only one LF after a CR is skipped", "a\r\n\nb", {"a", "\nb"}},
        {"CR CR gives an empty line", "a\r\r\nb", {"a", "", "b"}},
        {"Ctrl-Z inside a line ends the text", "ab\032cd\r\nef", {"ab"}},
        {"Ctrl-Z after a line ends the text", "ab\r\n\x1a\r\nef", {"ab"}},
        {"a long line keeps its first 255", x300 + "\r\nnext", {x255, "next"}},
        {"Ctrl-Z in the cut-off part still ends", x300 + "\x1a\r\nnext", {x255}},
        {"8-bit characters as they are", "\x84\x94\x86\r\n", {"\x84\x94\x86"}},
        {"CR LF across two chunks", a4095 + "\r\nb", {std::string(255, 'a'), "b"}},
        {"CR the last byte of a chunk", a4095 + "\rb", {std::string(255, 'a'), "b"}},
        {"a line across two chunks", forty + "0123456789abcdefghij\r\nend",
         with({"0123456789abcdefghij", "end"})},
        {"a file of exactly one chunk", forty + "0123456789abcd\r\n", with({"0123456789abcd"})},
        {"Ctrl-Z in the second chunk", forty + "0123456789abcdefghij\x1a\r\nnot",
         with({"0123456789abcdefghij"})},
        {"Ctrl-Z first in the second chunk", forty + "0123456789abcd\r\n\x1ano",
         with({"0123456789abcd"})},
    };
    for (const ReadCase& c : cases) EXPECT_EQ(readAll(c.bytes), c.lines) << c.what;
}

TEST_F(NoteReading, GivesEmptyLinesOnceTheTextHasEnded) {
    const std::string path = dir_ + "/note.dat";
    std::ofstream(path, std::ios::binary) << "one\r\n\x1atwo";
    DosFile file;
    ASSERT_TRUE(file.openRead(path));
    NoteReader reader;
    reader.file = &file;
    LineText line;
    readNoteLine(reader, line);
    EXPECT_EQ(line.str(), "one");
    // The line still holds "one" before the first pass, so the reader must clear it. Further
    // passes check that the end, once reached, stays reached and "two" never appears.
    for (int i = 0; i < 3; ++i) {
        readNoteLine(reader, line);
        EXPECT_TRUE(line.empty());
        EXPECT_TRUE(noteTextEnded(reader));
    }
    file.close();
}

}  // namespace

// dayvane-data print, end to end: the PDF of a month and of a year as poppler
// reads it (pages, paper, the text where it stands), the month page against
// its golden rendering, and the statuses of bad requests. Printing through a
// real print server is tests/scripts/print_calendar.sh.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/golden.h"
#include "tools/datatool.h"

namespace {

namespace fs = std::filesystem;
using datatool::noteFile;
using datatool::putMarks;

// A December with a note of all 25 lines (the 9th), a line far longer than its
// box (the 15th), the notes' own characters (the 19th, code page 437: ä 0x84,
// Ö 0x99, é 0x82), the 1st whose file name 11 February shares (only the 1st
// is marked), and a birthday on the 24th.
void putPrintFolder(TempDir& dir) {
    putMarks(dir, {{2026, 12, 1}, {2026, 12, 9}, {2026, 12, 15}, {2026, 12, 19}});
    std::vector<std::string> full;
    for (int n = 1; n <= 25; ++n) full.push_back("Line " + std::to_string(n) + " of a full note");
    dir.put("9122026.dat", noteFile(full));
    dir.put("15122026.dat",
            noteFile({"A very long line that runs far past the edge of its box", "second"}));
    dir.put("19122026.dat",
            noteFile({"K\x84vely ja kahvi", "\x99ljynvaihto klo 14", "Caf\x82 Ren\x82"}));
    dir.put("1122026.dat", noteFile({"Shared name: the 1st"}));
    fs::create_directories(dir.path() / "contacts");
    dir.put("contacts/aino.vcf",
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Aino Virtanen\r\nN:Virtanen;Aino;;;\r\n"
            "BDAY:1985-12-24\r\nEND:VCARD\r\n");
}

std::vector<std::string> withPaper(std::vector<std::string> environment) {
    environment.push_back("PAPERSIZE=a4");
    return environment;
}

ProcessRun print(TempDir& dir, std::vector<std::string> args) {
    std::vector<std::string> command = {testpaths::dataTool, "--dir", dir.path().string(), "--date",
                                        datatool::Today,     "print"};
    command.insert(command.end(), args.begin(), args.end());
    return runProcess(command, withPaper(datatool::environment(dir)));
}

// poppler-utils' programs (runProcess runs a path, it does not search PATH).
const std::string PdfInfo = "/usr/bin/pdfinfo", PdfToText = "/usr/bin/pdftotext",
                  PdfToPpm = "/usr/bin/pdftoppm";
bool havePoppler() { return fs::exists(PdfInfo) && fs::exists(PdfToText) && fs::exists(PdfToPpm); }

std::string output(const std::vector<std::string>& command) {
    const ProcessRun run = runProcess(command);
    EXPECT_EQ(run.status, 0) << command[0] << ": " << run.err;
    return run.out;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The column (in characters of pdftotext -layout) where the text begins on the
// first line that has it; -1 when none has.
struct Found {
    int line = -1;
    int column = -1;
};
Found find(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
    for (int n = from; n < static_cast<int>(lines.size()); ++n) {
        const size_t at = lines[static_cast<size_t>(n)].find(text);
        if (at != std::string::npos) {
            // Columns in characters, not bytes: the line before it may hold ä.
            int column = 0;
            for (size_t i = 0; i < at; ++i)
                if ((static_cast<unsigned char>(lines[static_cast<size_t>(n)][i]) & 0xC0) != 0x80)
                    ++column;
            return {n, column};
        }
    }
    return {};
}

// The column of the day number on the row of numbers that has it, as a word
// of its own.
Found findDay(const std::vector<std::string>& lines, int day) {
    const std::string number = std::to_string(day);
    for (int n = 0; n < static_cast<int>(lines.size()); ++n) {
        std::istringstream words(lines[static_cast<size_t>(n)]);
        std::string word;
        bool numbersOnly = true, has = false;
        while (words >> word) {
            if (word.find_first_not_of("0123456789") != std::string::npos) numbersOnly = false;
            if (word == number) has = true;
        }
        if (numbersOnly && has) {
            const std::string& line = lines[static_cast<size_t>(n)];
            size_t at = 0;
            while ((at = line.find(number, at)) != std::string::npos) {
                const bool alone =
                    (at == 0 || line[at - 1] == ' ') &&
                    (at + number.size() == line.size() || line[at + number.size()] == ' ');
                if (alone) return {n, static_cast<int>(at)};
                at += number.size();
            }
        }
    }
    return {};
}

TEST(DataPrint, TheMonthIsOnePageWithItsDaysNotesAndBirthdaysInTheirColumns) {
    if (!havePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
    TempDir dir;
    putPrintFolder(dir);
    const std::string pdf = (dir.outputs() / "december.pdf").string();
    const ProcessRun run = print(dir, {"month", "-o", pdf});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string info = output({PdfInfo, pdf});
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       841.89 x 595.276 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           December 2026"), std::string::npos) << info;

    const std::vector<std::string> lines = linesOf(output({PdfToText, "-layout", pdf, "-"}));
    EXPECT_NE(find(lines, "December 2026").line, -1);
    const Found monday = find(lines, "Monday"), sunday = find(lines, "Sunday");
    ASSERT_NE(monday.line, -1);
    EXPECT_EQ(sunday.line, monday.line);
    EXPECT_LT(monday.column, sunday.column);
    // 1 December 2026 is a Tuesday: the 7th starts the next row under Monday,
    // and the 20th (a Sunday) ends its row.
    const Found first = findDay(lines, 1), seventh = findDay(lines, 7), eighth = findDay(lines, 8);
    const Found thirteenth = findDay(lines, 13), twentieth = findDay(lines, 20);
    ASSERT_NE(first.line, -1);
    ASSERT_NE(seventh.line, -1);
    EXPECT_EQ(first.column, eighth.column);
    EXPECT_LT(seventh.column, eighth.column);
    EXPECT_EQ(thirteenth.column, twentieth.column);
    EXPECT_GT(thirteenth.column, eighth.column);

    // Each note's lines under its day's number, in its column.
    struct InDay {
        int day;
        std::string text;
    };
    for (const InDay& expected : std::vector<InDay>{{1, "Shared name: the 1st"},
                                                    {9, "Line 1 of a full note"},
                                                    {9, "Line 2 of a full note"},
                                                    {15, "A very long line"},
                                                    {15, "second"},
                                                    {19, "K\xc3\xa4vely ja kahvi"},
                                                    {19, "\xc3\x96ljynvaihto klo 14"},
                                                    {19, "Caf\xc3\xa9 Ren\xc3\xa9"},
                                                    {24, "Aino Virtanen 41"}}) {
        const Found day = findDay(lines, expected.day);
        const Found text = find(lines, expected.text, day.line);
        SCOPED_TRACE(expected.text);
        ASSERT_NE(day.line, -1);
        ASSERT_NE(text.line, -1);
        EXPECT_EQ(text.column, day.column);
        EXPECT_LT(text.line - day.line, 10);
    }
    // The full note: its first lines, then the ellipsis; never its last.
    EXPECT_NE(find(lines, "\xe2\x80\xa6").line, -1);
    EXPECT_EQ(find(lines, "Line 25 of").line, -1);
    // The long line is cut at its box: its end is not on the page.
    EXPECT_EQ(find(lines, "of its box").line, -1);
}

TEST(DataPrint, AnUnmarkedDayOfASharedNameShowsNoNoteAndThePaperIsTheOneAsked) {
    if (!havePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
    TempDir dir;
    putPrintFolder(dir);
    const std::string pdf = (dir.outputs() / "february.pdf").string();
    ASSERT_EQ(print(dir, {"month", "2026-02", "-o", pdf, "--paper", "letter"}).status, 0);
    EXPECT_NE(output({PdfInfo, pdf}).find("Page size:       792 x 612 pts"), std::string::npos);
    const std::string text = output({PdfToText, "-layout", pdf, "-"});
    EXPECT_NE(text.find("February 2026"), std::string::npos);
    EXPECT_EQ(text.find("Shared name"), std::string::npos) << text;
}

TEST(DataPrint, TheYearIsOnePageOfTwelveMonths) {
    if (!havePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
    TempDir dir;
    putPrintFolder(dir);
    const std::string pdf = (dir.outputs() / "year.pdf").string();
    ASSERT_EQ(print(dir, {"year", "-o", pdf}).status, 0);
    const std::string info = output({PdfInfo, pdf});
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           2026"), std::string::npos) << info;
    const std::string text = output({PdfToText, "-layout", pdf, "-"});
    for (const char* month : {"January", "February", "March", "April", "May", "June", "July",
                              "August", "September", "October", "November", "December"})
        EXPECT_NE(text.find(month), std::string::npos) << month;
    // No folder yet (before the organiser's first run): the year without notes.
    TempDir none;
    fs::remove(none.path());
    EXPECT_EQ(print(none, {"year", "2027", "-o", (none.outputs() / "y.pdf").string()}).status, 0);
    EXPECT_TRUE(fs::exists(none.outputs() / "y.pdf"));
}

TEST(DataPrint, BadRequestsAreUsageErrorsAndWriteNothing) {
    TempDir dir;
    putPrintFolder(dir);
    const std::string pdf = (dir.outputs() / "never.pdf").string();
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    for (const Case& c : std::vector<Case>{
             {{"month", "2026-13"}, "no month 13"},
             {{"month", "2026-00"}, "no month 00"},
             {{"month", "2026-1"}, "YYYY-MM"},
             {{"month", "junk"}, "YYYY-MM"},
             {{"year", "1899"}, "from 1900 to 2099"},
             {{"year", "2100"}, "from 1900 to 2099"},
             {{"year", "20x6"}, "YYYY"},
             {{"week"}, "month or year"},
             {{}, "month or year"},
             {{"month", "2026-12", "2026-11"}, "unexpected 2026-11"},
             {{"month", "--paper", "nosuch"}, "unknown paper nosuch"},
             {{"month", "--bogus"}, "unknown option --bogus"},
         }) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", pdf});
        const ProcessRun run = print(dir, args);
        SCOPED_TRACE(c.says);
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(run.err.find("dayvane-data: "), 0u) << run.err;
        EXPECT_NE(run.err.substr(0, run.err.find('\n')).find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(pdf));
    }
    // A --date outside the years the page names, with no month given.
    const ProcessRun old = runProcess({testpaths::dataTool, "--dir", dir.path().string(), "--date",
                                       "1850-06-01", "print", "month", "-o", pdf},
                                      withPaper(datatool::environment(dir)));
    EXPECT_EQ(old.status, 64) << old.err;
    // A file that cannot be written: 73, and nothing left beside it.
    const ProcessRun cannot = print(dir, {"month", "-o", (dir.outputs() / "no/such.pdf").string()});
    EXPECT_EQ(cannot.status, 73) << cannot.err;
}

// A greyscale PNG's pixels; empty when it cannot be read.
std::vector<uint8_t> greyPixels(const fs::path& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}

// The month page rendered by poppler at 50 dots an inch, against
// tests/golden/print-month.png; DAYVANE_UPDATE_GOLDEN makes it the reference
// (look at it before committing it).
TEST(DataPrint, TheMonthPageLooksAsItsGoldenRendering) {
    if (!havePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
    TempDir dir;
    putPrintFolder(dir);
    const std::string pdf = (dir.outputs() / "december.pdf").string();
    ASSERT_EQ(print(dir, {"month", "-o", pdf}).status, 0);
    const fs::path drawn = dir.outputs() / "print-month";
    output({PdfToPpm, "-png", "-gray", "-r", "50", "-singlefile", pdf, drawn.string()});
    const fs::path png = drawn.string() + ".png";
    const fs::path reference = goldenFolder() / "print-month.png";
    const char* update = std::getenv("DAYVANE_UPDATE_GOLDEN");
    if (update != nullptr && *update != 0 && std::string(update) != "0") {
        fs::copy_file(png, reference, fs::copy_options::overwrite_existing);
        std::fprintf(stderr, "golden page written: %s (look at it)\n", reference.c_str());
        return;
    }
    int width = 0, height = 0, referenceWidth = 0, referenceHeight = 0;
    const std::vector<uint8_t> actual = greyPixels(png, width, height);
    const std::vector<uint8_t> expected = greyPixels(reference, referenceWidth, referenceHeight);
    ASSERT_FALSE(actual.empty());
    const fs::path kept = goldenOutputFolder() / "print-month-ACTUAL.png";
    ASSERT_FALSE(expected.empty()) << "no golden page " << reference;
    ASSERT_EQ(width, referenceWidth);
    ASSERT_EQ(height, referenceHeight);
    int differ = 0;
    for (size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i]) ++differ;
    if (differ != 0) {
        fs::create_directories(kept.parent_path());
        fs::copy_file(png, kept, fs::copy_options::overwrite_existing);
    }
    EXPECT_EQ(differ, 0) << "pixels differ from " << reference << "; the page drawn is " << kept;
}

}  // namespace

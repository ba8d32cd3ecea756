// frctool: the picture's round trip PNG -> KUVA.frc -> PNG, the file it makes,
// and its answers to bad input.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/buildpaths.h"
#include "support/replay.h"

#ifdef DAYVANE_HAS_FRCTOOL

namespace {

// Runs the real command-line program through a shell and judges it by its exit status, its error
// text and the files it leaves behind. Each test works in its own temporary directory, turns a PNG
// into an FRC file, and then either converts it back to compare pixels or reads the raw bytes to
// check the layout. The refusal cases feed damaged files and wrong command lines through the same
// helper. All of it is compiled only when DAYVANE_HAS_FRCTOOL is defined.
const std::string assetPicture = std::string(testpaths::fixtures) + "/../../assets/kuva.png";
const std::string fixtures = std::string(testpaths::fixtures) + "/picture/";

struct ToolRun {
    // Stays -1 unless the command ended by a normal exit, so no expected status can match by
    // accident.
    int status = -1;
    std::string err;
};

// A file that cannot be opened gives an empty string, not an error, so callers check the size
// before they index or cut the result.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Standard output is discarded and standard error goes to a file that each call overwrites, so err
// holds the messages of this run alone. The arguments are pasted into a shell command, so paths
// must come through argument().
ToolRun frctool(const TempDir& dir, const std::string& arguments) {
    const std::filesystem::path err = dir.outputs() / "frctool.err";
    const std::string command = std::string("'") + testpaths::frctool + "' " + arguments +
                                " >/dev/null 2>'" + err.string() + "'";
    const int result = std::system(command.c_str());
    ToolRun run;
    run.status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    run.err = readAll(err);
    return run;
}

// The single quotes keep a path with spaces as one shell word; the path itself must not contain a
// single quote.
std::string argument(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Reads a signed 16-bit word, low byte first: 0x7F 0x02 gives 639. The casts to uint8_t stop a
// byte of 0x80 or more from being sign-extended over the other half. The caller must make sure
// that offset + 1 is inside the string.
int wordAt(const std::string& bytes, size_t offset) {
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[offset]) |
                                static_cast<uint8_t>(bytes[offset + 1]) << 8);
}

TEST(Frctool, ThePictureComesBackUnchangedAndIsTheBuiltKuvaFrc) {
    TempDir dir;
    const auto frc = dir.path() / "kuva.frc";
    const auto png = dir.path() / "back.png";
    ASSERT_EQ(frctool(dir, "to-frc " + argument(assetPicture) + " " + argument(frc)).status, 0);
    ASSERT_EQ(frctool(dir, "to-png " + argument(frc) + " " + argument(png)).status, 0);
    const Image source = readPng(assetPicture);
    const Image back = readPng(png);
    ASSERT_EQ(back.width, 640);
    ASSERT_EQ(back.height, 350);
    // The file begins at row 1, so the round trip can only be exact if row 0 of the source is
    // entirely colour 0.
    EXPECT_EQ(source.count(0, 0, 639, 0, 0), 640) << "row 0 of the source is not stored";
    EXPECT_EQ(back.index, source.index);
    EXPECT_EQ(readAll(frc), readAll(testpaths::picture));
}

TEST(Frctool, TheFileHoldsRows1To349InFourStripsOfAtMost204Rows) {
    TempDir dir;
    const auto frc = dir.path() / "kuva.frc";
    ASSERT_EQ(frctool(dir, "to-frc " + argument(assetPicture) + " " + argument(frc)).status, 0);
    const std::string bytes = readAll(frc);
    ASSERT_GE(bytes.size(), 14u);
    EXPECT_EQ(wordAt(bytes, 0), 0);
    EXPECT_EQ(wordAt(bytes, 8), 349);
    EXPECT_EQ(wordAt(bytes, 10), 0);
    EXPECT_EQ(wordAt(bytes, 12), 639);
    size_t expectedSize = 14;
    size_t offset = 14;
    for (int k = 1; k <= 4; ++k) {
        // The first five header words are row boundaries, and strip k lies between words k - 1 and
        // k. They run from 0 to 349, so the four strips add up to 349 rows.
        const int rows = wordAt(bytes, 2 * k) - wordAt(bytes, 2 * (k - 1));
        EXPECT_GE(rows, 1);
        // At 320 bytes a row plus 6, 204 rows take 65286 bytes; 205 would take 65606 and pass
        // 65535.
        EXPECT_LE(rows, 204);
        ASSERT_LE(offset + 4, bytes.size());
        EXPECT_EQ(wordAt(bytes, offset), 639) << "strip " << k;  // width − 1
        EXPECT_EQ(wordAt(bytes, offset + 2), rows - 1) << "strip " << k;
        // A strip is its two size words, 320 bytes for each row (640 pixels at 4 bits) and 2
        // closing bytes. Over all strips this gives 14 + 320 * 349 + 4 * 6 = 111718 bytes.
        offset += 4u * 80 * rows + 6;
        expectedSize += 4u * 80 * rows + 6;
    }
    EXPECT_EQ(bytes.size(), expectedSize);
}

TEST(Frctool, AnRgbPictureTakesTheNearestColours) {
    TempDir dir;
    const auto frc = dir.path() / "rgb.frc";
    const auto png = dir.path() / "rgb.png";
    ASSERT_EQ(frctool(dir, "to-frc " + argument(fixtures + "rgb-colours.png") + " " + argument(frc))
                  .status,
              0);
    ASSERT_EQ(frctool(dir, "to-png " + argument(frc) + " " + argument(png)).status, 0);
    const Image back = readPng(png);
    for (int y = 1; y <= 4; ++y)
        for (int c = 0; c < 16; ++c) EXPECT_EQ(back.at(c, y), c) << "(" << c << ", " << y << ")";
    // Everything right of the 16 test columns must be colour 0: 640 - 16 = 624 columns over 350
    // rows.
    EXPECT_EQ(back.count(16, 0, 639, 349, 0), 624 * 350);
}

struct BadInput {
    const char* name;
    const char* command;    // to-frc or to-png
    std::string input;      // bytes of the input file; empty: the fixture below
    const char* fixture;    // nullptr: use input
    const char* complaint;  // part of the message
};

// The inverse of wordAt, low byte first, for building headers by hand: 639 becomes 0x7F 0x02.
std::string words(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) {
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>((v >> 8) & 0xFF);
    }
    return bytes;
}

TEST(Frctool, BadInputIsRefusedWithAMessageAndStatus1) {
    const std::string built = readAll(testpaths::picture);
    // Without this, an empty file would make size() - 1 wrap round, and the two truncated inputs
    // would no longer test what their names say.
    ASSERT_GT(built.size(), 14u);
    // Each handmade header is seven words: five row boundaries, then the first and last column.
    // The wrong block follows a valid header for 8 columns and one row, where the size words
    // should be 7 and 0, but it says 7 and 5.
    const BadInput cases[] = {
        {"header cut short", "to-png", built.substr(0, 10), nullptr, "short file"},
        {"strip 4 cut short", "to-png", built.substr(0, built.size() - 1), nullptr, "short file"},
        {"rows not in order", "to-png", words({0, 100, 50, 200, 300, 0, 639}), nullptr,
         "bad header"},
        {"columns reversed", "to-png", words({0, 10, 20, 30, 40, 639, 0}), nullptr, "bad header"},
        {"a block of the wrong size", "to-png",
         words({0, 1, 2, 3, 4, 0, 7}) + words({7, 5}) + std::string(22, '\0'), nullptr,
         "bad block"},
        {"not a PNG", "to-frc", "this is not a picture", nullptr, "PNG"},
        {"a palette index above 15", "to-frc", "", "index-above-15.png", "palette index 17"},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::filesystem::path input = dir.path() / "input";
        if (c.fixture != nullptr)
            input = fixtures + c.fixture;
        else
            dir.put("input", c.input);
        const auto output = dir.path() / "output";
        const ToolRun run =
            frctool(dir, std::string(c.command) + " " + argument(input) + " " + argument(output));
        // Exactly 1 is required, so a crash or a program the shell cannot find does not pass as a
        // refusal.
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.complaint), std::string::npos) << run.err;
    }
    // Command line mistakes get the same status as bad files: missing paths, an unknown command,
    // an unknown option and, last, an input that does not exist.
    TempDir dir;
    EXPECT_EQ(frctool(dir, "to-png").status, 1);
    EXPECT_EQ(frctool(dir, "to-bmp a b").status, 1);
    EXPECT_EQ(frctool(dir, "--bogus to-png a b").status, 1);
    const ToolRun help = frctool(dir, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");  // the usage goes to standard output
    EXPECT_EQ(frctool(dir, "to-png " + argument(dir.path() / "missing") + " x").status, 1);
}

}  // namespace

#endif

// The picture file KUVA.frc as the mode screens load it: faults of the file
// and strips the screen cannot take.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/buildpaths.h"
#include "support/replay.h"

namespace {

std::string builtPicture() {
    std::ifstream in(testpaths::picture, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Image sourcePicture() {
    return readPng(std::string(testpaths::fixtures) + "/../../assets/kuva.png");
}

int wordAt(const std::string& bytes, size_t offset) {
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[offset]) |
                                static_cast<uint8_t>(bytes[offset + 1]) << 8);
}

void putWord(std::string& bytes, int value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
}

// A raster block of one colour: the size words, then per row planes 3 … 0.
std::string solidBlock(int width, int height, int colour) {
    std::string block;
    putWord(block, width - 1);
    putWord(block, height - 1);
    const int slice = (width - 1) / 8 + 1;
    for (int row = 0; row < height; ++row)
        for (int plane = 3; plane >= 0; --plane)
            block += std::string(slice, (colour >> plane & 1) ? '\xFF' : '\0');
    block += std::string(2, '\0');
    return block;
}

TEST(Picture, AMissingFileIsRuntimeError2) {
    TempDir dir;
    const ReplayResult run = runReplay(dir, {.keys = "{Esc}", .picture = false});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.traceHas("runtime-error 2"));
    EXPECT_FALSE(dir.exists("box.dat"));
}

// The file ends one byte early: three strips are drawn, then the program stops.
TEST(Picture, AFileOneByteShortStopsAfterThreeStrips) {
    const std::string picture = builtPicture();
    ASSERT_GT(picture.size(), 14u);
    TempDir dir;
    dir.put("KUVA.frc", picture.substr(0, picture.size() - 1));
    const ReplayResult run = runReplay(dir, {.keys = "{Esc}"});
    EXPECT_EQ(run.status, 100);
    EXPECT_TRUE(run.traceHas("runtime-error 100"));
    EXPECT_TRUE(run.texts().empty());

    const Image page = run.finalPage(0);
    const Image source = sourcePicture();
    const int lastDrawnRow = wordAt(picture, 6);  // h3, the last row of strip 3
    int wrong = 0;
    for (int y = 0; y < 350; ++y)
        for (int x = 0; x < 640; ++x) {
            const int expected = y >= 1 && y <= lastDrawnRow ? (source.at(x, y) | 6) : 6;
            wrong += page.at(x, y) != expected;
        }
    EXPECT_EQ(wrong, 0);
}

TEST(Picture, BytesAfterTheFourStripsChangeNothing) {
    TempDir plainDir, longDir;
    const ReplayResult plain = runReplay(plainDir, {.keys = "{shot screen}{Esc}"});
    longDir.put("KUVA.frc", builtPicture() + std::string(1000, '\x5A'));
    const ReplayResult longer = runReplay(longDir, {.keys = "{shot screen}{Esc}"});
    EXPECT_EQ(longer.status, 0);
    EXPECT_EQ(longer.shot("screen", 0).index, plain.shot("screen", 0).index);
}

struct PlaceCase {
    int top;      // h0, the row above strip 1, in the picture's own coordinates
    int left;     // h5
    int columns;  // h6 − h5 + 1
    bool drawn;
};

// Four white strips of 10 rows each. Wherever the picture's own coordinates
// lie, (h5, h0) falls on (0, 0); 641 columns would pass column 639.
TEST(Picture, StripsArePlacedByTheHeaderAndNotDrawnPastColumn639) {
    const PlaceCase cases[] = {
        {0, 0, 640, true},
        {100, 1000, 640, true},
        {-50, -20, 640, true},
        {0, 0, 641, false},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << " " << c.left << " " << c.columns);
        std::string file;
        for (int k = 0; k <= 4; ++k) putWord(file, c.top + 10 * k);
        putWord(file, c.left);
        putWord(file, c.left + c.columns - 1);
        for (int k = 0; k < 4; ++k) file += solidBlock(c.columns, 10, 9);
        TempDir dir;
        dir.put("KUVA.frc", file);
        const ReplayResult run = runReplay(dir, {.keys = "{shot screen}{Esc}"});
        ASSERT_EQ(run.status, 0);
        const Image page = run.shot("screen", 0);
        const int shown = c.drawn ? 15 : 6;  // white over brown, or brown alone
        EXPECT_EQ(page.count(40, 1, 229, 9, shown), 190 * 9);
        EXPECT_EQ(page.count(0, 41, 3, 333, 6), 4 * 293) << "rows after the strips";
        EXPECT_EQ(page.count(0, 0, 229, 0, 6), 230);
    }
}

}  // namespace

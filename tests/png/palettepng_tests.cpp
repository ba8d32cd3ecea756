// Snapshots as palette PNGs: the 16 standard colours, colour number = index.

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/filefaults.h"
#include "platform/fileops.h"
#include "platform/graph.h"
#include "png/palettepng.h"
#include "support/replay.h"

namespace {

// Writes small and screen-sized pixel arrays with writePalettePng and reads them back with
// readPalettePng, comparing indexes, size and palette. The other tests force a write to fail,
// replace an existing file while a fault is installed, and hand the reader files it must refuse.
// Each test works in its own TempDir, but the file hook outlives a statement and must be cleared
// by the test that sets it.
TEST(PalettePng, KeepsEveryColourNumberAndTheStandardPalette) {
    TempDir dir;
    const int width = 640, height = 350;
    std::vector<uint8_t> pixels(size_t(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Row y, column x gets (7x + y) % 16, because 640 * 7 is a multiple of 16. Without the i /
        // width term every row would be the same, and swapped rows would go unnoticed.
        pixels[i] = uint8_t((i * 7 + i / width) % 16);
    }
    std::string path = (dir.outputs() / "p.png").string();
    ASSERT_TRUE(writePalettePng(path, pixels.data(), width, height, StandardColours));

    std::optional<PaletteImage> read = readPalettePng(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->width, width);
    EXPECT_EQ(read->height, height);
    EXPECT_EQ(read->index, pixels);
    EXPECT_EQ(read->palette,
              (std::vector<uint32_t>{0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                     0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                     0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF}));
    Image image = readPng(path);
    EXPECT_EQ(image.at(0, 0), 0);
    EXPECT_EQ(image.at(1, 0), 7);
    // x = 640 is one past the last column, so 255 marks a point outside the image; a wrap to the
    // next row would give 1.
    EXPECT_EQ(image.at(640, 0), 255);
    // 7x % 16 takes each value once over x = 0 to 15, so colour 7 occurs only at x = 1.
    EXPECT_EQ(image.count(0, 0, 15, 0, 7), 1);
    EXPECT_EQ(image.count(15, 0, 0, 0, 7), 1);  // corners in either order
}

TEST(PalettePng, WriteFailsWithoutLeavingAFile) {
    TempDir dir;
    std::vector<uint8_t> pixels(640 * 350, 3);
    EXPECT_FALSE(
        writePalettePng("/nonexistent-folder/x.png", pixels.data(), 640, 350, StandardColours));
    std::string path = (dir.outputs() / "full.png").string();
    {
        // The signature, header and 16-entry palette alone take 8 + 25 + 60 = 93 bytes, so the
        // write breaks off partway, after the file could be opened.
        FileSizeLimit limit(50);
        EXPECT_FALSE(writePalettePng(path, pixels.data(), 640, 350, StandardColours));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A snapshot replaces an older one whole, as every file is replaced, and is a
// test's output: the fault hook, which would fail the first operation it is
// asked about, is never asked, and no temporary file stays.
TEST(PalettePng, ASnapshotReplacesTheOldOneWholeOutsideTheFaultHook) {
    TempDir dir;
    const std::filesystem::path path = dir.outputs() / "shot.png";
    std::ofstream(path) << "an older snapshot";
    std::string error;
    ASSERT_TRUE(installFileFaults("1:EIO", error)) << error;
    const std::vector<uint8_t> pixels = {1, 2, 3, 15};
    // The result is kept rather than asserted here, since a failed ASSERT would return with the
    // hook still set for later tests.
    const bool written = writePalettePng(path.string(), pixels.data(), 2, 2, StandardColours);
    setFileOpHook(nullptr);
    EXPECT_TRUE(written);
    const std::optional<PaletteImage> image = readPalettePng(path.string());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->index, pixels);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.outputs()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"shot.png"});
}

void writeRgbPng(const std::string& path) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 2;
    image.format = PNG_FORMAT_RGB;
    uint8_t rgb[12] = {};
    // A failed ASSERT leaves only this helper; the calling test goes on, though marked failed.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb, 0, nullptr));
}

TEST(PalettePng, ReaderRefusesOtherImagesAndDamagedFiles) {
    TempDir dir;
    std::string rgb = (dir.outputs() / "rgb.png").string();
    writeRgbPng(rgb);
    EXPECT_FALSE(readPalettePng(rgb));

    uint8_t pixels[4] = {1, 2, 3, 4};
    std::string good = (dir.outputs() / "good.png").string();
    ASSERT_TRUE(writePalettePng(good, pixels, 2, 2, StandardColours));
    std::optional<std::string> bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes = std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Half the file still holds the whole signature and header, so the refusal must come from what
    // follows them.
    dir.put("cut.png", bytes->substr(0, bytes->size() / 2));
    EXPECT_FALSE(readPalettePng((dir.path() / "cut.png").string()));
    dir.put("text.png", "not a png at all");
    EXPECT_FALSE(readPalettePng((dir.path() / "text.png").string()));
    EXPECT_FALSE(readPalettePng((dir.path() / "missing.png").string()));
}

}  // namespace

#pragma once
// PNG files of the 16-colour screen: 8-bit palette images (colour type 3) whose
// palette is the 16 standard colours, so that a pixel's palette index is its
// colour number. The replay host's snapshots, frctool's pictures and the tests'
// snapshot reader all go through here.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The bytes of a palette PNG of width x height colour numbers (row by row)
// whose 16 entries are the palette (0xRRGGBB, the screen's StandardColours);
// none for a size of 0 or less. A file of them is the caller's to write (a
// picture the user keeps, atomically).
std::optional<std::vector<uint8_t>> encodePalettePng(const uint8_t* colours, int width, int height,
                                                     const std::array<uint32_t, 16>& palette);

// Writes them as a file, for the replay host's snapshots: outputs a test reads,
// never a file the user keeps, replaced whole by the atomic writer as a test's
// output (not flushed, not watched by the fault hook). Returns false on failure
// (the folder is missing, the disk is full), and then leaves no partial file
// behind.
bool writePalettePng(const std::string& path, const uint8_t* colours, int width, int height,
                     const std::array<uint32_t, 16>& palette);

// Any PNG as read: a palette PNG as its indexes, every other kind as 8-bit RGB.
struct PngPixels {
    int width = 0;                  // pixels a row, 1 … 4096
    int height = 0;                 // rows, 1 … 4096
    bool indexed = false;           // a palette PNG: pixels holds palette indexes
    int bitDepth = 0;               // bits a sample in the file: 1, 2, 4, 8 or 16
    std::vector<uint32_t> palette;  // 0xRRGGBB per palette entry; palette PNGs only
    std::vector<uint8_t> pixels;    // row by row: one index a pixel, or R, G, B
};

// Reads a PNG of at most 4096 x 4096 pixels. Indexes of fewer than 8 bits are
// spread to a byte each; grey becomes RGB, 16-bit samples 8-bit, alpha is
// dropped. Returns nothing when the file is missing, not a PNG, damaged or too
// large; problem, when given, then says which, in a few words.
std::optional<PngPixels> readPngPixels(const std::string& path, std::string* problem = nullptr);

struct PaletteImage {
    int width = 0;                  // pixels a row
    int height = 0;                 // rows
    std::vector<uint32_t> palette;  // 0xRRGGBB per palette entry
    std::vector<uint8_t> index;     // palette index per pixel, row by row
};

// Reads an 8-bit palette PNG (colour type 3, bit depth 8). Returns nothing when
// the file is missing, not a PNG, damaged, too large, or of another colour type
// or depth.
std::optional<PaletteImage> readPalettePng(const std::string& path);

#pragma once
// The background picture file: seven signed 16-bit little-endian header words,
// then four raster blocks (platform/rasterblock.h), one a strip. Strip k covers
// the columns leftColumn … rightColumn and the rows below the previous strip's
// last row down to its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr size_t PictureHeaderBytes = 14;
inline constexpr int PictureStripCount = 4;

struct PictureHeader {
    int16_t rowAbove = 0;  // the row above strip 1: the header's point is (leftColumn, rowAbove)
    int16_t lastRow[PictureStripCount] = {};  // the last row of strips 1 … 4
    int16_t leftColumn = 0;                   // the first column of every strip
    int16_t rightColumn = 0;                  // the last column of every strip

    // The row above strip k (1 … 4): rowAbove for strip 1, else the last row of strip k - 1.
    int16_t rowAboveStrip(int k) const { return k == 1 ? rowAbove : lastRow[k - 2]; }
};

PictureHeader decodePictureHeader(const uint8_t* bytes);  // PictureHeaderBytes bytes
void appendPictureHeader(const PictureHeader& header, std::vector<uint8_t>& bytes);

// Where a strip goes on the page, and the bytes its block takes in the file.
struct PictureStrip {
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // 0 when the rectangle is too big for one block: the file then holds no
    // bytes for it, and nothing is drawn.
    unsigned blockBytes = 0;
};

// The four strips placed so that the header's point falls on (x, y). The sums
// are 16-bit, as the file's words are 16-bit coordinates.
std::array<PictureStrip, PictureStripCount> placePictureStrips(const PictureHeader& header,
                                                               int16_t x, int16_t y);

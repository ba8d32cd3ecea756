#pragma once
// The size rule of a raster block, the form in which GetImage copies a rectangle
// and the picture file stores its strips: two words of width - 1 and height - 1,
// four bit planes a row of (width - 1) / 8 + 1 bytes each, and two unused bytes
// at the end. A block is addressed by a 16-bit size, so a larger one is none.

#include <cstddef>
#include <cstdint>

inline constexpr uint64_t MaxRasterBlockBytes = 65535;

// The bytes of a block of width x height pixels (both at least 1).
constexpr uint64_t rasterBlockBytes(uint64_t width, uint64_t height) {
    return 4 * ((width - 1) / 8 + 1) * height + 6;
}

// The bytes of a block of the rectangle (corners in either order), or 0 when
// that is above 65535: such a rectangle has no block.
constexpr unsigned rasterBlockSize(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    const uint64_t width = uint64_t(x2 > x1 ? x2 - x1 : x1 - x2) + 1;
    const uint64_t height = uint64_t(y2 > y1 ? y2 - y1 : y1 - y2) + 1;
    const uint64_t bytes = rasterBlockBytes(width, height);
    return bytes > MaxRasterBlockBytes ? 0 : static_cast<unsigned>(bytes);
}

// The bytes a block needs by its own first two words, up to 4 x 8192 x 65536 + 6:
// what drawing it reads. For checking a block read from a file against the bytes
// that were read.
constexpr uint64_t rasterBlockClaim(const uint8_t* block) {
    return rasterBlockBytes(uint64_t(block[0] | block[1] << 8) + 1,
                            uint64_t(block[2] | block[3] << 8) + 1);
}

// True when a block of size bytes holds all that its own words claim.
constexpr bool rasterBlockFits(const uint8_t* block, size_t size) {
    return size >= 4 && rasterBlockClaim(block) <= size;
}

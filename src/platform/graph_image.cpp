// Raster blocks: a rectangle of the active page as four bit planes a row (plane
// 3 first, most significant bit leftmost), behind two words of width - 1 and
// height - 1, with two unused bytes at the end. The picture file stores its
// strips in this form, so it is kept byte for byte.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/graph.h"
#include "platform/graph_state.h"
#include "platform/rasterblock.h"

namespace {

// The bytes of one plane slice of a row of width pixels.
int64_t sliceBytes(int64_t width) { return (width - 1) / 8 + 1; }

uint16_t readWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void writeWord(uint8_t* p, int64_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8 & 0xFF);
}

// For each byte of a plane, its eight bits as eight bytes of 0 or 1, leftmost
// pixel first in memory, so that the four planes of 8 pixels combine into 8
// colour numbers with a few shifts and ors of one 64-bit word.
const std::array<uint64_t, 256> SpreadBits = [] {
    std::array<uint64_t, 256> table{};
    for (int value = 0; value < 256; ++value) {
        uint8_t bytes[8];
        for (int bit = 0; bit < 8; ++bit) bytes[bit] = (value >> (7 - bit)) & 1;
        std::memcpy(&table[value], bytes, 8);
    }
    return table;
}();

uint64_t colourGroup(const uint8_t* row, int64_t slice, int64_t k) {
    return SpreadBits[row[k]] << 3 | SpreadBits[row[slice + k]] << 2 |
           SpreadBits[row[2 * slice + k]] << 1 | SpreadBits[row[3 * slice + k]];
}

uint8_t combine(uint8_t screen, uint8_t block, int mode) {
    switch (mode) {
        case XORPut:
            return screen ^ block;
        case OrPut:
            return screen | block;
        default:
            return block;
    }
}

// Puts n (1 … 8) colour numbers of a group into the row at dest.
void putGroup(uint8_t* dest, uint64_t colours, int64_t n, int mode) {
    if (n == 8) {
        uint64_t screen = 0;
        std::memcpy(&screen, dest, 8);
        screen = mode == XORPut ? screen ^ colours : mode == OrPut ? screen | colours : colours;
        std::memcpy(dest, &screen, 8);
        return;
    }
    uint8_t bytes[8];
    std::memcpy(bytes, &colours, 8);
    for (int64_t i = 0; i < n; ++i) dest[i] = combine(dest[i], bytes[i], mode);
}

// Eight colour numbers as a 64-bit word, the first in the lowest byte.
uint64_t loadGroup(const uint8_t* pixels) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t{pixels[i]} << (8 * i);
    return v;
}

// One plane's bits of a group: bit `plane` of each byte gathered into one byte,
// the first pixel in the most significant bit. The multiplication moves byte
// i's bit to bit 63 - i without any two partial products meeting.
uint8_t planeByte(uint64_t group, int plane) {
    const uint64_t bits = (group >> plane) & 0x0101010101010101u;
    return static_cast<uint8_t>((bits * 0x8040201008040201u) >> 56);
}

// The planes of one row of width pixels read from the active page at (left, y);
// pixels off the screen read as 0. Groups of 8 pixels wholly on the screen
// are packed a word at a time, the others pixel by pixel.
void getRow(uint8_t* out, int64_t left, int64_t y, int64_t width) {
    const int64_t slice = sliceBytes(width);
    std::memset(out, 0, static_cast<size_t>(4 * slice));
    if (y < 0 || y >= ScreenHeight) return;
    const uint8_t* pixels = graph.pages[graph.activePage][y];
    for (int64_t k = 0; k < slice; ++k) {
        const int64_t x0 = left + 8 * k;
        if (x0 >= 0 && x0 + 7 < ScreenWidth && 8 * k + 7 < width) {
            const uint64_t group = loadGroup(pixels + x0);
            for (int plane = 0; plane < 4; ++plane)
                out[plane * slice + k] = planeByte(group, 3 - plane);
            continue;
        }
        for (int64_t i = 8 * k; i < std::min(8 * k + 8, width); ++i) {
            const int64_t x = left + i;
            if (x < 0 || x >= ScreenWidth) continue;
            const uint8_t mask = static_cast<uint8_t>(0x80 >> (i & 7));
            for (int plane = 0; plane < 4; ++plane) {
                if (pixels[x] & (8 >> plane)) out[plane * slice + k] |= mask;
            }
        }
    }
}

}  // namespace

unsigned ImageSize(int x1, int y1, int x2, int y2) { return rasterBlockSize(x1, y1, x2, y2); }

// Corners in either order, relative to the viewport's origin. A rectangle too
// big for a block (ImageSize 0) is refused with grError and nothing is written.
void GetImage(int x1, int y1, int x2, int y2, void* block) {
    if (ImageSize(x1, y1, x2, y2) == 0) {
        graph.result = grError;
        return;
    }
    const int64_t left = graph.viewLeft + int64_t{std::min(x1, x2)};
    const int64_t top = graph.viewTop + int64_t{std::min(y1, y2)};
    const int64_t width = std::llabs(int64_t{x2} - x1) + 1;
    const int64_t height = std::llabs(int64_t{y2} - y1) + 1;
    auto* out = static_cast<uint8_t*>(block);
    writeWord(out, width - 1);
    writeWord(out + 2, height - 1);
    uint8_t* row = out + 4;
    const int64_t rowBytes = 4 * sliceBytes(width);
    for (int64_t r = 0; r < height; ++r, row += rowBytes) getRow(row, left, top + r, width);
    row[0] = row[1] = 0;
}

void PutImage(int x, int y, const void* block, int mode) {
    if (mode != CopyPut && mode != XORPut && mode != OrPut) return;
    const auto* in = static_cast<const uint8_t*>(block);
    const int64_t width = int64_t{readWord(in)} + 1;
    const int64_t height = int64_t{readWord(in + 2)} + 1;
    const int64_t left = graph.viewLeft + int64_t{x};
    const int64_t top = graph.viewTop + int64_t{y};
    if (left < 0 || top < 0 || left + width - 1 > ScreenWidth - 1) return;
    const int64_t slice = sliceBytes(width);
    const int64_t rows = std::min(height, ScreenHeight - top);
    const uint8_t* row = in + 4;
    for (int64_t r = 0; r < rows; ++r, row += 4 * slice) {
        uint8_t* dest = &graph.pages[graph.activePage][top + r][left];
        for (int64_t k = 0; k < slice; ++k) {
            putGroup(dest + 8 * k, colourGroup(row, slice, k), std::min<int64_t>(8, width - 8 * k),
                     mode);
        }
    }
    if (rows > 0) ++graph.generation[graph.activePage];
}

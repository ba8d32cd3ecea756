/*
 * Converts the header of a background picture between its file bytes and a PictureHeader, and
 * works out from a header and a target point where the strips go on the page. Decoding and
 * appending keep the same word order, so a change to one needs the same change in the other. The
 * raster blocks are only measured here, not read or drawn.
 */
#include "data/picturefile.h"

#include "platform/rasterblock.h"

namespace {

int16_t wordAt(const uint8_t* bytes) { return static_cast<int16_t>(bytes[0] | bytes[1] << 8); }

void appendWord(std::vector<uint8_t>& bytes, int16_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8));
}

// Adds in int, then cuts to 16 bits, so a sum past the range wraps round: 32767 + 1 gives -32768.
int16_t add16(int a, int b) { return static_cast<int16_t>(a + b); }

}  // namespace

PictureHeader decodePictureHeader(const uint8_t* bytes) {
    PictureHeader header;
    header.rowAbove = wordAt(bytes);
    for (int k = 0; k < PictureStripCount; ++k) header.lastRow[k] = wordAt(bytes + 2 + 2 * k);
    header.leftColumn = wordAt(bytes + 10);
    header.rightColumn = wordAt(bytes + 12);
    return header;
}

void appendPictureHeader(const PictureHeader& header, std::vector<uint8_t>& bytes) {
    appendWord(bytes, header.rowAbove);
    for (int16_t row : header.lastRow) appendWord(bytes, row);
    appendWord(bytes, header.leftColumn);
    appendWord(bytes, header.rightColumn);
}

std::array<PictureStrip, PictureStripCount> placePictureStrips(const PictureHeader& header,
                                                               int16_t x, int16_t y) {
    const int16_t dx = add16(x, -header.leftColumn);
    const int16_t dy = add16(y, -header.rowAbove);
    std::array<PictureStrip, PictureStripCount> strips;
    for (int k = 1; k <= PictureStripCount; ++k) {
        PictureStrip& strip = strips[k - 1];
        strip.x1 = add16(header.leftColumn, dx);
        // With rowAbove 10, lastRow[0] 50 and y 100, dy is 90 and strip 1 covers rows 101 … 140:
        // row y itself stays above the picture.
        strip.y1 = add16(add16(header.rowAboveStrip(k), 1), dy);
        strip.x2 = add16(header.rightColumn, dx);
        strip.y2 = add16(header.lastRow[k - 1], dy);
        strip.blockBytes = rasterBlockSize(strip.x1, strip.y1, strip.x2, strip.y2);
    }
    return strips;
}

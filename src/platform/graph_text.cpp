// Text: the 8 x 8 default font and the stroked Triplex font, both drawn in the
// current colour over what is there, clipped pixel by pixel.

#include <array>
#include <cstring>
#include <string_view>

#include "platform/graph.h"
#include "platform/graph_fonts.h"
#include "platform/graph_state.h"
#include "platform/host.h"

namespace {

// Triplex scaling. Size n scales Hershey units by 7n / 32 across and 3n / 16
// down: the screen's pixels are about 1.37 times as tall as wide, so a vertical
// scale below the horizontal one keeps the letters' shapes on the 4:3 display (a
// bit taller than true, so that size 4 stays large: capitals 16 pixels tall).
// Across, the mode titles at size 4 end before the date strip at x = 400
// ("Biorhytmh" is 190 units) and " Dayvane 3.0" (224 units) fits the Info box.
// The cell's top is the top of the tallest glyphs (brackets, at -16), capitals
// start 4 units below it.
constexpr int TriplexCellTop = -16;
struct Scale {
    int numerator;  // per unit of size
    int denominator;
};
constexpr Scale TriplexAcross{7, 32};
constexpr Scale TriplexDown{3, 16};

// v * size * scale rounded to the nearest integer, halves upwards.
int64_t scaled(int64_t v, int size, Scale scale) {
    const int64_t d = 2 * int64_t{scale.denominator};
    const int64_t n = 2 * v * size * scale.numerator + scale.denominator;
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

// Each 8-pixel font row as 8 bytes in screen order, 0xFF where the row has ink.
constexpr std::array<std::array<uint8_t, 8>, 256> RowMasks = [] {
    std::array<std::array<uint8_t, 8>, 256> masks{};
    for (int bits = 0; bits < 256; ++bits) {
        for (int col = 0; col < 8; ++col) {
            masks[bits][col] = (bits & (0x80 >> col)) ? 0xFF : 0x00;
        }
    }
    return masks;
}();

// The common case, a glyph of size 1 wholly inside the clip: each row blended
// into the page eight pixels at once.
void drawDefaultGlyphInside(int64_t x, int64_t y, uint8_t code) {
    const uint64_t ink = uint64_t{static_cast<uint8_t>(graph.color)} * 0x0101010101010101u;
    uint8_t(&page)[ScreenHeight][ScreenWidth] = graph.pages[graph.activePage];
    uint8_t inked = 0;
    for (int row = 0; row < 8; ++row) {
        const uint8_t bits = Font8x8[code][row];
        uint64_t mask = 0, pixels = 0;
        std::memcpy(&mask, RowMasks[bits].data(), sizeof mask);
        std::memcpy(&pixels, &page[y + row][x], sizeof pixels);
        pixels = (pixels & ~mask) | (ink & mask);
        std::memcpy(&page[y + row][x], &pixels, sizeof pixels);
        inked |= bits;
    }
    if (inked != 0) ++graph.generation[graph.activePage];
}

void drawDefaultGlyph(const ClipRect& clip, int64_t x, int64_t y, uint8_t code, int size) {
    const int64_t cell = 8 * int64_t{size};
    if (x > clip.right || y > clip.bottom || x + cell <= clip.left || y + cell <= clip.top) return;
    if (size == 1 && x >= clip.left && y >= clip.top && x + 7 <= clip.right &&
        y + 7 <= clip.bottom) {
        drawDefaultGlyphInside(x, y, code);
        return;
    }
    for (int row = 0; row < 8; ++row) {
        const uint8_t bits = Font8x8[code][row];
        for (int col = 0; col < 8; ++col) {
            if (!(bits & (0x80 >> col))) continue;
            if (size == 1) {
                plotPixel(clip, x + col, y + row, graph.color);
            } else {
                fillRect(clip, x + col * size, y + row * size, x + (col + 1) * size - 1,
                         y + (row + 1) * size - 1, graph.color);
            }
        }
    }
}

void drawDefaultText(int64_t x, int64_t y, std::string_view text, int size) {
    const ClipRect clip = drawingClip();
    for (unsigned char c : text) {
        drawDefaultGlyph(clip, x, y, c, size);
        x += 8 * int64_t{size};
    }
}

// A stroke from size 5 on: Triplex draws each stem as three strokes a unit
// apart, which at more than a pixel a unit would show the background between
// them, so larger sizes draw every stroke with a pen of 2 pixels across (and
// from size 6 on, 2 down).
void drawStroke(const ClipRect& clip, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int size) {
    const int penWidth = (size + 3) / 4, penHeight = (size + 4) / 5;
    for (int dy = 0; dy < penHeight; ++dy) {
        for (int dx = 0; dx < penWidth; ++dx) {
            drawLinePixels(clip, x1 + dx, y1 + dy, x2 + dx, y2 + dy, SolidPattern, graph.color);
        }
    }
}

// Draws one Triplex glyph with its cell's left edge `pen` Hershey units right
// of x; returns its advance in Hershey units.
int drawTriplexGlyph(const ClipRect& clip, int64_t x, int64_t y, int64_t pen, unsigned char c,
                     int size) {
    const int index = c - TriplexFirstChar;
    const bool inFont = index >= 0 && index < TriplexGlyphCount;
    const StrokeGlyph& glyph = TriplexGlyphs[inFont ? index : 0];  // others show as a space
    bool penDown = false;
    int64_t lastX = 0, lastY = 0;
    for (int k = 0; k < glyph.count; ++k) {
        const StrokePoint& p = TriplexPoints[glyph.start + k];
        if (p.x == PenUp) {
            penDown = false;
            continue;
        }
        const int64_t px = x + scaled(pen + p.x - glyph.left, size, TriplexAcross);
        const int64_t py = y + scaled(p.y - TriplexCellTop, size, TriplexDown);
        if (penDown) drawStroke(clip, lastX, lastY, px, py, size);
        lastX = px;
        lastY = py;
        penDown = true;
    }
    return glyph.right - glyph.left;
}

void drawTriplexText(int64_t x, int64_t y, std::string_view text, int size) {
    const ClipRect clip = drawingClip();
    int64_t pen = 0;  // Hershey units from x, so rounding never adds up along the text
    for (unsigned char c : text) pen += drawTriplexGlyph(clip, x, y, pen, c, size);
}

}  // namespace

void OutTextXY(int x, int y, std::string_view text) {
    const int64_t sx = graph.viewLeft + int64_t{x};
    const int64_t sy = graph.viewTop + int64_t{y};
    host().onText(graph.activePage, saturate(sx), saturate(sy), graph.color, graph.textFont,
                  graph.textSize, text);
    if (graph.textFont == TriplexFont) {
        drawTriplexText(sx, sy, text, graph.textSize);
    } else {
        drawDefaultText(sx, sy, text, graph.textSize);
    }
}

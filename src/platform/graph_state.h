#pragma once
// The graphics surface's own state and the drawing helpers its files share
// (graph.cpp, graph_image.cpp, graph_text.cpp). Nothing outside them uses this.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/graph.h"

inline constexpr int ThickWidth = 3;
inline constexpr int UserBitLn = 4;
inline constexpr uint16_t SolidPattern = 0xFFFF;
// Dotted lines: two pixels on, two off, from each line's first pixel.
inline constexpr uint16_t DottedPattern = 0xCCCC;

struct GraphState {
    uint8_t pages[PageCount][ScreenHeight][ScreenWidth];  // colour numbers 0 … 15
    uint64_t generation[PageCount];  // grows with every change of that page's pixels
    bool graphicsMode;               // between a successful InitGraph and CloseGraph
    int activePage;                  // 0 or 1: the page drawn on
    int visualPage;                  // 0 or 1: the page shown
    int result;                      // the last failure's GraphError, grOk when none since read
    int color;                       // 0 … 15: lines, outlines and text
    int fillPattern;                 // EmptyFill (colour 0) or a pattern drawn solid
    int fillColor;                   // 0 … 15
    int lineStyle;                   // SolidLn, DottedLn or UserBitLn
    uint16_t linePattern;            // the style's 16 pixels, most significant bit first
    int lineThickness;               // NormWidth or ThickWidth
    int textFont;                    // DefaultFont or TriplexFont
    int textDirection;               // HorizDir; vertical text is drawn horizontally too
    int textSize;                    // 1 … 10
    int currentX, currentY;          // the current point, relative to the viewport's origin
    int viewLeft, viewTop;           // the viewport's origin on the screen
    int viewRight, viewBottom;       // its lower right corner, 639 / 349 at most
    bool clip;                       // clip to the viewport (otherwise only to the screen)
};

extern GraphState graph;

// The int nearest to v: screen points of far-off coordinates, the current point
// after a relative move far off.
inline int saturate(int64_t v) {
    return static_cast<int>(
        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A rectangle of screen pixels, both corners included.
struct ClipRect {
    int64_t left, top, right, bottom;
};

// Where drawing may set pixels: the viewport when clipping is on, else the screen.
ClipRect drawingClip();

// Sets one pixel of the active page to colour if it lies inside clip.
inline void plotPixel(const ClipRect& clip, int64_t x, int64_t y, int colour) {
    if (x < clip.left || x > clip.right || y < clip.top || y > clip.bottom) return;
    graph.pages[graph.activePage][y][x] = static_cast<uint8_t>(colour);
    ++graph.generation[graph.activePage];
}

// Fills the rectangle (screen coordinates, corners in order) cut to clip.
void fillRect(const ClipRect& clip, int64_t left, int64_t top, int64_t right, int64_t bottom,
              int colour);

// A line of width 1 between two screen points, both ends included, in the
// 16-pixel pattern that starts anew at (x1, y1).
void drawLinePixels(const ClipRect& clip, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                    uint16_t pattern, int colour);

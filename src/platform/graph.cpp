// The graphics surface: graphics mode, pages, drawing state, lines, bars and the
// viewport. Raster blocks are in graph_image.cpp, text in graph_text.cpp.

#include "platform/graph.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/graph_state.h"
#include "platform/host.h"

GraphState graph = {
    .pages = {},
    .generation = {},
    .graphicsMode = false,
    .activePage = 0,
    .visualPage = 0,
    .result = grOk,
    .color = 15,
    .fillPattern = SolidFill,
    .fillColor = 15,
    .lineStyle = SolidLn,
    .linePattern = SolidPattern,
    .lineThickness = NormWidth,
    .textFont = DefaultFont,
    .textDirection = HorizDir,
    .textSize = 1,
    .currentX = 0,
    .currentY = 0,
    .viewLeft = 0,
    .viewTop = 0,
    .viewRight = ScreenWidth - 1,
    .viewBottom = ScreenHeight - 1,
    .clip = true,
};

namespace {

void fail(int code) { graph.result = code; }

// The usual defaults: white lines and solid white fill, solid thin lines, the
// 8 x 8 font, the whole screen as the viewport, the current point at (0, 0).
void resetDrawingState() {
    graph.color = 15;
    graph.fillPattern = SolidFill;
    graph.fillColor = 15;
    graph.lineStyle = SolidLn;
    graph.linePattern = SolidPattern;
    graph.lineThickness = NormWidth;
    graph.textFont = DefaultFont;
    graph.textDirection = HorizDir;
    graph.textSize = 1;
    graph.viewLeft = 0;
    graph.viewTop = 0;
    graph.viewRight = ScreenWidth - 1;
    graph.viewBottom = ScreenHeight - 1;
    graph.clip = true;
    graph.currentX = 0;
    graph.currentY = 0;
}

void clearPages() {
    std::memset(graph.pages, 0, sizeof graph.pages);
    for (uint64_t& g : graph.generation) ++g;
}

// The highest mode of each adapter's driver; 1 for EGA and VGA, the 640 x 350
// mode with two pages that the organiser runs in.
int usualMode(int driver) {
    switch (driver) {
        case CGA:
            return 4;
        case MCGA:
            return 5;
        case EGA:
            return EGAHi;
        case EGA64:
            return 1;
        case EGAMono:
            return 3;
        case VGA:
            return VGAMed;
        default:
            return 0;
    }
}

// A viewport-relative point on the screen.
int64_t screenX(int64_t x) { return graph.viewLeft + x; }
int64_t screenY(int64_t y) { return graph.viewTop + y; }

// A line in the current colour, style and thickness; thick lines are three
// lines side by side across their main direction.
void drawStyledLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    const ClipRect clip = drawingClip();
    const uint16_t pattern = graph.linePattern;
    drawLinePixels(clip, x1, y1, x2, y2, pattern, graph.color);
    if (graph.lineThickness != ThickWidth) return;
    const bool steep = (y2 > y1 ? y2 - y1 : y1 - y2) > (x2 > x1 ? x2 - x1 : x1 - x2);
    for (int side : {-1, 1}) {
        const int64_t dx = steep ? side : 0;
        const int64_t dy = steep ? 0 : side;
        drawLinePixels(clip, x1 + dx, y1 + dy, x2 + dx, y2 + dy, pattern, graph.color);
    }
}

void drawViewportLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    drawStyledLine(screenX(x1), screenY(y1), screenX(x2), screenY(y2));
}

void outline(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    drawViewportLine(left, top, right, top);
    drawViewportLine(right, top, right, bottom);
    drawViewportLine(right, bottom, left, bottom);
    drawViewportLine(left, bottom, left, top);
}

}  // namespace

ClipRect drawingClip() {
    if (graph.clip) return {graph.viewLeft, graph.viewTop, graph.viewRight, graph.viewBottom};
    return {0, 0, ScreenWidth - 1, ScreenHeight - 1};
}

void fillRect(const ClipRect& clip, int64_t left, int64_t top, int64_t right, int64_t bottom,
              int colour) {
    left = std::max(left, clip.left);
    top = std::max(top, clip.top);
    right = std::min(right, clip.right);
    bottom = std::min(bottom, clip.bottom);
    if (left > right || top > bottom) return;
    for (int64_t y = top; y <= bottom; ++y) {
        std::memset(&graph.pages[graph.activePage][y][left], colour,
                    static_cast<size_t>(right - left + 1));
    }
    ++graph.generation[graph.activePage];
}

// Bresenham's line, computed so that the part outside the clip rectangle costs
// nothing: the pixel at step i along the main axis lies at minor offset
// round(i * minor / major), halves rounded away from the start; only the steps
// whose main coordinate falls inside clip are visited.
namespace {

// A solid line along a row or a column, its main coordinate already cut to
// the clip: the boxes and frames most screens are made of.
void drawSolidAxisLine(const ClipRect& clip, bool alongRow, int64_t from, int64_t to,
                       int64_t across, int colour) {
    const int64_t first = std::min(from, to), last = std::max(from, to);
    uint8_t(&page)[ScreenHeight][ScreenWidth] = graph.pages[graph.activePage];
    if (alongRow) {
        if (across < clip.top || across > clip.bottom) return;
        std::memset(&page[across][first], colour, static_cast<size_t>(last - first + 1));
    } else {
        if (across < clip.left || across > clip.right) return;
        for (int64_t y = first; y <= last; ++y) page[y][across] = static_cast<uint8_t>(colour);
    }
    ++graph.generation[graph.activePage];
}

}  // namespace

void drawLinePixels(const ClipRect& clip, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                    uint16_t pattern, int colour) {
    const int64_t adx = x2 > x1 ? x2 - x1 : x1 - x2;
    const int64_t ady = y2 > y1 ? y2 - y1 : y1 - y2;
    const bool xMajor = adx >= ady;
    const int64_t major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
    const int64_t majorStart = xMajor ? x1 : y1, minorStart = xMajor ? y1 : x1;
    const int64_t majorStep = (xMajor ? x2 >= x1 : y2 >= y1) ? 1 : -1;
    const int64_t minorStep = (xMajor ? y2 >= y1 : x2 >= x1) ? 1 : -1;
    const int64_t lo = xMajor ? clip.left : clip.top, hi = xMajor ? clip.right : clip.bottom;

    // The steps i in 0 … major whose main coordinate lies in lo … hi.
    int64_t first = majorStep > 0 ? lo - majorStart : majorStart - hi;
    int64_t last = majorStep > 0 ? hi - majorStart : majorStart - lo;
    first = std::max<int64_t>(first, 0);
    last = std::min(last, major);
    if (first > last) return;
    if (minor == 0 && pattern == SolidPattern) {
        drawSolidAxisLine(clip, xMajor, majorStart + majorStep * first,
                          majorStart + majorStep * last, minorStart, colour);
        return;
    }

    // offset = (2 i minor + major) div (2 major), kept as quotient and remainder.
    const int64_t denominator = 2 * std::max<int64_t>(major, 1);
    __extension__ using Wide = __int128;
    const Wide start = Wide(2) * first * minor + major;
    int64_t offset = static_cast<int64_t>(start / denominator);
    int64_t rest = static_cast<int64_t>(start % denominator);
    for (int64_t i = first; i <= last; ++i) {
        if (pattern & (0x8000u >> (i & 15))) {
            const int64_t a = majorStart + majorStep * i;
            const int64_t b = minorStart + minorStep * offset;
            if (xMajor) {
                plotPixel(clip, a, b, colour);
            } else {
                plotPixel(clip, b, a, colour);
            }
        }
        rest += 2 * minor;
        if (rest >= denominator) {
            rest -= denominator;
            ++offset;
        }
    }
}

int RegisterGraphDriver(LinkedDriver) {
    if (host().registrationFails(Registration::Driver)) {
        fail(grInvalidDriver);
        return grInvalidDriver;
    }
    return EGA;  // the one linked driver serves EGA and VGA
}

int RegisterGraphFont(LinkedFont) {
    if (host().registrationFails(Registration::Font)) {
        fail(grInvalidFont);
        return grInvalidFont;
    }
    return TriplexFont;
}

void DetectGraph(int& driver, int& mode) {
    driver = host().detectAdapter();
    if (driver < 0) {
        driver = grNotDetected;
        mode = 0;
        fail(grNotDetected);
        return;
    }
    mode = usualMode(driver);
}

void InitGraph(int& driver, int& mode, std::string_view) {
    if (driver == DetectDriver) DetectGraph(driver, mode);
    int error = grOk;
    if (driver == grNotDetected) {
        error = grNotDetected;
    } else if (driver != EGA && driver != VGA) {
        error = grInvalidDriver;
    } else if (mode != 1) {
        error = grInvalidMode;
    }
    if (error != grOk) {
        driver = error;
        fail(error);
        return;
    }
    clearPages();
    graph.activePage = 0;
    graph.visualPage = 0;
    resetDrawingState();
    graph.graphicsMode = true;
    graph.result = grOk;
}

int GraphResult() {
    const int code = graph.result;
    graph.result = grOk;
    return code;
}

std::string_view GraphErrorMsg(int code) {
    switch (code) {
        case grOk:
            return "No error";
        case grNoInitGraph:
            return "Graphics mode not started";
        case grNotDetected:
            return "Graphics hardware not detected";
        case grFileNotFound:
            return "Device driver file not found";
        case grInvalidDriver:
            return "Invalid device driver";
        case grNoLoadMem:
            return "Not enough memory to load the driver";
        case grNoScanMem:
            return "Out of memory in scan fill";
        case grNoFloodMem:
            return "Out of memory in flood fill";
        case grFontNotFound:
            return "Font file not found";
        case grNoFontMem:
            return "Not enough memory to load the font";
        case grInvalidMode:
            return "Invalid graphics mode for the driver";
        case grError:
            return "Graphics error";
        case grIOerror:
            return "Graphics input/output error";
        case grInvalidFont:
            return "Invalid font file";
        case grInvalidFontNum:
            return "Invalid font number";
        default:
            break;
    }
    static char unknown[32];  // valid until the next unknown code is asked for
    std::snprintf(unknown, sizeof unknown, "Graphics error (%d)", code);
    return unknown;
}

void CloseGraph() { graph.graphicsMode = false; }

void SetActivePage(int page) {
    if (page < 0 || page >= PageCount) return;
    graph.activePage = page;
    host().onActivePage(page);
}

void SetVisualPage(int page) {
    if (page < 0 || page >= PageCount) return;
    graph.visualPage = page;
    host().onVisualPage(page);
}

int GetActivePage() { return graph.activePage; }
int GetVisualPage() { return graph.visualPage; }

// Colour numbers beyond 15 keep their low four bits, the planes there are.
void SetColor(int color) { graph.color = color & 15; }
int GetColor() { return graph.color; }

void SetFillStyle(int pattern, int color) {
    if (pattern < EmptyFill || pattern > 12) {  // the library's 12 patterns and the user's
        fail(grError);
        return;
    }
    graph.fillPattern = pattern;
    graph.fillColor = color & 15;
}

void GetFillSettings(FillSettingsType& settings) {
    settings.pattern = graph.fillPattern;
    settings.color = graph.fillColor;
}

void SetLineStyle(int style, unsigned pattern, int thickness) {
    if ((style != SolidLn && style != DottedLn && style != UserBitLn) ||
        (thickness != NormWidth && thickness != ThickWidth)) {
        fail(grError);
        return;
    }
    graph.lineStyle = style;
    graph.linePattern = style == SolidLn    ? SolidPattern
                        : style == DottedLn ? DottedPattern
                                            : static_cast<uint16_t>(pattern);
    graph.lineThickness = thickness;
}

void SetTextStyle(int font, int direction, int size) {
    if (font != DefaultFont && font != TriplexFont) {
        fail(grInvalidFontNum);
        return;
    }
    graph.textFont = font;
    graph.textDirection = direction;
    graph.textSize = std::clamp(size, 1, 10);
}

void MoveTo(int x, int y) {
    graph.currentX = x;
    graph.currentY = y;
}

void LineTo(int x, int y) {
    drawViewportLine(graph.currentX, graph.currentY, x, y);
    MoveTo(x, y);
}

void LineRel(int dx, int dy) {
    const int64_t x = int64_t{graph.currentX} + dx;
    const int64_t y = int64_t{graph.currentY} + dy;
    drawViewportLine(graph.currentX, graph.currentY, x, y);
    MoveTo(saturate(x), saturate(y));
}

void Line(int x1, int y1, int x2, int y2) {
    drawViewportLine(x1, y1, x2, y2);
    MoveTo(x2, y2);
}

int GetX() { return graph.currentX; }
int GetY() { return graph.currentY; }

void Rectangle(int x1, int y1, int x2, int y2) { outline(x1, y1, x2, y2); }

void Bar(int x1, int y1, int x2, int y2) {
    const int colour = graph.fillPattern == EmptyFill ? 0 : graph.fillColor;
    fillRect(drawingClip(), screenX(std::min(x1, x2)), screenY(std::min(y1, y2)),
             screenX(std::max(x1, x2)), screenY(std::max(y1, y2)), colour);
}

// The bar, its outline, and for a depth the right side going back at the usual
// slant (up by three quarters of the depth), with top also the top side.
void Bar3D(int x1, int y1, int x2, int y2, int depth, bool top) {
    const int64_t left = std::min(x1, x2), right = std::max(x1, x2);
    const int64_t upper = std::min(y1, y2), lower = std::max(y1, y2);
    Bar(x1, y1, x2, y2);
    outline(left, upper, right, lower);
    if (depth <= 0) return;
    const int64_t back = depth * int64_t{3} / 4;
    drawViewportLine(right, lower, right + depth, lower - back);
    drawViewportLine(right + depth, lower - back, right + depth, upper - back);
    if (!top) return;
    drawViewportLine(right + depth, upper - back, left + depth, upper - back);
    drawViewportLine(left + depth, upper - back, left, upper);
    drawViewportLine(right, upper, right + depth, upper - back);
}

// A viewport must lie on the screen with its corners in order; another is
// refused with grError and the viewport stays as it was.
void SetViewPort(int x1, int y1, int x2, int y2, bool clip) {
    if (x1 < 0 || y1 < 0 || x2 >= ScreenWidth || y2 >= ScreenHeight || x1 > x2 || y1 > y2) {
        fail(grError);
        return;
    }
    graph.viewLeft = x1;
    graph.viewTop = y1;
    graph.viewRight = x2;
    graph.viewBottom = y2;
    graph.clip = clip;
    MoveTo(0, 0);
}

int GetMaxX() { return ScreenWidth - 1; }
int GetMaxY() { return ScreenHeight - 1; }

const uint8_t* pagePixels(int page) { return &graph.pages[page == 1 ? 1 : 0][0][0]; }

uint8_t pagePixel(int page, int x, int y) {
    if (page < 0 || page >= PageCount || x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) {
        return 0;
    }
    return graph.pages[page][y][x];
}

uint64_t pageGeneration(int page) { return graph.generation[page == 1 ? 1 : 0]; }

#pragma once
// The graphics surface: two pages of 640 x 350 colour numbers (0 … 15) and the
// drawing operations of the graphics library the organiser was written for,
// under their established names. Everything is clipped pixel by pixel to the
// viewport, so coordinates off the screen are ordinary.

#include <array>
#include <cstdint>
#include <string_view>

inline constexpr int ScreenWidth = 640;
inline constexpr int ScreenHeight = 350;
inline constexpr int PageCount = 2;

// The 16 standard colours as 0xRRGGBB, in colour-number order: the palette the
// surface is shown with (snapshots, the window).
inline constexpr std::array<uint32_t, 16> StandardColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The 16 colour numbers by their usual names.
enum Colour : int {
    Black = 0,
    Blue = 1,
    Green = 2,
    Cyan = 3,
    Red = 4,
    Magenta = 5,
    Brown = 6,
    LightGray = 7,
    DarkGray = 8,
    LightBlue = 9,
    LightGreen = 10,
    LightCyan = 11,
    LightRed = 12,
    LightMagenta = 13,
    Yellow = 14,
    White = 15,
};

// Driver numbers as adapter detection reports them.
enum GraphDriver : int {
    DetectDriver = 0,
    CGA = 1,
    MCGA = 2,
    EGA = 3,
    EGA64 = 4,
    EGAMono = 5,
    HercMono = 7,
    VGA = 9,
};
// Mode 1 of the EGA and VGA drivers: 640 x 350, 16 colours, two pages.
inline constexpr int EGAHi = 1;
inline constexpr int VGAMed = 1;

// GraphResult codes.
enum GraphError : int {
    grOk = 0,
    grNoInitGraph = -1,
    grNotDetected = -2,
    grFileNotFound = -3,
    grInvalidDriver = -4,
    grNoLoadMem = -5,
    grNoScanMem = -6,
    grNoFloodMem = -7,
    grFontNotFound = -8,
    grNoFontMem = -9,
    grInvalidMode = -10,
    grError = -11,
    grIOerror = -12,
    grInvalidFont = -13,
    grInvalidFontNum = -14,
};

enum PutMode : int { CopyPut = 0, XORPut = 1, OrPut = 2 };
enum LineStyle : int { SolidLn = 0, DottedLn = 1 };
enum FillPattern : int { EmptyFill = 0, SolidFill = 1 };
enum TextFont : int { DefaultFont = 0, TriplexFont = 1 };
inline constexpr int NormWidth = 1;
inline constexpr int HorizDir = 0;

// What is linked into the program and registered before graphics mode starts.
enum class LinkedDriver { EgaVga };
enum class LinkedFont { Triplex };

struct FillSettingsType {
    int pattern;  // SolidFill or EmptyFill
    int color;    // 0 … 15
};

// Registration: the driver or font number, negative on failure (GraphResult
// then tells why).
int RegisterGraphDriver(LinkedDriver driver);
int RegisterGraphFont(LinkedFont font);

void DetectGraph(int& driver, int& mode);
// Enters graphics mode: both pages blank (colour 0), page 0 active and shown,
// the default drawing state. On failure GraphResult is not grOk.
void InitGraph(int& driver, int& mode, std::string_view driverPath);
// The code of the last failed operation, or grOk; reading it resets it.
int GraphResult();
std::string_view GraphErrorMsg(int code);
// Back to text mode. The pages keep their pixels (the replay host shows them).
void CloseGraph();

void SetActivePage(int page);
void SetVisualPage(int page);
int GetActivePage();
int GetVisualPage();

void SetColor(int color);
int GetColor();
void SetFillStyle(int pattern, int color);
void GetFillSettings(FillSettingsType& settings);
void SetLineStyle(int style, unsigned pattern, int thickness);
void SetTextStyle(int font, int direction, int size);

// Text with its top-left corner at (x, y) in the current colour; the default
// font is 8 x 8 pixels a character (code page 437), the background shows through.
void OutTextXY(int x, int y, std::string_view text);

void MoveTo(int x, int y);
void LineTo(int x, int y);
void LineRel(int dx, int dy);
void Line(int x1, int y1, int x2, int y2);
int GetX();
int GetY();

void Rectangle(int x1, int y1, int x2, int y2);
void Bar(int x1, int y1, int x2, int y2);
void Bar3D(int x1, int y1, int x2, int y2, int depth, bool top);

void SetViewPort(int x1, int y1, int x2, int y2, bool clip);
int GetMaxX();
int GetMaxY();

// Bytes of a raster block of the rectangle: 4 x (|x2 - x1| / 8 + 1) x
// (|y2 - y1| + 1) + 6, or 0 when that is above 65535.
unsigned ImageSize(int x1, int y1, int x2, int y2);
// Copies the rectangle of the active page into block (ImageSize bytes): width - 1,
// height - 1, then per row the planes 3, 2, 1, 0, most significant bit leftmost.
void GetImage(int x1, int y1, int x2, int y2, void* block);
// Draws a raster block with its top left at (x, y) in the given PutMode. Rows
// below the bottom are left out; nothing is drawn when x or y is negative or the
// block would pass the right edge.
void PutImage(int x, int y, const void* block, int mode);

// For hosts and tests: the colour numbers of a page, row by row (640 x 350),
// and a counter that grows with every change of that page's pixels.
const uint8_t* pagePixels(int page);
uint8_t pagePixel(int page, int x, int y);
uint64_t pageGeneration(int page);

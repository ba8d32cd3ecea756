#pragma once
// The organiser's icon: a calendar page, undated: a white sheet with the cyan
// band of the program's menu bar across its top, two binder rings above it at
// the larger sizes, and a grid of days with one day black, as the program
// shows the selected day. Drawn on whole pixels for each size, so that it stays
// sharp at 16 and 24 pixels, and as SVG from the 48-pixel drawing. Used by the
// desktop window (its icon) and by makeicon (the installed and web icons).

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace icon {

// The program's own colours (0xRRGGBB).
constexpr uint32_t Outline = 0x000000;
constexpr uint32_t Sheet = 0xFFFFFF;
constexpr uint32_t Band = 0x55FFFF;
constexpr uint32_t Day = 0x555555;
constexpr uint32_t Selected = 0x000000;
constexpr uint32_t Ring = 0x555555;

struct Box {
    int x, y, width, height;
    uint32_t rgb;
};

// The drawing at size x size pixels: boxes painted in order, each over the last.
inline std::vector<Box> layout(int size) {
    const int line = std::max(1, size / 24);          // outline width
    const int ringRoom = size >= 32 ? size / 12 : 0;  // space above the sheet for the rings
    const int margin = std::max(1, size / 16);
    const int left = margin, top = margin + ringRoom;
    const int width = size - 2 * margin, height = size - margin - top;
    const int band = std::max(3, size / 4);
    std::vector<Box> boxes;
    boxes.push_back({left, top, width, height, Outline});
    boxes.push_back({left + line, top + line, width - 2 * line, height - 2 * line, Sheet});
    boxes.push_back({left + line, top + line, width - 2 * line, band - line, Band});
    boxes.push_back({left + line, top + band, width - 2 * line, line, Outline});
    if (ringRoom > 0) {
        const int ringWidth = std::max(2, size / 12);
        for (int ring : {left + width / 4, left + width - width / 4 - ringWidth}) {
            boxes.push_back({ring, margin, ringWidth, ringRoom + band / 2, Ring});
        }
    }
    // The days: a week a row where it fits, square cells one pixel (or more) apart.
    const int gap = std::max(1, size / 48);
    const int inside = width - 2 * line - 2 * gap;
    const int columns = size >= 32 ? 7 : size >= 22 ? 4 : 3;
    const int cell = std::max(1, (inside - (columns - 1) * gap) / columns);
    const int gridWidth = columns * cell + (columns - 1) * gap;
    const int gridLeft = left + line + gap + (inside - gridWidth) / 2;
    const int gridTop = top + band + line + gap;
    const int room = top + height - line - gap - gridTop;
    const int rows = std::min(5, (room + gap) / (cell + gap));
    const int gridTopCentred = gridTop + (room - (rows * cell + (rows - 1) * gap)) / 2;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const bool selected = row == rows / 2 && column == columns - 2;
            boxes.push_back({gridLeft + column * (cell + gap), gridTopCentred + row * (cell + gap),
                             cell, cell, selected ? Selected : Day});
        }
    }
    return boxes;
}

// The icon as RGBA bytes, row by row; the corners outside the sheet transparent.
inline std::vector<uint8_t> rgba(int size) {
    std::vector<uint8_t> pixels(size_t(size) * size * 4, 0);
    for (const Box& box : layout(size)) {
        for (int y = std::max(box.y, 0); y < std::min(box.y + box.height, size); ++y) {
            for (int x = std::max(box.x, 0); x < std::min(box.x + box.width, size); ++x) {
                uint8_t* p = &pixels[(size_t(y) * size + x) * 4];
                p[0] = uint8_t(box.rgb >> 16);
                p[1] = uint8_t(box.rgb >> 8);
                p[2] = uint8_t(box.rgb);
                p[3] = 255;
            }
        }
    }
    return pixels;
}

// The 48-pixel drawing as SVG, to scale to any size.
inline std::string svg() {
    constexpr int Size = 48;
    auto hex = [](uint32_t rgb) {
        static const char* digits = "0123456789abcdef";
        std::string text = "#";
        for (int shift = 20; shift >= 0; shift -= 4) text += digits[(rgb >> shift) & 15];
        return text;
    };
    std::string out =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" "
        "viewBox=\"0 0 48 48\" shape-rendering=\"crispEdges\">\n"
        "<title>Dayvane</title>\n";
    for (const Box& box : layout(Size)) {
        out += "<rect x=\"" + std::to_string(box.x) + "\" y=\"" + std::to_string(box.y) +
               "\" width=\"" + std::to_string(box.width) + "\" height=\"" +
               std::to_string(box.height) + "\" fill=\"" + hex(box.rgb) + "\"/>\n";
    }
    return out + "</svg>\n";
}

}  // namespace icon

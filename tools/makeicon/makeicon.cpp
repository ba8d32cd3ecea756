// makeicon SCREEN.png X Y WIDTH HEIGHT OUT.png SIZE: the program's icon, cut
// from one of its own screens. The rectangle (X, Y, WIDTH, HEIGHT) of a 640 x 350
// snapshot is scaled to SIZE x SIZE pixels as the monitor showed it, each pixel
// 480/350 times as tall as wide, so a rectangle about 1.37 times as wide as high
// comes out square. Every icon pixel is the average colour of the screen area it
// covers (partly covered pixels count by their share), written as an 8-bit RGB PNG.
// Exit status 0 when written, 1 on any failure (with a message on standard error).

#include <png.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "png/palettepng.h"

namespace {

struct Rect {
    int x, y, width, height;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "makeicon: %s\n", message.c_str());
    return 1;
}

// How much of source cell [cell, cell + 1) lies in [from, to).
double overlap(int cell, double from, double to) {
    return std::max(0.0, std::min(to, cell + 1.0) - std::max(from, double(cell)));
}

// The average colour of the source area [x0, x1) x [y0, y1), in source pixels.
std::array<uint8_t, 3> averageColour(const PaletteImage& screen, double x0, double x1, double y0,
                                     double y1) {
    std::array<double, 3> sum = {0, 0, 0};
    double weightSum = 0;
    for (int y = int(y0); y < int(std::ceil(y1)); ++y) {
        const double wy = overlap(y, y0, y1);
        for (int x = int(x0); x < int(std::ceil(x1)); ++x) {
            const double w = wy * overlap(x, x0, x1);
            const uint32_t rgb = screen.palette[screen.index[size_t(y) * screen.width + x]];
            sum[0] += w * ((rgb >> 16) & 0xFF);
            sum[1] += w * ((rgb >> 8) & 0xFF);
            sum[2] += w * (rgb & 0xFF);
            weightSum += w;
        }
    }
    std::array<uint8_t, 3> colour{};
    for (int c = 0; c < 3; ++c) colour[c] = uint8_t(std::lround(sum[c] / weightSum));
    return colour;
}

std::vector<uint8_t> scaleToIcon(const PaletteImage& screen, const Rect& area, int size) {
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(size) * size * 3);
    const double stepX = double(area.width) / size;
    const double stepY = double(area.height) / size;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            auto colour = averageColour(screen, area.x + x * stepX, area.x + (x + 1) * stepX,
                                        area.y + y * stepY, area.y + (y + 1) * stepY);
            rgb.insert(rgb.end(), colour.begin(), colour.end());
        }
    }
    return rgb;
}

bool writeRgbPng(const std::string& path, const std::vector<uint8_t>& rgb, int size) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(size);
    image.height = png_uint_32(size);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), size * 3, nullptr) != 0;
}

bool parseNumber(const char* text, int& value) {
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || number < 0 || number > 4096) return false;
    value = int(number);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8) return fail("usage: makeicon SCREEN.png X Y WIDTH HEIGHT OUT.png SIZE");
    Rect area{};
    int size = 0;
    if (!parseNumber(argv[2], area.x) || !parseNumber(argv[3], area.y) ||
        !parseNumber(argv[4], area.width) || !parseNumber(argv[5], area.height) ||
        !parseNumber(argv[7], size) || area.width == 0 || area.height == 0 || size == 0) {
        return fail("X, Y, WIDTH, HEIGHT and SIZE are numbers; WIDTH, HEIGHT and SIZE above 0");
    }
    auto screen = readPalettePng(argv[1]);
    if (!screen) return fail(std::string(argv[1]) + ": not an 8-bit palette PNG");
    if (area.x + area.width > screen->width || area.y + area.height > screen->height) {
        return fail("the rectangle passes the edge of " + std::string(argv[1]));
    }
    for (uint8_t index : screen->index) {
        if (index >= screen->palette.size()) return fail("a pixel outside the palette");
    }
    if (!writeRgbPng(argv[6], scaleToIcon(*screen, area, size), size)) {
        return fail(std::string(argv[6]) + ": cannot be written");
    }
    return 0;
}

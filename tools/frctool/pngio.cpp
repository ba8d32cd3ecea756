// PNG reading and writing for frctool, with libpng. libpng reports errors by a
// long jump, so the functions that call it keep only plain locals and release
// everything themselves.

#include <png.h>

#include <cstdio>
#include <cstdlib>

#include "frctool.h"

namespace {

// The 16 standard colours, as the organiser's snapshots use them.
constexpr uint8_t standardColours[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

uint8_t nearestColour(const uint8_t* rgb) {
    int best = 0;
    long bestDistance = -1;
    for (int c = 0; c < 16; ++c) {
        long distance = 0;
        for (int i = 0; i < 3; ++i) {
            const long d = rgb[i] - standardColours[c][i];
            distance += d * d;
        }
        if (bestDistance < 0 || distance < bestDistance) best = c, bestDistance = distance;
    }
    return static_cast<uint8_t>(best);
}

// What the reader hands over once libpng is done: one byte a pixel (palette
// index) or three (RGB).
struct DecodedPng {
    int width = 0;
    int height = 0;
    bool indexed = false;
    uint8_t* bytes = nullptr;  // malloc'd, width x height x (indexed ? 1 : 3)
};

// Returns a message, or nullptr on success.
const char* decodePng(std::FILE* file, DecodedPng& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return "out of memory";
    png_infop info = png_create_info_struct(png);
    png_bytep* volatile rows = nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        std::free(rows);
        std::free(out.bytes);
        out.bytes = nullptr;
        png_destroy_read_struct(&png, &info, nullptr);
        return "not a PNG file that can be read";
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    out.indexed = colourType == PNG_COLOR_TYPE_PALETTE;
    if (out.indexed) {
        png_set_packing(png);  // 1, 2 and 4-bit indexes to one byte each
    } else {
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_strip_alpha(png);
        png_set_gray_to_rgb(png);
    }
    png_read_update_info(png, info);
    if (width == 0 || height == 0 || width > 4096 || height > 4096) {
        png_destroy_read_struct(&png, &info, nullptr);
        return "picture size out of range";
    }
    const size_t rowBytes = png_get_rowbytes(png, info);
    const size_t pixelBytes = out.indexed ? 1 : 3;
    if (rowBytes != width * pixelBytes) {
        png_destroy_read_struct(&png, &info, nullptr);
        return "unexpected pixel format";
    }
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.bytes = static_cast<uint8_t*>(std::malloc(rowBytes * height));
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (out.bytes == nullptr || rows == nullptr) png_error(png, "out of memory");
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = out.bytes + y * rowBytes;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
}

bool toColourNumbers(const DecodedPng& decoded, ColourImage& image, std::string& error) {
    image.width = decoded.width;
    image.height = decoded.height;
    const size_t count = static_cast<size_t>(decoded.width) * decoded.height;
    image.pixels.resize(count);
    for (size_t i = 0; i < count; ++i) {
        if (!decoded.indexed) {
            image.pixels[i] = nearestColour(decoded.bytes + 3 * i);
            continue;
        }
        const uint8_t index = decoded.bytes[i];
        if (index > 15) {
            error = "palette index " + std::to_string(index) + " at (" +
                    std::to_string(i % decoded.width) + ", " + std::to_string(i / decoded.width) +
                    ") is not a colour number 0 ... 15";
            return false;
        }
        image.pixels[i] = index;
    }
    return true;
}

// Returns a message, or nullptr on success.
const char* encodePng(std::FILE* file, const ColourImage& image) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return "out of memory";
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "the PNG could not be written";
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int c = 0; c < 16; ++c)
        palette[c] = {standardColours[c][0], standardColours[c][1], standardColours[c][2]};
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.pixels.data() + static_cast<size_t>(y) * image.width);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return nullptr;
}

}  // namespace

bool readPng(const std::string& path, ColourImage& image, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": cannot be opened";
        return false;
    }
    DecodedPng decoded;
    const char* problem = decodePng(file, decoded);
    std::fclose(file);
    if (problem != nullptr) {
        error = path + ": " + problem;
        return false;
    }
    const bool ok = toColourNumbers(decoded, image, error);
    std::free(decoded.bytes);
    if (!ok) error = path + ": " + error;
    return ok;
}

bool writePng(const std::string& path, const ColourImage& image, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = path + ": cannot be created";
        return false;
    }
    const char* problem = encodePng(file, image);
    if (std::fclose(file) != 0 && problem == nullptr) problem = "the PNG could not be written";
    if (problem != nullptr) {
        error = path + ": " + problem;
        return false;
    }
    return true;
}

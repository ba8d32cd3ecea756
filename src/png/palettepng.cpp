/*
 * Turns colour-number pages into PNG bytes or files and reads PNG files back into pixel arrays,
 * with libpng doing the coding. On the way out encodePalettePng builds the whole file in memory
 * and writePalettePng passes the bytes to replaceAtomically. On the way in readPngPixels checks
 * the signature and lets decode fill the image, and readPalettePng accepts only 8-bit palette
 * pictures from it. The outer functions own the vectors and libpng's structs, while encode and
 * decode borrow them, so a libpng error that jumps out of the middle still leaves everything to be
 * released in one place.
 */
#include "png/palettepng.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/atomicfile.h"

namespace {

// libpng reports errors by longjmp; the functions that call into it keep only
// trivially destructible locals, so jumping back over them is safe.
[[noreturn]] void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietWarning(png_structp, png_const_charp) {}

// The largest side the reader accepts: room for any picture of the screen, and
// a bound on what a hostile file can make it allocate.
constexpr png_uint_32 MaxSide = 4096;

// libpng's output, gathered in the vector it was given.
void appendOutput(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Not null, because libpng would then use its own flush, which takes the io pointer for a FILE.
void flushNothing(png_structp) {}

bool encode(png_structp png, png_infop info, std::vector<uint8_t>* out, png_bytep* rows, int width,
            int height, const std::array<uint32_t, 16>& colours) {
    // Must come before the libpng calls below: an error in any of them lands here with 1, and out
    // may then hold part of a file.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, out, appendOutput, flushNothing);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
        // Entries are 0xRRGGBB: 0x12AB34 gives 0x12, 0xAB and 0x34, the casts dropping the higher
        // bits.
        palette[i].red = png_byte(colours[i] >> 16);
        palette[i].green = png_byte(colours[i] >> 8);
        palette[i].blue = png_byte(colours[i]);
    }
    png_set_PLTE(png, info, palette, 16);
    // Snapshots are written often in tests: fast compression is worth more than size.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

// The problem texts readPngPixels reports.
constexpr const char* NotReadable = "not a PNG file that can be read";
constexpr const char* OutOfRange = "picture size out of range";

// Expects the 8 signature bytes to be read already. Sets *problem only for a bad size; other
// failures keep the caller's text.
bool decode(png_structp png, png_infop info, FILE* file, PngPixels* image,
            std::vector<png_bytep>* rows, const char** problem) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colourType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
    // Checked before the pixel buffer is sized from these numbers.
    if (width == 0 || height == 0 || width > MaxSide || height > MaxSide) {
        *problem = OutOfRange;
        return false;
    }
    image->indexed = colourType == PNG_COLOR_TYPE_PALETTE;
    // The file's own depth, not that of the unpacked pixels: a 4-bit picture keeps 4 here though
    // each index gets a byte.
    image->bitDepth = depth;
    image->palette.clear();
    if (image->indexed) {
        png_colorp palette = nullptr;
        int entries = 0;
        if (png_get_PLTE(png, info, &palette, &entries) != PNG_INFO_PLTE) {
            return false;
        }
        for (int i = 0; i < entries; ++i) {
            image->palette.push_back(uint32_t(palette[i].red) << 16 |
                                     uint32_t(palette[i].green) << 8 | palette[i].blue);
        }
        png_set_packing(png);  // 1, 2 and 4-bit indexes to one byte each
    } else {
        // Together these bring grey, 16-bit and transparent pictures to 3 bytes a pixel, red
        // first; alpha is dropped, not blended.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_strip_alpha(png);
        png_set_gray_to_rgb(png);
    }
    // Must follow the png_set calls, since the row size asked for next reflects them only after
    // this update.
    png_read_update_info(png, info);
    const size_t rowBytes = size_t(width) * (image->indexed ? 1 : 3);
    // The row pointers are spaced by rowBytes (640 pixels: 640 bytes indexed, 1920 otherwise), so
    // a longer libpng row would run into the next.
    if (png_get_rowbytes(png, info) != rowBytes) {
        return false;
    }
    image->width = int(width);
    image->height = int(height);
    image->pixels.assign(rowBytes * height, 0);
    // The rows point into image->pixels, which must not be resized until the image is read.
    rows->resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        (*rows)[y] = image->pixels.data() + size_t(y) * rowBytes;
    }
    png_read_image(png, rows->data());
    // Reads on to the end chunk, so a file broken off after its pixels fails too.
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> encodePalettePng(const uint8_t* colours, int width, int height,
                                                     const std::array<uint32_t, 16>& palette) {
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    // Colour numbers above 15 have no palette entry; the page never holds them,
    // but a damaged one must still give a valid file.
    std::vector<uint8_t> pixels(colours, colours + size_t(width) * height);
    // Keeps the low four bits: 17 becomes 1.
    for (uint8_t& p : pixels) {
        p &= 15;
    }
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        rows[size_t(y)] = pixels.data() + size_t(y) * size_t(width);
    }
    std::vector<uint8_t> out;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool ok = info != nullptr && encode(png, info, &out, rows.data(), width, height, palette);
    // Reached on failure as well, and accepts null pointers.
    png_destroy_write_struct(&png, &info);
    if (!ok) {
        return std::nullopt;
    }
    return out;
}

bool writePalettePng(const std::string& path, const uint8_t* colours, int width, int height,
                     const std::array<uint32_t, 16>& palette) {
    const std::optional<std::vector<uint8_t>> bytes =
        encodePalettePng(colours, width, height, palette);
    if (!bytes) {
        return false;
    }
    ReplaceOptions options;
    options.testOutput = true;
    return replaceAtomically(path, *bytes, options).ok();
}

std::optional<PngPixels> readPngPixels(const std::string& path, std::string* problem) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        if (problem != nullptr) *problem = "cannot be opened";
        return std::nullopt;
    }
    const char* failure = NotReadable;
    png_byte signature[8] = {};
    bool ok = std::fread(signature, 1, 8, file) == 8 && png_sig_cmp(signature, 0, 8) == 0;
    PngPixels image;
    std::vector<png_bytep> rows;
    if (ok) {
        png_structp png =
            png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
        png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
        if (info != nullptr) {
            // Without this libpng would look for the signature again, 8 bytes too far on.
            png_set_sig_bytes(png, 8);
            ok = decode(png, info, file, &image, &rows, &failure);
        } else {
            ok = false;
            failure = "out of memory";
        }
        png_destroy_read_struct(&png, &info, nullptr);
    }
    std::fclose(file);
    if (!ok) {
        if (problem != nullptr) *problem = failure;
        return std::nullopt;
    }
    return image;
}

std::optional<PaletteImage> readPalettePng(const std::string& path) {
    std::optional<PngPixels> png = readPngPixels(path);
    if (!png || !png->indexed || png->bitDepth != 8) {
        return std::nullopt;
    }
    return PaletteImage{png->width, png->height, std::move(png->palette), std::move(png->pixels)};
}

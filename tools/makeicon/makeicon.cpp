// makeicon SIZE OUT.png | makeicon --svg OUT.svg: the program's icon (the
// calendar page of hosts/icon.h) drawn for SIZE x SIZE pixels as an RGBA PNG,
// or as scalable SVG. Exit status 0 when written, 1 on any failure (with a
// message on standard error).

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "hosts/icon.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "makeicon: %s\n", message.c_str());
    return 1;
}

bool writePng(const std::string& path, int size) {
    const auto pixels = icon::rgba(size);
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(size);
    image.height = png_uint_32(size);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), size * 4, nullptr) != 0;
}

bool writeSvg(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const std::string text = icon::svg();
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: makeicon SIZE OUT.png | makeicon --svg OUT.svg");
    const std::string what = argv[1];
    if (what == "--svg") {
        return writeSvg(argv[2]) ? 0 : fail(std::string(argv[2]) + ": cannot be written");
    }
    char* end = nullptr;
    const long size = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || size < 16 || size > 1024) {
        return fail("SIZE is a number of pixels from 16 to 1024");
    }
    return writePng(argv[2], int(size)) ? 0 : fail(std::string(argv[2]) + ": cannot be written");
}

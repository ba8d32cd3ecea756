// makeicon SIZE OUT.png | makeicon --svg OUT.svg: the program's icon (the
// calendar page of hosts/icon.h) drawn for SIZE x SIZE pixels as an RGBA PNG,
// or as scalable SVG. Exit status 0 when written, 1 on any failure (with a
// message on standard error).

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hosts/icon.h"
#include "platform/atomicfile.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "makeicon: %s\n", message.c_str());
    return 1;
}

// Each file replaces the old one whole, as every file of the project is
// written: a build stopped half way leaves the old icon or the new one.
bool writePng(const std::string& path, int size) {
    const auto pixels = icon::rgba(size);
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(size);
    image.height = png_uint_32(size);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t length = 0;
    if (png_image_write_get_memory_size(image, length, 0, pixels.data(), size * 4, nullptr) == 0)
        return false;
    std::vector<uint8_t> bytes(length);
    if (png_image_write_to_memory(&image, bytes.data(), &length, 0, pixels.data(), size * 4,
                                  nullptr) == 0)
        return false;
    bytes.resize(length);
    return replaceAtomically(path, bytes).ok();
}

bool writeSvg(const std::string& path) { return replaceAtomically(path, icon::svg()).ok(); }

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

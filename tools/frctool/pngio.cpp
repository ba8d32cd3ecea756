// frctool's PNG side: pictures read and written by the organiser's PNG code,
// with the one thing only the tool needs on top, an RGB picture mapped to the
// nearest of the 16 standard colours.

#include <optional>
#include <vector>

#include "frctool.h"
#include "platform/atomicfile.h"
#include "platform/graph.h"
#include "png/palettepng.h"

namespace {

uint8_t nearestColour(const uint8_t* rgb) {
    int best = 0;
    long bestDistance = -1;
    for (int c = 0; c < 16; ++c) {
        long distance = 0;
        for (int i = 0; i < 3; ++i) {
            const long d = rgb[i] - long((StandardColours[c] >> (16 - 8 * i)) & 0xFF);
            distance += d * d;
        }
        if (bestDistance < 0 || distance < bestDistance) best = c, bestDistance = distance;
    }
    return static_cast<uint8_t>(best);
}

bool toColourNumbers(const PngPixels& png, ColourImage& image, std::string& error) {
    image.width = png.width;
    image.height = png.height;
    const size_t count = static_cast<size_t>(png.width) * png.height;
    image.pixels.resize(count);
    for (size_t i = 0; i < count; ++i) {
        if (!png.indexed) {
            image.pixels[i] = nearestColour(png.pixels.data() + 3 * i);
            continue;
        }
        const uint8_t index = png.pixels[i];
        if (index > 15) {
            error = "palette index " + std::to_string(index) + " at (" +
                    std::to_string(i % png.width) + ", " + std::to_string(i / png.width) +
                    ") is not a colour number 0 ... 15";
            return false;
        }
        image.pixels[i] = index;
    }
    return true;
}

}  // namespace

bool readPng(const std::string& path, ColourImage& image, std::string& error) {
    std::string problem;
    const std::optional<PngPixels> png = readPngPixels(path, &problem);
    if (!png) {
        error = path + ": " + problem;
        return false;
    }
    if (!toColourNumbers(*png, image, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool writePng(const std::string& path, const ColourImage& image, std::string& error) {
    const std::optional<std::vector<uint8_t>> bytes =
        encodePalettePng(image.pixels.data(), image.width, image.height, StandardColours);
    // Atomically, as every save: a picture stopped half way never replaces one that was whole.
    if (!bytes || !replaceAtomically(path, *bytes).ok()) {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}

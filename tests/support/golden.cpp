/*
 * Compares a drawn page with its stored PNG and turns any difference into a test failure that says
 * where to look. In update mode the page overwrites the reference; with no reference it is left as
 * a candidate; otherwise sizes are compared first and pixels after. The pixel comparison walks the
 * drawn page's dimensions alone, so it needs equal sizes.
 */
#include "support/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/graph.h"
#include "png/palettepng.h"
#include "support/buildpaths.h"

namespace fs = std::filesystem;

namespace {

// Where two pages differ: how many pixels, their bounding box and the first one.
struct Difference {
    // While pixels is 0 the other fields mean nothing; the box is empty, its right edge left of
    // its left one.
    int pixels = 0;
    int left = 0, top = 0, right = -1, bottom = -1;
    int firstX = -1, firstY = -1;
    uint8_t expected = 0, actual = 0;  // the colours at the first one
};

Difference differenceOf(const Image& expected, const Image& actual) {
    Difference d;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            if (expected.at(x, y) == actual.at(x, y)) continue;
            if (d.pixels++ == 0) {
                // The first difference sets every field, the count of 1 included. Rows only go
                // down, so top is final here and bottom is simply the latest row. Differences at
                // (5, 2) and (3, 4) give 2 pixels within (3, 2) - (5, 4).
                d = {1, x, y, x, y, x, y, expected.at(x, y), actual.at(x, y)};
                continue;
            }
            d.left = std::min(d.left, x);
            d.right = std::max(d.right, x);
            d.bottom = y;
        }
    }
    return d;
}

bool writeImage(const fs::path& path, const Image& page) {
    // An error here is dropped; the result is that of the PNG write alone.
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    return writePalettePng(path.string(), page.index.data(), page.width, page.height,
                           StandardColours);
}

// The page as the new reference, when asked for with DAYVANE_UPDATE_GOLDEN.
bool updateWanted() {
    // Unset, empty and exactly "0" mean no; any other value means yes.
    const char* update = std::getenv("DAYVANE_UPDATE_GOLDEN");
    return update != nullptr && *update != 0 && std::string(update) != "0";
}

}  // namespace

fs::path goldenFolder() { return testpaths::golden; }

fs::path goldenOutputFolder() { return testpaths::goldenOutput; }

void expectGolden(const Image& page, std::string_view name) {
    // readPng returns a page of width 0 when it fails, so an unreadable shot stops here and cannot
    // replace a reference. The assertion leaves this function only; the calling test goes on.
    ASSERT_GT(page.width, 0) << "no page to compare with the golden screen " << name;
    const std::string file = std::string(name) + ".png";
    const fs::path reference = goldenFolder() / file;
    if (updateWanted()) {
        ASSERT_TRUE(writeImage(reference, page)) << "cannot write " << reference;
        std::fprintf(stderr, "golden screen written: %s (look at it before committing)\n",
                     reference.c_str());
        return;
    }
    std::error_code ec;
    if (!fs::exists(reference, ec)) {
        const fs::path candidate = goldenOutputFolder() / file;
        writeImage(candidate, page);
        ADD_FAILURE()
            << "no golden screen " << reference << "; the candidate is " << candidate
            << ". Look at it; if it shows what " << name
            << " should, copy it there or run tools/update-golden (tests/golden/README.md).";
        return;
    }
    // An unreadable reference comes back as 0 x 0 with its own failure, and then also fails the
    // size check below.
    const Image expected = readPng(reference);
    const fs::path actualPath = goldenOutputFolder() / (std::string(name) + "-ACTUAL.png");
    // Removes the page of an earlier failed run, so that none is left beside a test that now
    // passes.
    fs::remove(actualPath, ec);
    if (expected.width != page.width || expected.height != page.height) {
        writeImage(actualPath, page);
        ADD_FAILURE() << "the golden screen " << reference << " is " << expected.width << " x "
                      << expected.height << ", the page " << page.width << " x " << page.height
                      << "; the page is " << actualPath;
        return;
    }
    const Difference d = differenceOf(expected, page);
    if (d.pixels == 0) return;
    writeImage(actualPath, page);
    ADD_FAILURE() << name << ": " << d.pixels << " pixels differ from " << reference << " within ("
                  << d.left << ", " << d.top << ") - (" << d.right << ", " << d.bottom
                  << "); the first at (" << d.firstX << ", " << d.firstY << ") is colour "
                  << int(d.actual) << " instead of " << int(d.expected) << ". The page as drawn is "
                  << actualPath
                  << "; if the change is intended, run tools/update-golden and look at the images "
                     "(tests/golden/README.md).";
}

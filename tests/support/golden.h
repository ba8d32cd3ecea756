#pragma once
// Golden screens: a page compared whole, pixel for pixel, with its reference
// PNG in tests/golden/.
//
//     expectGolden(run.shot("info", 0), "info-page0");
//
// With no reference the page is written as a candidate (NAME.png) into the
// build's golden output folder and the test fails; on a mismatch the page is
// written there as NAME-ACTUAL.png and the failure says where. With the
// environment variable DAYVANE_UPDATE_GOLDEN set (tools/update-golden sets it)
// the page becomes the reference instead, and the test passes.

#include <filesystem>
#include <string_view>

#include "support/replay.h"

// The folder of the reference PNGs (in the source tree).
std::filesystem::path goldenFolder();
// The folder candidates and -ACTUAL.png pages are written to (in the build tree).
std::filesystem::path goldenOutputFolder();

// Compares the page with tests/golden/NAME.png; a difference fails the test.
void expectGolden(const Image& page, std::string_view name);

// The screen's text for a screen reader: texts by their places, hidden when
// painted over, replaced when a later text overlaps them, marked when drawn
// inverted.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hosts/screentext.h"

namespace {

constexpr int W = ScreenText::Width;

struct Page {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(W) * ScreenText::Height, 7);
    // Some pixels of a text's colour in the first column of each of its letters.
    void ink(int x, int y, int colour, size_t letters) {
        for (size_t i = 0; i < letters; ++i)
            pixels[size_t(y + 3) * W + size_t(x) + i * 8 + 2] = uint8_t(colour);
    }
    void fill(int x, int y, int width, int height, int colour) {
        for (int row = y; row < y + height; ++row) {
            std::memset(&pixels[size_t(row) * W + size_t(x)], colour, size_t(width));
        }
    }
};

TEST(ScreenText, LinesTopToBottomAndLeftToRight) {
    ScreenText text;
    Page page;
    text.add(0, 70, 40, 0, 0, 1, "world");
    text.add(0, 20, 40, 0, 0, 1, "Hello");
    text.add(0, 20, 10, 0, 0, 1, "Title");
    text.add(0, 200, 10, 0, 0, 1, "Panel");  // farther than three letters: a line of its own
    for (auto [x, y, n] : {std::tuple{70, 40, 5}, {20, 40, 5}, {20, 10, 5}, {200, 10, 5}})
        page.ink(x, y, 0, size_t(n));
    EXPECT_EQ(text.lines(0, page.pixels.data()), "Title\nPanel\nHello world\n");
}

TEST(ScreenText, TouchingTextsRunTogether) {
    ScreenText text;
    Page page;
    text.add(0, 20, 10, 0, 0, 1, "Hel");
    text.add(0, 44, 10, 0, 0, 1, "lo  ");
    text.add(0, 20, 20, 0, 0, 1, "next ");
    page.ink(20, 10, 0, 5);
    page.ink(20, 20, 0, 4);
    EXPECT_EQ(text.lines(0, page.pixels.data()), "Hello\nnext\n");
}

TEST(ScreenText, ALaterOverlappingTextReplacesTheEarlier) {
    ScreenText text;
    Page page;
    text.add(0, 20, 10, 0, 0, 1, "Monday");
    text.add(0, 20, 10, 0, 0, 1, "Tuesday");
    page.ink(20, 10, 0, 7);
    EXPECT_EQ(text.lines(0, page.pixels.data()), "Tuesday\n");
}

TEST(ScreenText, PaintedOverOrInTheBackgroundColourIsHidden) {
    ScreenText text;
    Page page;
    text.add(0, 20, 10, 0, 0, 1, "Gone");
    text.add(0, 20, 30, 7, 0, 1, "Invisible");  // the colour of everything around it
    page.fill(20, 10, 32, 8, 1);
    EXPECT_EQ(text.lines(0, page.pixels.data()), "");
}

TEST(ScreenText, InvertedIsSelected) {
    ScreenText text;
    Page page;
    text.add(0, 20, 10, 0, 0, 1, "22");
    page.fill(20, 10, 16, 8, 0);
    page.pixels[size_t(13) * W + 22] = 15;
    text.add(0, 100, 10, 0, 0, 1, "M");  // a letter dense enough to fill half its box
    page.fill(101, 11, 6, 6, 0);
    EXPECT_EQ(text.lines(0, page.pixels.data()), "22 (selected)\nM\n");
}

TEST(ScreenText, FramedIsMarked) {
    ScreenText text;
    Page page;
    text.add(0, 100, 100, 0, 0, 1, "20");
    page.ink(100, 100, 0, 2);
    page.fill(96, 97, 23, 1, 5);  // the frame: 4 left, 3 above, 2 right, 1 below
    page.fill(96, 109, 23, 1, 5);
    page.fill(96, 97, 1, 13, 5);
    page.fill(118, 97, 1, 13, 5);
    text.add(0, 200, 100, 0, 0, 1, "21");  // three sides are no frame
    page.ink(200, 100, 0, 2);
    page.fill(196, 97, 23, 1, 5);
    page.fill(196, 109, 23, 1, 5);
    page.fill(196, 97, 1, 13, 5);
    EXPECT_EQ(text.lines(0, page.pixels.data()), "20 (marked)\n21\n");
}

TEST(ScreenText, PagesAreApartAndOutsideIsIgnored) {
    ScreenText text;
    Page page;
    text.add(1, 20, 10, 0, 0, 1, "Other");
    text.add(0, 630, 345, 0, 0, 1, "Edge");  // clipped by the screen's edge, not read past it
    text.add(5, 20, 10, 0, 0, 1, "None");
    page.ink(20, 10, 0, 5);
    page.pixels[size_t(348) * W + 633] = 0;
    EXPECT_EQ(text.lines(0, page.pixels.data()), "Edge\n");
    EXPECT_EQ(text.lines(1, page.pixels.data()), "Other\n");
    EXPECT_EQ(text.lines(2, page.pixels.data()), "");
}

}  // namespace

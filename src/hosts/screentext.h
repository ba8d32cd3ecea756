#pragma once
// What the screen says, as text: built from the program's own text drawing
// (every OutTextXY, with its page and place), for a host that shows a screen
// reader a copy of the screen. A text stays on its page until a later text
// overlaps its box; it is shown while its box still holds its colour beside
// another (a bar or a cleared screen over it hides it), and it is said to be
// selected where its colour fills the top and bottom rows of its box, which
// the letters leave empty (drawn inverted, as the selected day is), and marked
// where a frame of one other colour closes round it a few pixels out (as round
// a day that has a note). Kept free of any host so that
// it is tested on its own.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ScreenText {
public:
    static constexpr int Width = 640;
    static constexpr int Height = 350;
    static constexpr int ColumnGap = 24;      // three letters of the 8 x 8 font
    static constexpr size_t MaxTexts = 4000;  // a page's texts kept, the oldest dropped past it

    // A text drawn at (x, y) of page in colour; font 0 is the 8 x 8 font.
    void add(int page, int x, int y, int colour, int font, int size, std::string_view text) {
        if (page < 0 || page >= int(pages_.size()) || text.empty()) return;
        const int scale = std::max(size, 1);
        // The stroked font's letters are about as wide as the 8 x 8 font's at size 1.
        const int cell = font == 0 ? 8 * scale : 8 * std::max(scale / 2, 1);
        Text added{x,
                   y,
                   cell * int(text.size()),
                   font == 0 ? cell : 8 * scale,
                   colour & 15,
                   std::string(text)};
        auto& texts = pages_[size_t(page)];
        std::erase_if(texts, [&](const Text& old) { return overlap(old, added); });
        if (texts.size() >= MaxTexts) texts.erase(texts.begin());
        texts.push_back(std::move(added));
    }

    // The page's shown texts as lines, top to bottom, each line's texts left to
    // right: touching texts run together, others apart by a space, and texts
    // farther apart than ColumnGap are lines of their own (the panels side by
    // side on the screen are read one after the other, not mixed); a selected
    // text is followed by " (selected)", a marked one by " (marked)"; no line
    // ends in a space. pixels: the page's Width x Height
    // colour numbers.
    std::string lines(int page, const uint8_t* pixels) const {
        if (page < 0 || page >= int(pages_.size())) return {};
        std::vector<const Text*> shown;
        for (const Text& text : pages_[size_t(page)]) {
            if (look(text, pixels) != Look::Hidden) shown.push_back(&text);
        }
        std::sort(shown.begin(), shown.end(), [](const Text* a, const Text* b) {
            return a->y != b->y ? a->y < b->y : a->x < b->x;
        });
        std::string out;
        const Text* last = nullptr;
        for (const Text* text : shown) {
            if (last != nullptr) {
                if (last->y != text->y || text->x > last->x + last->width + ColumnGap) {
                    trimEnd(out);
                    out += '\n';
                } else if (text->x > last->x + last->width) {
                    out += ' ';
                }
            }
            out += text->text;
            if (look(*text, pixels) == Look::Selected) out += " (selected)";
            if (framed(*text, pixels)) out += " (marked)";
            last = text;
        }
        trimEnd(out);
        return shown.empty() ? out : out + "\n";
    }

private:
    struct Text {
        int x, y, width, height, colour;
        std::string text;
    };
    enum class Look { Hidden, Shown, Selected };

    static void trimEnd(std::string& text) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
    }

    static bool overlap(const Text& a, const Text& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
               b.y < a.y + a.height;
    }

    static constexpr int FrameReach = 4;  // how far out of a text's box its frame may be

    // Whether each side of the text's box has, within FrameReach pixels, a
    // whole line (as long as that side) of one colour that is neither the
    // text's nor the one just outside the box.
    static bool framed(const Text& text, const uint8_t* pixels) {
        const int x0 = text.x, x1 = text.x + text.width - 1;
        const int y0 = text.y, y1 = text.y + text.height - 1;
        if (x0 - FrameReach < 0 || y0 - FrameReach < 0 || x1 + FrameReach >= Width ||
            y1 + FrameReach >= Height) {
            return false;
        }
        auto at = [&](int x, int y) { return pixels[size_t(y) * Width + size_t(x)] & 15; };
        const int around = at(x0 - 1, y0 - 1);
        auto line = [&](int fromX, int fromY, int dx, int dy, int length, int colour) {
            for (int i = 0; i < length; ++i) {
                if (at(fromX + i * dx, fromY + i * dy) != colour) return false;
            }
            return true;
        };
        for (int frame = 0; frame < 16; ++frame) {
            if (frame == text.colour || frame == around) continue;
            bool sides = true;
            for (int side = 0; side < 4 && sides; ++side) {
                bool found = false;
                for (int d = 1; d <= FrameReach && !found; ++d) {
                    found = side == 0   ? line(x0, y0 - d, 1, 0, text.width, frame)
                            : side == 1 ? line(x0, y1 + d, 1, 0, text.width, frame)
                            : side == 2 ? line(x0 - d, y0, 0, 1, text.height, frame)
                                        : line(x1 + d, y0, 0, 1, text.height, frame);
                }
                sides = found;
            }
            if (sides) return true;
        }
        return false;
    }

    static Look look(const Text& text, const uint8_t* pixels) {
        const int left = std::max(text.x, 0), right = std::min(text.x + text.width, Width);
        const int top = std::max(text.y, 0), bottom = std::min(text.y + text.height, Height);
        auto inColour = [&](int y) {
            size_t count = 0;
            for (int x = left; x < right; ++x) {
                count += (pixels[size_t(y) * Width + size_t(x)] & 15) == text.colour;
            }
            return count;
        };
        size_t coloured = 0;
        for (int y = top; y < bottom; ++y) coloured += inColour(y);
        const size_t all = size_t(std::max(right - left, 0)) * size_t(std::max(bottom - top, 0));
        if (coloured == 0 || coloured == all) return Look::Hidden;
        const size_t edges = inColour(top) + inColour(bottom - 1);
        return edges * 4 >= size_t(right - left) * 2 * 3 ? Look::Selected : Look::Shown;
    }

    std::array<std::vector<Text>, 2> pages_;
};

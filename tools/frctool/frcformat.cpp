// The picture file (data/picturefile.h) made from a picture, and drawn back as
// the organiser draws it.

#include <cstdlib>
#include <string>

#include "data/picturefile.h"
#include "frctool.h"
#include "platform/graph.h"

namespace {

// The limit assumes the full 640 columns: one row more, 205, would make 65,606 bytes and no longer
// fit.
constexpr int maxStripRows = 204;  // 640 columns: 4 x 80 x 204 + 6 bytes, under 65,536

// Paints the picture on the active page, a run of one colour at a time.
void paint(const ColourImage& image) {
    // Both ends given to Bar are inclusive, so a row 7 7 7 2 becomes a bar over columns 0 to 2 and
    // one over column 3. Row 0 is painted too, though encodeFrc never reads it back.
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = image.pixels.data() + static_cast<size_t>(y) * image.width;
        for (int x = 0; x < image.width;) {
            int end = x;
            while (end + 1 < image.width && row[end + 1] == row[x]) ++end;
            SetFillStyle(SolidFill, row[x]);
            Bar(x, y, end, y);
            x = end + 1;
        }
    }
    // The fill style belongs to the surface, not to this function, so it is left at solid 15 and
    // not at the last run's colour.
    SetFillStyle(SolidFill, 15);
}

// Rows 1 … height − 1 shared out as evenly as the four strips allow.
void chooseStrips(int height, int lastRow[5]) {
    // The remainder goes one row each to the first strips: height 350 leaves 349 rows, so the
    // strips end at rows 88, 175, 262 and 349. At height 5 each strip gets exactly one row, and a
    // lower picture would leave a strip empty.
    const int rows = height - 1;
    lastRow[0] = 0;
    for (int k = 1; k <= 4; ++k)
        lastRow[k] = lastRow[k - 1] + rows / 4 + (k - 1 < rows % 4 ? 1 : 0);
}

std::string rectangleText(int x1, int y1, int x2, int y2) {
    return "(" + std::to_string(x1) + ", " + std::to_string(y1) + ") to (" + std::to_string(x2) +
           ", " + std::to_string(y2) + ")";
}

bool checkHeader(const PictureHeader& header, std::string& error) {
    for (int k = 1; k <= PictureStripCount; ++k) {
        // Each strip must hold at least one row, so the last rows have to rise strictly from strip
        // to strip.
        const int last = header.lastRow[k - 1];
        const int above = header.rowAboveStrip(k);
        if (last <= above) {
            error = "bad header: strip " + std::to_string(k) + " ends at row " +
                    std::to_string(last) + ", not below row " + std::to_string(above);
            return false;
        }
    }
    const int left = header.leftColumn, right = header.rightColumn;
    // Both columns are inclusive, so a difference of 639 is the widest allowed. The left column
    // need not be 0.
    if (right < left || right - left >= ScreenWidth) {
        error = "bad header: columns " + std::to_string(left) + " ... " + std::to_string(right) +
                " are not 1 ... 640 columns";
        return false;
    }
    return true;
}

// The block's own size words must be those of its strip.
bool checkBlock(const std::vector<uint8_t>& file, size_t offset, int k, int width, int height,
                std::string& error) {
    // Each word is stored low byte first and holds the size less one: 7F 02 is 639, a width of
    // 640. The caller must already have made sure that the block's bytes are in the file.
    const int blockWidth = (file[offset] | file[offset + 1] << 8) + 1;
    const int blockHeight = (file[offset + 2] | file[offset + 3] << 8) + 1;
    if (blockWidth == width && blockHeight == height) return true;
    error = "bad block: strip " + std::to_string(k) + " is " + std::to_string(width) + " x " +
            std::to_string(height) + " but its block says " + std::to_string(blockWidth) + " x " +
            std::to_string(blockHeight);
    return false;
}

}  // namespace

bool encodeFrc(const ColourImage& image, std::vector<uint8_t>& file, std::string& error) {
    if (image.width < 1 || image.width > ScreenWidth || image.height < 5 ||
        image.height > ScreenHeight) {
        error = "the picture is " + std::to_string(image.width) + " x " +
                std::to_string(image.height) + "; it must be 1 ... 640 x 5 ... 350";
        return false;
    }
    int lastRow[5];
    chooseStrips(image.height, lastRow);
    const int right = image.width - 1;

    // GetImage copies from the active page, so the picture has to be painted on page 0 before any
    // strip is taken. This needs the graphics mode that startSurface sets, and it overwrites what
    // the page held.
    SetActivePage(0);
    paint(image);
    PictureHeader header;
    header.rowAbove = 0;
    for (int k = 1; k <= PictureStripCount; ++k) header.lastRow[k - 1] = int16_t(lastRow[k]);
    header.leftColumn = 0;
    header.rightColumn = int16_t(right);
    file.clear();
    appendPictureHeader(header, file);
    for (int k = 1; k <= PictureStripCount; ++k) {
        const int top = lastRow[k - 1] + 1;
        const unsigned size = ImageSize(0, top, right, lastRow[k]);
        // On this failure the file vector keeps the header and the strips already added, so the
        // caller must not use it.
        if (size == 0 || lastRow[k] - top + 1 > maxStripRows) {
            error = "strip " + std::to_string(k) + " is too big for one block";
            return false;
        }
        const size_t offset = file.size();
        // The room is made before data() is taken, since growing the vector may move its bytes.
        file.resize(offset + size);
        GetImage(0, top, right, lastRow[k], file.data() + offset);
    }
    return true;
}

bool decodeFrc(const std::vector<uint8_t>& file, ColourImage& page, std::string& error) {
    if (file.size() < PictureHeaderBytes) {
        error = "short file: " + std::to_string(file.size()) +
                (file.size() == 1 ? " byte" : " bytes") + ", the header needs 14";
        return false;
    }
    const PictureHeader header = decodePictureHeader(file.data());
    if (!checkHeader(header, error)) return false;

    // Where the organiser puts the strips for the point (0, 0).
    size_t offset = PictureHeaderBytes;
    // Nothing here clears page 0: whatever the strips do not cover, row 0 included, comes back as
    // the page already was, black after startSurface.
    SetActivePage(0);
    int k = 0;
    for (const PictureStrip& strip : placePictureStrips(header, 0, 0)) {
        ++k;
        // A size of 0 marks a strip too big for a block. It is tested first, because it would pass
        // the length check below without a single byte present.
        if (strip.blockBytes == 0) {
            error = "bad header: strip " + std::to_string(k) + " " +
                    rectangleText(header.leftColumn, header.rowAboveStrip(k) + 1,
                                  header.rightColumn, header.lastRow[k - 1]) +
                    " is too big for one block";
            return false;
        }
        // For a 640 x 350 picture strip 1 has 88 rows, 4 x 80 x 88 + 6 = 28,166 bytes, so the file
        // must reach byte 28,180. Bytes after the last strip are ignored.
        if (file.size() < offset + strip.blockBytes) {
            error = "short file: " + std::to_string(file.size()) + " bytes, strip " +
                    std::to_string(k) + " ends at byte " +
                    std::to_string(offset + strip.blockBytes);
            return false;
        }
        if (!checkBlock(file, offset, k, std::abs(strip.x2 - strip.x1) + 1,
                        std::abs(strip.y2 - strip.y1) + 1, error))
            return false;
        // Strips are drawn as they pass, so a fault in a later one leaves the earlier ones on page
        // 0, while the caller's page stays unchanged.
        PutImage(strip.x1, strip.y1, file.data() + offset, CopyPut);
        offset += strip.blockBytes;
    }

    // The result is the whole screen whatever the picture's size, so a smaller picture that was
    // encoded comes back as 640 x 350.
    page.width = ScreenWidth;
    page.height = ScreenHeight;
    const uint8_t* pixels = pagePixels(0);
    page.pixels.assign(pixels, pixels + ScreenWidth * ScreenHeight);
    return true;
}

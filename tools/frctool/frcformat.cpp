// The picture file: seven signed 16-bit little-endian words h0 … h6, then four
// raster blocks, strip k covering columns h5 … h6 and rows h(k−1) + 1 … hk.

#include <string>

#include "frctool.h"
#include "platform/graph.h"

namespace {

constexpr int headerBytes = 14;
constexpr int maxStripRows = 204;  // 640 columns: 4 x 80 x 204 + 6 bytes, under 65,536

void putWord(std::vector<uint8_t>& bytes, int value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

int wordAt(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<int16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// Paints the picture on the active page, a run of one colour at a time.
void paint(const ColourImage& image) {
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
    SetFillStyle(SolidFill, 15);
}

// Rows 1 … height − 1 shared out as evenly as the four strips allow.
void chooseStrips(int height, int lastRow[5]) {
    const int rows = height - 1;
    lastRow[0] = 0;
    for (int k = 1; k <= 4; ++k)
        lastRow[k] = lastRow[k - 1] + rows / 4 + (k - 1 < rows % 4 ? 1 : 0);
}

std::string rectangleText(int x1, int y1, int x2, int y2) {
    return "(" + std::to_string(x1) + ", " + std::to_string(y1) + ") to (" + std::to_string(x2) +
           ", " + std::to_string(y2) + ")";
}

struct FrcHeader {
    int h[7];
};

bool checkHeader(const FrcHeader& header, std::string& error) {
    const int* h = header.h;
    for (int k = 1; k <= 4; ++k) {
        if (h[k] <= h[k - 1]) {
            error = "bad header: strip " + std::to_string(k) + " ends at row " +
                    std::to_string(h[k]) + ", not below row " + std::to_string(h[k - 1]);
            return false;
        }
    }
    if (h[6] < h[5] || h[6] - h[5] >= ScreenWidth) {
        error = "bad header: columns " + std::to_string(h[5]) + " ... " + std::to_string(h[6]) +
                " are not 1 ... 640 columns";
        return false;
    }
    return true;
}

// The block's own size words must be those of its strip.
bool checkBlock(const std::vector<uint8_t>& file, size_t offset, int k, int width, int height,
                std::string& error) {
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

    SetActivePage(0);
    paint(image);
    file.clear();
    for (int k = 0; k <= 4; ++k) putWord(file, lastRow[k]);
    putWord(file, 0);
    putWord(file, right);
    for (int k = 1; k <= 4; ++k) {
        const int top = lastRow[k - 1] + 1;
        const unsigned size = ImageSize(0, top, right, lastRow[k]);
        if (size == 0 || lastRow[k] - top + 1 > maxStripRows) {
            error = "strip " + std::to_string(k) + " is too big for one block";
            return false;
        }
        const size_t offset = file.size();
        file.resize(offset + size);
        GetImage(0, top, right, lastRow[k], file.data() + offset);
    }
    return true;
}

bool decodeFrc(const std::vector<uint8_t>& file, ColourImage& page, std::string& error) {
    if (file.size() < headerBytes) {
        error = "short file: " + std::to_string(file.size()) + " bytes, the header needs 14";
        return false;
    }
    FrcHeader header;
    for (int i = 0; i < 7; ++i) header.h[i] = wordAt(file, 2 * i);
    if (!checkHeader(header, error)) return false;
    const int* h = header.h;

    // Where the organiser puts strip k for the point (0, 0): (h5, h0) falls on it.
    const int width = h[6] - h[5] + 1;
    size_t offset = headerBytes;
    SetActivePage(0);
    for (int k = 1; k <= 4; ++k) {
        const int top = h[k - 1] + 1 - h[0];
        const int bottom = h[k] - h[0];
        const unsigned size = ImageSize(0, top, width - 1, bottom);
        if (size == 0) {
            error = "bad header: strip " + std::to_string(k) + " " +
                    rectangleText(h[5], h[k - 1] + 1, h[6], h[k]) + " is too big for one block";
            return false;
        }
        if (file.size() < offset + size) {
            error = "short file: " + std::to_string(file.size()) + " bytes, strip " +
                    std::to_string(k) + " ends at byte " + std::to_string(offset + size);
            return false;
        }
        if (!checkBlock(file, offset, k, width, bottom - top + 1, error)) return false;
        PutImage(0, top, file.data() + offset, CopyPut);
        offset += size;
    }

    page.width = ScreenWidth;
    page.height = ScreenHeight;
    const uint8_t* pixels = pagePixels(0);
    page.pixels.assign(pixels, pixels + ScreenWidth * ScreenHeight);
    return true;
}

// The background picture file: seven header words, then four raster strips
// that are put on the active page one at a time.

#include <cstdint>
#include <vector>

#include "platform/dos.h"
#include "platform/files.h"
#include "platform/graph.h"
#include "shell/shell.h"

namespace {

// The header's words: h0 the row above strip 1, h1 … h4 the last rows of the
// strips, h5 and h6 the left and right columns, all signed.
struct PictureHeader {
    int16_t h[7];
};

int16_t wordAt(const uint8_t* bytes) { return static_cast<int16_t>(bytes[0] | bytes[1] << 8); }

PictureHeader readHeader(DosFile& file) {
    uint8_t bytes[14];
    file.readExact(bytes, sizeof bytes);
    PictureHeader header;
    for (int i = 0; i < 7; ++i) header.h[i] = wordAt(bytes + 2 * i);
    return header;
}

// PutImage takes the size from the block's own first words; a foreign file's
// block that claims more rows or columns than its bytes hold is not drawn.
bool blockFits(const std::vector<uint8_t>& block) {
    if (block.size() < 6) return false;
    const unsigned width = (block[0] | block[1] << 8) + 1u;
    const unsigned height = (block[2] | block[3] << 8) + 1u;
    const unsigned sliceBytes = (width - 1) / 8 + 1;
    return 4ull * sliceBytes * height + 4 <= block.size();
}

void putStrip(DosFile& file, int x1, int y1, int x2, int y2, int mode) {
    // A rectangle too big for one block has size 0: nothing to read or draw.
    const unsigned size = ImageSize(x1, y1, x2, y2);
    if (size == 0) return;
    std::vector<uint8_t> block = allocateBlock(size);
    file.readExact(block.data(), size);
    if (blockFits(block)) PutImage(x1, y1, block.data(), mode);
}

}  // namespace

void loadPicture(int16_t x, int16_t y, int mode, std::string_view name) {
    DosFile file;
    if (!file.openRead(name))
        runtimeError(fileExists(name) ? rteAccessDenied : rteFileNotFound, name);
    const PictureHeader header = readHeader(file);
    const int16_t* h = header.h;

    // 16-bit arithmetic, as the file's words are 16-bit coordinates.
    const auto add = [](int a, int b) { return static_cast<int16_t>(a + b); };
    const int16_t dx = add(x, -h[5]);
    const int16_t dy = add(y, -h[0]);
    for (int k = 1; k <= 4; ++k)
        putStrip(file, add(h[5], dx), add(add(h[k - 1], 1), dy), add(h[6], dx), add(h[k], dy),
                 mode);
    file.close();
}

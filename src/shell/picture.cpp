// The background picture: the picture file's four strips put on the active page
// one at a time, as they are read.

#include <cstdint>
#include <vector>

#include "data/picturefile.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "platform/graph.h"
#include "platform/rasterblock.h"
#include "shell/shell.h"

namespace {

// PutImage takes the size from the block's own first words; a foreign file's
// block that claims more rows or columns than its bytes hold is not drawn.
void putStrip(DosFile& file, const PictureStrip& strip, PutMode mode) {
    // A rectangle too big for one block has no bytes in the file: nothing to draw.
    if (strip.blockBytes == 0) return;
    std::vector<uint8_t> block = allocateBlock(strip.blockBytes);
    if (!file.readExact(block.data(), block.size())) raiseFileFault(file.fault());
    if (rasterBlockFits(block.data(), block.size()))
        PutImage(strip.x1, strip.y1, block.data(), mode);
}

}  // namespace

void loadPicture(int16_t x, int16_t y, PutMode mode, std::string_view name) {
    DosFile file;
    if (!file.openRead(name)) file.failOpen();
    uint8_t headerBytes[PictureHeaderBytes];
    if (!file.readExact(headerBytes, sizeof headerBytes)) raiseFileFault(file.fault());
    const PictureHeader header = decodePictureHeader(headerBytes);
    for (const PictureStrip& strip : placePictureStrips(header, x, y)) putStrip(file, strip, mode);
    if (!file.close()) raiseFileFault(file.fault());
}

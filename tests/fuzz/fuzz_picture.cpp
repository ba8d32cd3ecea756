// KUVA.frc drawn on the graphics surface as the mode screens draw it; its
// header read, written and read again is the same header and the same bytes.

#include <cstring>
#include <vector>

#include "data/picturefile.h"
#include "fuzzhost.h"
#include "platform/graph.h"
#include "shell/shell.h"

namespace {

void checkHeaderWritesBack(const uint8_t* data, size_t size) {
    if (size < PictureHeaderBytes) return;
    const PictureHeader header = decodePictureHeader(data);
    std::vector<uint8_t> bytes;
    appendPictureHeader(header, bytes);
    if (bytes.size() != PictureHeaderBytes || std::memcmp(bytes.data(), data, bytes.size()) != 0)
        __builtin_trap();
    const PictureHeader again = decodePictureHeader(bytes.data());
    if (std::memcmp(&again, &header, sizeof header) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enterFuzzFolder();
    checkHeaderWritesBack(data, size);
    static const bool graphics = [] {
        if (RegisterGraphDriver(LinkedDriver::EgaVga) < 0) abort();
        int driver = VGA;
        int mode = VGAMed;
        InitGraph(driver, mode, "");
        return GraphResult() == grOk;
    }();
    if (!graphics) abort();
    putInput("KUVA.frc", data, size);
    try {
        loadPicture(0, 0, OrPut, "KUVA.frc");
    } catch (const FuzzHalt&) {
    }
    return 0;
}

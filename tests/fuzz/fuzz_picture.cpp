// KUVA.frc drawn on the graphics surface as the mode screens draw it.

#include "fuzzhost.h"
#include "platform/graph.h"
#include "shell/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enterFuzzFolder();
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

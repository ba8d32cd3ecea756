#pragma once
// What every fuzz target shares: a host whose halt (a run-time error is an
// expected end for a damaged file) unwinds back to the target, and a private
// folder the input is written into as the file the loader reads. The run-time
// errors' lines stay on standard error, beside the sanitizers' reports.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/quiethost.h"

struct FuzzHalt {
    int status;  // the run-time error's number
};

class FuzzHost final : public QuietHost {
public:
    [[noreturn]] void halt(int status) override { throw FuzzHalt{status}; }
    void onRuntimeError(int, std::string_view) override {}
};

inline FuzzHost& fuzzHost() {
    static FuzzHost host;
    return host;
}

// The year of the host's clock, which dates the files a target saves.
inline int fuzzHostYear() { return fuzzHost().clock.year; }

// Enters a fresh temporary folder and installs the host, once; the folder is
// removed at exit. (Corpus folders are then best given as absolute paths.)
inline void enterFuzzFolder() {
    static char folder[] = "/tmp/dayvane-fuzz-XXXXXX";
    static bool entered = false;
    if (entered) return;
    entered = true;
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) abort();
    std::atexit([] {
        for (const char* name :
             {"box.dat", "puhnum.dat", "20122026.dat", "21122026.dat", "KUVA.frc"})
            unlink(name);
        if (chdir("/") == 0) rmdir(folder);
    });
    setHost(&fuzzHost());
}

// Writes the input as the named file of the folder.
inline void putInput(const char* name, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(name, "wb");
    if (file == nullptr) abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) abort();
    std::fclose(file);
}

// Any bytes as a backup archive to restore: no crash, no hang, nothing written
// outside the folder it is restored into, and anything but a whole archive of
// ours refused.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "backuparchive.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path work =
        fs::temp_directory_path() / ("dayvane-backup-fuzz-" + std::to_string(::getpid()));
    std::error_code error;
    fs::remove_all(work, error);
    fs::create_directories(work / "box", error);
    const fs::path archive = work / "in.tar.gz";
    if (FILE* f = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    (void)readManifest(archive.string());
    std::string why;
    const ExtractResult result = extractBackup(archive.string(), (work / "box/out").string(), why);
    if (result != ExtractResult::Done && why.empty()) __builtin_trap();
    // Nothing but the archive and what was restored into box/.
    for (const auto& entry : fs::directory_iterator(work))
        if (entry.path() != archive && entry.path() != work / "box") __builtin_trap();
    for (const auto& entry : fs::directory_iterator(work / "box"))
        if (entry.path() != work / "box/out") __builtin_trap();
    fs::remove_all(work, error);
    return 0;
}

// Any bytes through the sync's configuration reader: a file it takes names
// only collections it can use, and one it refuses says where and why.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sync/collections.h"
#include "sync/syncconfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SyncConfig config;
    ConfigError error;
    if (!parseSyncConfig(text, "/home/fuzz", config, error)) {
        if (error.reason.empty() || error.line < 0) __builtin_trap();
        return 0;
    }
    for (const auto* list : {&config.calendars, &config.contacts})
        for (const CollectionConfig& c : *list)
            if (!usableCollectionName(c.name) || c.path.empty() || c.path[0] != '/' ||
                c.path.find('\0') != std::string::npos)
                __builtin_trap();
    if (config.alarmMinutes && *config.alarmMinutes < 0) __builtin_trap();
    return 0;
}

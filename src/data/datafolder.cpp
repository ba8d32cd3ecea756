#include "data/datafolder.h"

#include <cstdlib>

namespace {

std::string absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return value;
}

}  // namespace

std::string defaultDataFolder() {
    std::string base = absoluteEnv("XDG_DATA_HOME");
    if (base.empty()) {
        std::string home = absoluteEnv("HOME");
        if (home.empty()) return {};
        base = home + "/.local/share";
    }
    return base + "/dayvane";
}

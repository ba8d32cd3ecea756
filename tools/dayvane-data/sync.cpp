// dayvane-data sync: not there yet.

#include <cstdio>

#include "commands.h"
#include "status.h"

int runSync(const Options&) {
    std::fprintf(stderr, "dayvane-data: sync is not available in this version\n");
    return ExitUsage;
}

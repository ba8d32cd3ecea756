#include "platform/host.h"

#include <cstdio>
#include <cstdlib>

namespace {
Host* currentHost = nullptr;  // set once by the executable (or a test) before the program runs
}

Host& host() {
    if (currentHost == nullptr) {
        std::fputs("dayvane: no host installed\n", stderr);
        std::abort();
    }
    return *currentHost;
}

void setHost(Host* h) { currentHost = h; }

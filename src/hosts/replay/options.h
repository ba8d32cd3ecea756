#pragma once
// The command line of dayvane-replay.

#include <string>
#include <vector>

#include "hosts/replay/replay_host.h"

struct ReplayArguments {
    ReplayConfig config;  // the run, when the arguments are good
    std::string error;    // why they are not; empty when they are
    bool help = false;    // --help: print the usage and stop
};

// Parses the arguments (without the program name). Relative output paths
// (--shots, --trace, --printer-out) are made absolute, since the run changes to --dir.
ReplayArguments parseReplayArguments(const std::vector<std::string>& args);

// The usage text, ending in a line end.
const char* replayUsage();

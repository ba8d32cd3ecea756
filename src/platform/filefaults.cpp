/*
 * Makes chosen file operations fail on demand, so that the handling of such failures can be tried
 * out. A setting, given directly or through the environment, is parsed into the one shared fault
 * record, and then the hook is installed. From then on the hook counts each operation reported to
 * it and answers 0 to let it proceed or an errno value to fail it. Each successful install starts
 * the count again.
 */
#include "platform/filefaults.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/fileops.h"

namespace {

enum class FaultAction { List, Fail, Kill, Full };

struct FileFaults {
    FaultAction action = FaultAction::List;
    long target = 0;     // the operation's number, from 1
    int error = 0;       // the errno value it fails with
    long count = 0;      // operations so far
    std::string prefix;  // Full: where the disk is full
};
FileFaults faults;

// A relative name is completed with the current folder first, since the prefix is compared as
// plain text from the start of the path.
bool onFullDisk(std::string_view name) {
    std::string path(name);
    if (!path.starts_with("/")) {
        char here[PATH_MAX];
        if (getcwd(here, sizeof here) == nullptr) return false;
        path = std::string(here) + "/" + path;
    }
    return path.starts_with(faults.prefix);
}

int onFileOp(FileOp op, std::string_view name) {
    // Counted before the comparison, so the first operation is 1. With "3:EIO" the third gets EIO,
    // and the fourth goes through again.
    ++faults.count;
    switch (faults.action) {
        case FaultAction::List:
            std::fprintf(stderr, "file-op %ld %.*s %.*s\n", faults.count,
                         int(fileOpName(op).size()), fileOpName(op).data(), int(name.size()),
                         name.data());
            return 0;
        case FaultAction::Kill:
            // SIGKILL cannot be caught, so no destructor runs and temporary files stay behind, as
            // after a real kill.
            if (faults.count == faults.target) raise(SIGKILL);
            return 0;
        case FaultAction::Fail:
            return faults.count == faults.target ? faults.error : 0;
        case FaultAction::Full:
            // Every write under the prefix fails, not just one; other operations there still go
            // through.
            return op == FileOp::Write && onFullDisk(name) ? ENOSPC : 0;
    }
    return 0;
}

int errnoNamed(std::string_view name) {
    if (name == "EIO") return EIO;
    if (name == "ENOSPC") return ENOSPC;
    if (name == "EACCES") return EACCES;
    return 0;
}

}  // namespace

bool installFileFaults(const std::string& value, std::string& error) {
    if (value == "list") {
        faults = {};
        setFileOpHook(onFileOp);
        return true;
    }
    // A bare "full:" names no prefix; it falls through to the number parsing and is refused there.
    if (value.starts_with("full:") && value.size() > 5) {
        faults = {FaultAction::Full, 0, ENOSPC, 0, value.substr(5)};
        setFileOpHook(onFileOp);
        return true;
    }
    // "3:EIO" splits into target 3 and the name EIO. Digits must fill everything before the colon,
    // so "3x:EIO" is refused, as are 0 and a number without a colon.
    const size_t colon = value.find(':');
    long target = 0;
    const char* end = value.data() + (colon == std::string::npos ? value.size() : colon);
    auto [stop, ec] = std::from_chars(value.data(), end, target);
    const std::string_view what =
        colon == std::string::npos ? std::string_view() : std::string_view(value).substr(colon + 1);
    const int err = errnoNamed(what);
    if (ec != std::errc() || stop != end || target < 1 || (what != "kill" && err == 0)) {
        error =
            "DAYVANE_FILE_FAULT is list, N:EIO, N:ENOSPC, N:EACCES, N:kill or full:PREFIX, not " +
            value;
        return false;
    }
    faults = {what == "kill" ? FaultAction::Kill : FaultAction::Fail, target, err, 0, {}};
    setFileOpHook(onFileOp);
    return true;
}

bool installFileFaultsFromEnvironment(std::string& error) {
    const char* value = std::getenv("DAYVANE_FILE_FAULT");
    // An unset variable counts as success and installs no hook.
    return value == nullptr || installFileFaults(value, error);
}

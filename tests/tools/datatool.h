#pragma once
// Helpers of the dayvane-data tests of search, agenda --json, remind, the
// backups and the sync: a test folder's marks and note files as the organiser
// writes them, and a run of the tool on it with its own XDG folders.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "exchange/calendarevent.h"
#include "support/buildpaths.h"
#include "support/replay.h"

namespace datatool {

inline constexpr const char* Today = "2026-12-20";  // a Sunday; the window is 2025 … 2027

// The run's environment: XDG_DATA_HOME (the backups) and XDG_CONFIG_HOME (no
// configuration file, unless the test writes one) in the test's outputs.
inline std::vector<std::string> environment(const TempDir& dir) {
    return {"XDG_DATA_HOME=" + (dir.outputs() / "xdg").string(),
            "XDG_CONFIG_HOME=" + (dir.outputs() / "config").string(), "TZ=UTC", "LC_ALL=C.UTF-8",
            "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
}

inline ProcessRun run(const TempDir& dir, const std::vector<std::string>& args,
                      const std::string& today = Today) {
    std::vector<std::string> command = {testpaths::dataTool, "--dir", dir.path().string(), "--date",
                                        today};
    command.insert(command.end(), args.begin(), args.end());
    return runProcess(command, environment(dir));
}

// One sync of the folder of DIR on TODAY with the vdirs "calendar" and
// "contacts" of its outputs (or the calendars and address books given, each
// a folder of the outputs), as the sync's killed-run tests and models run it.
// The backup it makes before it writes goes to a folder of its own (RUN numbers
// it): a folder that equals its newest backup gets none, so a run's file calls
// (where a kill lands) would depend on the runs before it.
inline ProcessRun syncRun(const TempDir& dir, const char* today, int run,
                          std::vector<std::string> environment, bool mayBeKilled,
                          const std::vector<std::string>& calendars = {"calendar"},
                          const std::vector<std::string>& contacts = {"contacts"}) {
    environment.push_back("XDG_DATA_HOME=" +
                          (dir.outputs() / ("xdg-" + std::to_string(run))).string());
    environment.push_back("XDG_CONFIG_HOME=" + (dir.outputs() / "config").string());
    std::vector<std::string> command = {
        testpaths::dataTool, "--dir", dir.path().string(), "--date", today, "sync"};
    for (const std::string& c : calendars)
        command.insert(command.end(), {"--calendar", (dir.outputs() / c).string()});
    for (const std::string& c : contacts)
        command.insert(command.end(), {"--contacts", (dir.outputs() / c).string()});
    return runProcess(command, environment, {}, std::nullopt, mayBeKilled);
}

// A box.dat dated 2026 with the days marked (slot 1 is 2025 … 3 is 2027).
inline void putMarks(TempDir& dir, const std::vector<CivilDay>& days) {
    std::string bytes(2232, '\0');
    for (const CivilDay& d : days)
        bytes[2 * ((d.year - 2025) * 372 + (d.month - 1) * 31 + (d.day - 1))] = 1;
    dir.put("box.dat", bytes);
    dir.setYear("box.dat", 2026);
}

// Note lines (code page 437) as the organiser writes them: 25 lines ended by CR LF.
inline std::string noteFile(const std::vector<std::string>& lines) {
    std::string bytes;
    for (size_t n = 0; n < 25; ++n) bytes += (n < lines.size() ? lines[n] : " ") + "\r\n";
    return bytes;
}

// A file of the test's folders whole, or written whole (its folders made).
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace datatool

#include "hosts/desktop/commandline.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "data/datafolder.h"

namespace fs = std::filesystem;

namespace {

DesktopArguments usageError(std::string error) {
    return DesktopArguments{DesktopAction::UsageError, {}, std::move(error)};
}

// mkdir for each missing folder of the path, mode 0700: nobody else reads one
// person's notes and cards.
bool makeFolders(const fs::path& dir, std::string& error) {
    fs::path built;
    for (const fs::path& part : dir) {
        built /= part;
        if (mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot make the data folder " + built.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// Copies the picture beside its final name and renames it there, so that an
// interrupted copy never leaves a short KUVA.frc behind.
void putPicture(const std::string& picture) {
    std::error_code ec;
    if (picture.empty() || fs::exists("KUVA.frc", ec)) return;
    const fs::path partial = "KUVA.frc.partial";
    if (fs::copy_file(picture, partial, fs::copy_options::overwrite_existing, ec)) {
        fs::rename(partial, "KUVA.frc", ec);
    }
    if (ec) fs::remove(partial, ec);
}

bool isFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The folder holds the path, as folders: /a/b holds /a/b/c but not /a/bc.
bool holds(const fs::path& folder, const fs::path& path) {
    auto [end, unused] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

}  // namespace

DesktopArguments parseDesktopArguments(const std::vector<std::string>& args) {
    DesktopArguments parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help") return DesktopArguments{DesktopAction::Help, {}, {}};
        if (arg == "--version") return DesktopArguments{DesktopAction::Version, {}, {}};
        if (arg == "--dir" || arg.starts_with("--dir=")) {
            std::string dir;
            if (arg == "--dir") {
                if (i + 1 == args.size()) return usageError("--dir needs a folder");
                dir = args[++i];
            } else {
                dir = arg.substr(6);
            }
            if (dir.empty()) return usageError("--dir needs a folder");
            parsed.dir = dir;
        } else if (arg.starts_with("-")) {
            return usageError("unknown option " + arg);
        } else {
            return usageError("unexpected argument " + arg);
        }
    }
    return parsed;
}

const char* desktopUsage() {
    return "usage: dayvane [--dir DIR] [--help] [--version]\n"
           "\n"
           "  --dir DIR   keep the organiser's files in DIR (default:\n"
           "              ${XDG_DATA_HOME:-$HOME/.local/share}/dayvane)\n"
           "  --help      print this and exit\n"
           "  --version   print the version and exit\n";
}

bool enterDataFolder(const std::string& dir, const std::string& picture, std::string& error) {
    fs::path folder = dir.empty() ? fs::path(defaultDataFolder()) : fs::path(dir);
    if (folder.empty()) {
        error = "no data folder: HOME is not set; name one with --dir DIR";
        return false;
    }
    if (!makeFolders(folder, error)) return false;
    if (chdir(folder.c_str()) != 0) {
        error = "cannot enter the data folder " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    putPicture(picture);
    return true;
}

std::string shippedPicture(const std::string& executable) {
    std::error_code ec;
    const fs::path program = fs::weakly_canonical(executable, ec);
    const fs::path installed = program.parent_path().parent_path() / "share/dayvane/KUVA.frc";
    if (!ec && isFile(installed)) return installed.string();
    const fs::path build = fs::weakly_canonical(DAYVANE_BUILD_DIR, ec);
    if (!ec && holds(build, program) && isFile(build / "KUVA.frc")) {
        return (build / "KUVA.frc").string();
    }
    return {};
}

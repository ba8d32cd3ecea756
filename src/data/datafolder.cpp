#include "data/datafolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/atomicfile.h"

namespace fs = std::filesystem;

namespace {

std::string absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return value;
}

// The folder as its messages name it: absolute, as entered.
std::string absolute(const std::string& path) {
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

std::string withReason(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// mkdir for each missing folder of the path; empty, or the message.
std::string makeFolders(const std::string& path) {
    fs::path built;
    for (const fs::path& part : fs::path(path)) {
        built /= part;
        if (mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
            return withReason("cannot make the data folder", built.string());
        }
    }
    return {};
}

// The temporary files of the organiser's saves, and of a picture being put in.
bool isLeftoverName(std::string_view name) {
    return isOwnFileName(name) || name == PictureFileName;
}

// Copies the picture in as one atomic replace, so that an interrupted copy never
// leaves a short KUVA.frc behind.
void putPicture(const std::string& picture) {
    struct stat st;
    if (picture.empty() || stat(PictureFileName, &st) == 0) return;
    const std::optional<std::string> bytes = readFileBytes(picture);
    if (bytes) (void)replaceAtomically(PictureFileName, *bytes);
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

std::string defaultDataFolder() {
    std::string base = absoluteEnv("XDG_DATA_HOME");
    if (base.empty()) {
        std::string home = absoluteEnv("HOME");
        if (home.empty()) return {};
        base = home + "/.local/share";
    }
    return base + "/dayvane";
}

bool isOwnFileName(std::string_view name) {
    if (name == "box.dat" || name == "puhnum.dat") return true;
    if (name.size() < 7 || name.size() > 12 || !name.ends_with(".dat")) return false;
    for (char c : name.substr(0, name.size() - 4)) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

FolderStatus DataFolder::fail(FolderStatus status, std::string error) {
    error_ = std::move(error);
    return status;
}

FolderStatus DataFolder::open(const DataFolderRequest& request) {
    const std::string& path = request.path;
    struct stat st;
    if (request.make) {
        if (std::string error = makeFolders(path); !error.empty()) {
            return fail(FolderStatus::CannotMake, error);
        }
    } else if (stat(path.c_str(), &st) != 0) {
        return fail(FolderStatus::Missing, "no data folder " + path);
    }
    if (chdir(path.c_str()) != 0) {
        return fail(FolderStatus::CannotEnter, withReason("cannot enter the data folder", path));
    }
    if (request.use == FolderUse::Write) {
        switch (lock_.acquire(".")) {
            case LockResult::Held:
                break;
            case LockResult::Busy:
                return fail(FolderStatus::Busy, alreadyRunningMessage(absolute(path)));
            case LockResult::Failed:
                return fail(FolderStatus::CannotLock,
                            withReason("cannot lock the data folder", absolute(path)));
        }
    }
    // Held (or a copy of its own), the folder's leftovers are no other copy's.
    if (request.use != FolderUse::Read) removeInterruptedReplacements(".", isLeftoverName);
    putPicture(request.picture);
    return FolderStatus::Open;
}

std::string shippedPictureOf(const std::string& executable, const std::string& buildDir) {
    std::error_code ec;
    const fs::path program = fs::weakly_canonical(executable, ec);
    const fs::path installed =
        program.parent_path().parent_path() / "share/dayvane" / PictureFileName;
    if (!ec && isFile(installed)) return installed.string();
    const fs::path build = fs::weakly_canonical(buildDir, ec);
    if (!ec && !buildDir.empty() && holds(build, program) && isFile(build / PictureFileName))
        return (build / PictureFileName).string();
    return {};
}

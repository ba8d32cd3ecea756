// Finding and loading the iCalendar codec's module: beside the program (the
// build tree), else where the package installs it, named from the program's
// folder (DAYVANE_CALENDAR_MODULE_DIR, relative to the prefix), never from a
// search path or the working folder.

#include "calendarcodec.h"

#include <unistd.h>

#include <climits>

#include "sharedlibrary.h"

namespace {

// The folder of the running program, "" when it cannot be told.
std::string programFolder() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    const std::string program(path, static_cast<size_t>(n));
    return program.substr(0, program.rfind('/'));
}

const CalendarCodec* loadCalendarCodec(std::string& why) {
    const std::string folder = programFolder();
    if (folder.empty()) {
        why = "cannot tell where the program is";
        return nullptr;
    }
    void* library = nullptr;
    for (const std::string& path :
         {folder + "/" + CalendarModuleName,
          folder + "/../" + DAYVANE_CALENDAR_MODULE_DIR + "/" + CalendarModuleName}) {
        if (::access(path.c_str(), F_OK) != 0) continue;
        library = openSharedLibrary(path.c_str(), why);
        if (library == nullptr) return nullptr;
        break;
    }
    if (library == nullptr) {
        why = std::string("no ") + CalendarModuleName + " beside the program or in ../" +
              DAYVANE_CALENDAR_MODULE_DIR;
        return nullptr;
    }
    const CalendarCodec* (*codecOf)() = nullptr;
    if (!bindFunction(library, CalendarCodecFunction, codecOf, why)) return nullptr;
    const CalendarCodec* codec = codecOf();
    if (codec == nullptr || codec->version != CalendarCodecVersion) {
        why = std::string(CalendarModuleName) + " is of another build";
        return nullptr;
    }
    return codec;
}

}  // namespace

const CalendarCodec* calendarCodec(std::string& why) {
    static std::string loadError;
    static const CalendarCodec* const codec = loadCalendarCodec(loadError);
    if (codec == nullptr) why = "the iCalendar codec cannot be loaded: " + loadError;
    return codec;
}

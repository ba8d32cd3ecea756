#pragma once
// A library that only some commands need, loaded when one of them first needs
// it rather than at every start: the notification and drawing libraries bring
// glib, pixman, freetype and the rest with them, which would otherwise cost each
// import, export and search their loading time. The Debian package still
// depends on them (packaging/CMakeLists.txt), as the binary no longer names them.

#include <dlfcn.h>

#include <string>

// The library by its file name (its soname), kept loaded until the program
// ends; null, with dlerror's reason in why, when it cannot be loaded.
inline void* openSharedLibrary(const char* name, std::string& why) {
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        why = reason != nullptr ? reason : std::string("cannot load ") + name;
    }
    return library;
}

// One function of the library (or of a library it depends on) into its
// pointer; false, with the missing name in why, when there is none.
template <typename Function>
bool bindFunction(void* library, const char* name, Function& function, std::string& why) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr) why = std::string("no function ") + name + " in the library";
    return function != nullptr;
}

// The table of a library's functions, bound by bindAll from the library loaded
// by its file name at the first call and kept; the same table, or null with
// the same reason ("WHAT cannot be loaded: …") in why, at every later call.
template <typename Table>
const Table* sharedLibraryTable(const char* name, const char* what,
                                bool (*bindAll)(void* library, Table& table, std::string& why),
                                std::string& why) {
    static std::string loadError;
    static const Table* const table = [&]() -> const Table* {
        void* library = openSharedLibrary(name, loadError);
        if (library == nullptr) return nullptr;
        static Table bound;
        if (bindAll(library, bound, loadError)) return &bound;
        dlclose(library);
        return nullptr;
    }();
    if (table == nullptr) why = std::string(what) + " cannot be loaded: " + loadError;
    return table;
}

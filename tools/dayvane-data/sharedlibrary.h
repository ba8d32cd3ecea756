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

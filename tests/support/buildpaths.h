#pragma once
// Where the build keeps what the tests run and read. The paths are compiled
// into buildpaths.cpp alone, so that no other test file depends on where the
// tree or its build folder is: every clone of the tree compiles them the same,
// and a compiler cache can give one clone's objects to another.

namespace testpaths {

extern const char* const replay;        // dayvane-replay
extern const char* const dataTool;      // dayvane-data; empty when it is not built
extern const char* const frctool;       // frctool; empty when it is not built
extern const char* const fixtures;      // tests/fixtures
extern const char* const picture;       // the build's KUVA.frc
extern const char* const golden;        // tests/golden
extern const char* const goldenOutput;  // the build's folder for pages that differ

}  // namespace testpaths

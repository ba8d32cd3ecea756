#pragma once
// A property a fuzz target checks: when it does not hold, the check's line goes
// to standard error before the abort, so that a crash artifact says which
// property broke.

#include <cstdio>
#include <cstdlib>

inline void requireAt(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
}
#define require(condition) requireAt((condition), __LINE__)

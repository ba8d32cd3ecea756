#pragma once
// An entry of an address book that a reader left out, with where it starts:
// the import reports each one with its line.

#include <string>

struct SkippedEntry {
    int line = 0;     // the line the entry starts on
    std::string why;  // "a line longer than 8 MiB", ...
};

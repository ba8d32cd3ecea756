#pragma once
// The file operations of a run, as DAYVANE_FILE_FAULT=list writes them to
// standard error ("file-op N OP NAME"), for the kill and fault sweeps.

#include <sstream>
#include <string>
#include <vector>

struct FileOpLine {
    long number = 0;
    std::string op;
    std::string name;
};

inline std::vector<FileOpLine> fileOps(const std::string& err) {
    std::vector<FileOpLine> ops;
    std::istringstream lines(err);
    for (std::string word; lines >> word;) {
        if (word != "file-op") continue;
        FileOpLine line;
        lines >> line.number >> line.op >> line.name;
        ops.push_back(line);
    }
    return ops;
}

// An operation that takes part in changing a file: creating the temporary file,
// writing, syncing, renaming, syncing the folder, erasing, and the close of a
// file just written or synced (not of one read).
inline bool changesAFile(const std::vector<FileOpLine>& ops, size_t i) {
    const std::string& op = ops[i].op;
    if (op == "close") {
        return i > 0 && ops[i - 1].name == ops[i].name &&
               (ops[i - 1].op == "write" || ops[i - 1].op == "sync");
    }
    return op == "create" || op == "write" || op == "sync" || op == "rename" ||
           op == "sync-folder" || op == "erase";
}

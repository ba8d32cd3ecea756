#pragma once
// File faults for the robustness tests, chosen by the environment variable
// DAYVANE_FILE_FAULT of dayvane-replay. The file operations of a run (files.h)
// are numbered from 1:
//   list          each operation is written to standard error: "file-op N OP NAME"
//   N:EIO         operation N fails with EIO (also ENOSPC, EACCES)
//   N:kill        the process kills itself with SIGKILL just before operation N

#include <string>

// Installs the hook the value asks for; false, with the reason, for a value of
// another form.
bool installFileFaults(const std::string& value, std::string& error);

#pragma once
// File faults for the kill and fault tests of every program (dayvane-replay,
// dayvane-data), chosen by the environment variable DAYVANE_FILE_FAULT. The
// file operations of a run (fileops.h) are numbered from 1:
//   list          each operation is written to standard error: "file-op N OP NAME"
//   N:EIO         operation N fails with EIO (also ENOSPC, EACCES)
//   N:kill        the process kills itself with SIGKILL just before operation N,
//                 as a power cut would stop it
//   full:PREFIX   every write to a file whose path begins with PREFIX fails with
//                 ENOSPC, as on a full disk (a relative name is taken from the
//                 current folder)

#include <string>

// Installs the hook the value asks for; false, with the reason, for a value of
// another form.
bool installFileFaults(const std::string& value, std::string& error);
// Installs the hook DAYVANE_FILE_FAULT asks for, if it is set; false, with the
// reason, for a value of another form.
bool installFileFaultsFromEnvironment(std::string& error);

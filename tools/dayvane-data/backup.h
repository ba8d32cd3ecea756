#pragma once
// The backups of the data folder.

#include "commands.h"

int runBackup(const Options& options);
int runBackups(const Options& options);
int runRestore(const Options& options);

// Inside a writing command's work (the folder held and entered): makes a backup
// unless the newest one already holds the folder as it is. Not 0 (and a
// message) when it cannot, and then the command must write nothing.
int backupBeforeWriting(const Options& options);

// Removes what restores stopped by a kill or a power cut left beside the data
// folder (".dayvane-restore-PID": the archive's files, or the folder as it was
// before the swap), once their processes have gone: those are in their
// archive or in the backup the restore made. Every command does it first.
void removeStoppedRestores(const std::string& dir);

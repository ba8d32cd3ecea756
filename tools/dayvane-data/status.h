#pragma once
// The statuses of dayvane-data, apart from the organiser's run-time error numbers.

inline constexpr int ExitDone = 0;
inline constexpr int ExitUsage = 64;      // unknown option, bad value
inline constexpr int ExitInvalid = 65;    // input not valid; nothing was written
inline constexpr int ExitNoInput = 66;    // an input file is missing or unreadable
inline constexpr int ExitNoService = 69;  // no notification service
inline constexpr int ExitCantWrite = 73;  // an output cannot be written
// The iCalendar codec's module cannot be loaded.
inline constexpr int ExitUnavailable = 69;
// 75, the folder locked by a running copy: ExitFolderLocked of data/folderlock.h

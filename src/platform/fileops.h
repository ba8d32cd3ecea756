#pragma once
// Every file operation, as a test watches it. A hook, when set, is asked before
// each; it returns 0 to let the operation run, or an errno value it then fails
// with. Only a program's fault tests set one (filefaults.h).

#include <string_view>

enum class FileOp { Open, Read, Close, Create, Write, Sync, Rename, SyncFolder, Erase };
std::string_view fileOpName(FileOp op);
using FileOpHook = int (*)(FileOp op, std::string_view name);
void setFileOpHook(FileOpHook hook);

// Asks the hook, if any, before an operation on the named file: 0 to go on, or
// the errno value the operation is to fail with (errno is then set to it).
int injectedFileFault(FileOp op, std::string_view name);

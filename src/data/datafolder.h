#pragma once
// Where the organiser's data folder is when no --dir names one.

#include <string>

// ${XDG_DATA_HOME:-$HOME/.local/share}/dayvane. An XDG_DATA_HOME that is empty
// or not absolute is ignored, as the XDG base directory rules say. Empty when
// neither variable gives an absolute folder.
std::string defaultDataFolder();

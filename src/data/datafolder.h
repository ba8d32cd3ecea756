#pragma once
// The data folder: where it is when no --dir names one, the organiser's own
// file names in it, and the one way every program opens it.

#include <string>
#include <string_view>

#include "data/folderlock.h"

// ${XDG_DATA_HOME:-$HOME/.local/share}/dayvane. An XDG_DATA_HOME that is empty
// or not absolute is ignored, as the XDG base directory rules say. Empty when
// neither variable gives an absolute folder.
std::string defaultDataFolder();

// The organiser's own file names: box.dat, puhnum.dat and the note files (the
// day, month and year's digits, then ".dat").
bool isOwnFileName(std::string_view name);

// The background picture the organiser shows; the program itself only reads it.
inline constexpr const char* PictureFileName = "KUVA.frc";

// The picture shipped with the program at executable: share/dayvane/KUVA.frc
// beside its bin/ folder when installed, else buildDir's KUVA.frc when the
// program runs from that build tree; empty when there is none.
std::string shippedPictureOf(const std::string& executable, const std::string& buildDir);

// How a program uses the folder it opens.
enum class FolderUse {
    Read,     // reads only: no lock, nothing removed (every save is an atomic replace)
    Write,    // may write: holds the folder's lock, and removes what saves cut short left
    OwnCopy,  // a copy no other program sees (the web page's): no lock, leftovers removed
};

struct DataFolderRequest {
    std::string path;
    FolderUse use = FolderUse::Write;
    // Makes the folder and each missing folder above it, mode 0700: nobody else
    // reads one person's notes and cards.
    bool make = false;
    // A KUVA.frc put into the folder when it has none; empty: none. A picture
    // that cannot be copied is left to the program, which reports the missing file.
    std::string picture;
};

enum class FolderStatus {
    Open,         // entered (and held, for a writer)
    Missing,      // not there, and not to be made
    CannotMake,   // it or a folder above it cannot be made
    CannotEnter,  // not a folder, or no access
    Busy,         // another running copy holds it
    CannotLock,   // the lock cannot be taken
};

// Opens the data folder for the program: makes it when asked, makes it the
// current directory (the organiser names its files relative to it), takes the
// lock, removes the temporary files of saves that were cut short, and puts the
// picture in. The lock is held until the object goes or the program ends.
class DataFolder {
public:
    FolderStatus open(const DataFolderRequest& request);
    // What went wrong, for the program's message ("cannot make the data folder
    // DIR: reason", "Dayvane is already running on DIR").
    const std::string& error() const { return error_; }

private:
    FolderStatus fail(FolderStatus status, std::string error);

    FolderLock lock_;
    std::string error_;
};

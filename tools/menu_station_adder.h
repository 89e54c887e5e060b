// Adding a station to the station list of an existing menu file "MM.DAT"
// (the list of main choice 10, the last list of the file), leaving every
// other byte as it is.
#pragma once

#include <string>

#include "platform/file_system.h"
#include "tools/menu_maker.h"

namespace tools {

// The submenu entry of a station: the title's first letter (upper case) as
// its letter, the title, the station file as its path.
windows::SubMenuEntry StationEntry(const StationChoice& station);

// The warning for a station whose file is not there where the desk looks
// for it (relative to the current directory, then to the user directory
// `userDir`), or "" when it is there. The station may be made later: the
// menu is written either way.
std::string MissingStationWarning(const StationChoice& station, const std::string& userDir);

// Appends the station to the menu file's bytes. False (with the problem)
// when the bytes are not a whole menu file (a list that runs past the end,
// bytes after the last list, a station list whose items are not 102 bytes)
// or the list is full: such a file is not changed.
bool AddStationToMenu(std::string* menuFile, const StationChoice& station, std::string* problem);

// Writes `bytes` as the menu file `path` through a new file beside it
// (windows::ReplaceMenuFile, durably with `syncs`): a failure leaves the
// old file as it was, and the new file is removed.
platform::DosCode ReplaceWholeFile(platform::FileSystem& files, const std::string& path, const std::string& bytes,
                                   bool syncs);

}  // namespace tools

// menuprep's work: a first menu file "MM.DAT" for a user. Ten main entries
// (1 the message center, 10 the station list, the others commands and two
// submenus), nine submenu lists (choices 2..10), the station list holding
// one entry per station.
//
// A command the shell hands off is the entry's Path (40 characters) followed
// by its Comm (20), run by the launcher with the user's shell; so Path holds
// the program with its options and Comm further arguments.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/beneath.h"
#include "platform/file_system.h"
#include "windows/menu_file.h"

namespace tools {

struct StationChoice {
  std::string title;  // the caption of the ticker, at most 40 characters
  std::string path;   // the station file, at most 40 characters
};

struct MenuPlan {
  std::string userName;           // header field (the shell rewrites it)
  std::uint16_t newsDelay = 60;   // ms per ticker step
  std::vector<StationChoice> stations;
  // Commands found on PATH when the plan is made; tests pass their own.
  std::string editor = "vi";      // e.g. nano, else vi
  bool haveTop = true;
  bool haveCal = true;
};

// Parses "TITLE=PATH". False (with a reason) when there is no "=", a part is
// empty or longer than its field (40 characters each).
bool ParseStationChoice(const std::string& text, StationChoice* station, std::string* problem);

// Looks up the optional programs on PATH (nano / vi, top, cal).
void FindDemoPrograms(MenuPlan* plan);

// The contents of the menu file for a plan.
windows::MenuFileContents BuildMenuContents(const MenuPlan& plan);

// Makes the menu directory `dir` where it is missing (its name synced into
// its parent with `syncs`) and holds it, writable by its owner alone: the
// menu names the commands the desk runs as its user, and the desk refuses
// a directory that others may write. nullptr with the problem.
std::unique_ptr<platform::DirectoryHandle> HoldMenuDirectory(platform::FileSystem& files, const std::string& dir,
                                                             bool syncs, std::string* problem);

// Writes the menu of `plan` as "MM.DAT" in the held menu directory, in the
// place of an existing one (windows::WriteMenuFile: old or new, durably
// with `syncs`), writable by its owner alone (an old file is made so
// first: the new one takes its bits). 0 or the first failure.
platform::DosCode WriteFirstMenu(platform::FileSystem& files, const platform::DirectoryHandle& held,
                                 const MenuPlan& plan, bool syncs);

}  // namespace tools

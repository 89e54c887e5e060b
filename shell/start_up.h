// Start-up of the shell: the run state and the desk are built in a fixed
// order, because the menu file is one stream read front to back (the main
// menu first, the nine submenus after the user-list work), the message
// center needs the user's record and the ticker needs the StationList.
#pragma once

#include <string>

#include "platform/file_system.h"
#include "shell/arguments.h"

namespace shell {

struct RunState;

inline constexpr char kMenuFileMissing[] = "MM.DAT not found! Press any key to exit";
inline constexpr char kMenuNotPrivate[] = "MM.DAT not private! Press any key to exit";
inline constexpr char kUserListMissing[] = "User List not found! Press any key to exit";
inline constexpr char kUserNotRegistered[] = "User not registered! Press any key to exit";

// Builds the run state from the arguments and draws the desk.
void StartUp(RunState& run, const Arguments& arguments);

// A failed start-up check: the message at column 5, row 10, a wait until a
// key is pressed (the key is left unread), "ESC" handed off, and the end of
// the program with `exitCode` (shell/exit_codes.h). Nothing is written to
// any file. The message stays on the terminal after the end, and `reason`
// (the file and the real cause) is the line for standard error.
[[noreturn]] void FatalStartup(RunState& run, const std::string& message, int exitCode, const std::string& reason);

// The reason line for a file that did not open: its name and the
// operating system's cause, else the text of the DOS code.
std::string OpenFailure(const std::string& path, bool forWriting, int dosCode);

// The first drawing of the whole desk.
void DrawDesk(RunState& run);

}  // namespace shell

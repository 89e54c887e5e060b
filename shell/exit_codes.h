// The exit status of deskhall, as its manual page lists it. A launcher
// passes a failure on (deskrun exits with the same code).
#pragma once

#include "keyfiles/error_report.h"

namespace shell {

inline constexpr int kExitOk = 0;              // a command handed off, or Esc, or Ctrl-C
inline constexpr int kExitFailure = 1;         // anything unforeseen (its text on standard error)
inline constexpr int kExitMenuFile = 3;        // "MM.DAT not found!"
inline constexpr int kExitUserList = 4;        // "User List not found!"
inline constexpr int kExitNotRegistered = 5;   // "User not registered!"
inline constexpr int kExitFatalError = keyfiles::kFatalErrorExitCode;  // the VIRIDED.ERR report
inline constexpr int kExitNoTerminal = 7;      // no terminal, or TERM unset, unknown or unable to place the cursor
inline constexpr int kExitUnsafeNetwork = 8;   // the user directory is on a file system without locks across clients

static_assert(kExitFatalError == 6);

}  // namespace shell

// The words of the platform's DOS codes (file_system.h), beside the codes:
// what any layer needs to tell a failure, without the keyed-file engine.
// The engine adds the texts of its own codes (keyfiles/error_report.h).
#pragma once

#include <string>

#include "platform/file_system.h"

namespace platform {

// The text of a DOS code ("File not found", "Disk write error", "Lock
// lost, change stopped"); "" for a code the platform does not know.
std::string DosCodeText(DosCode code);

// "error <code>": the words for a code that no table knows.
std::string UnknownCodeText(int code);

// The cause of a failure with `code` in words for the user: the operating
// system's own where the code came from an errno (ErrnoTextOf: "Permission
// denied", "No space left on device"), else DosCodeText, else
// UnknownCodeText.
std::string CauseText(DosCode code);

}  // namespace platform

// Why a file does not open, in the operating system's own words, for the
// line a program leaves on standard error: "Permission denied" is not
// "No such file or directory", though both are one DOS code.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace platform {

// Opens `path` as the file systems do (exact name, then its case-blind
// match; for reading and writing, or reading only) and closes it again.
// Returns the cause of the failure ("Permission denied", "Is a
// directory", ...), or "" when it opens now.
std::string OpenFailureCause(const std::string& path, bool forWriting);

// The same as a DOS code, its errno noted for ErrnoTextOf: kOk when it
// opens now, kFileNotFound / kPathNotFound when it is not there.
DosCode OpenFailureCode(const std::string& path, bool forWriting);

// The same for a directory: why `path` does not open as a directory
// ("No such file or directory", "Permission denied", "Not a directory"),
// or "" when it does.
std::string DirectoryFailureCause(const std::string& path);
// The same as a DOS code, its errno noted for ErrnoTextOf.
DosCode DirectoryFailureCode(const std::string& path);

}  // namespace platform

// Why a file does not open, in the operating system's own words, for the
// line a program leaves on standard error: "Permission denied" is not
// "No such file or directory", though both are one DOS code.
#pragma once

#include <string>

namespace platform {

// Opens `path` as the file systems do (exact name, then its case-blind
// match; for reading and writing, or reading only) and closes it again.
// Returns the cause of the failure ("Permission denied", "Is a
// directory", ...), or "" when it opens now.
std::string OpenFailureCause(const std::string& path, bool forWriting);

}  // namespace platform

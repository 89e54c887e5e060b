// What stands at a file's name when it is not a regular file, in words: a
// member may plant a FIFO, a link or a directory at a shared file's name
// or at a name a tool writes first and renames into place.
#pragma once

#include <string>

#include "platform/private_access.h"

namespace tools {

// "is a FIFO, not a regular file"; "" for a regular file.
std::string NotRegularText(const platform::FileFacts& facts);

// Why a tool's own new file `path` cannot be made: "<path> is a directory,
// not a regular file; move it away"; "" when nothing or a regular file is
// there.
std::string InThePlaceOfNewFile(const std::string& path);

}  // namespace tools

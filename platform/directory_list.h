// The entries of a directory, for tools that look through a network's
// directories for the files they check.
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace platform {

struct DirectoryEntry {
  std::string name;
  bool isDirectory = false;  // a plain directory, not a symbolic link to one
  bool isFile = false;       // a plain file, not a symbolic link to one
};

// The entries of `path` but "." and "..", sorted by name. kOk or the DOS code
// of the failure (nothing listed then).
DosCode ListDirectory(const std::string& path, std::vector<DirectoryEntry>* entries);

}  // namespace platform

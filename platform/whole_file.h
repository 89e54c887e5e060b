// A whole file read into memory: for a file that is changed by rewriting it
// (the menu file), where a part of it must never be taken for all of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace platform {

// Reads every byte of the file at `path` into `bytes`: kOk, the code of the
// failed open, size query, read or close, or the disk read error when the
// file ended before its size (it shrank meanwhile).
DosCode ReadWholeFile(FileSystem& fileSystem, const std::string& path, std::vector<std::uint8_t>* bytes);

}  // namespace platform

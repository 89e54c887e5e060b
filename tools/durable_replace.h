// Putting a file written anew in the place of an old one so that a killed
// program leaves the old file or the new one, and with the sync setting
// (sharing/sync_setting.h) a power cut does too: the new file reaches the
// disk before the rename, the rename before the program goes on.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace tools {

// With `syncs` (the network's sync setting), makes the closed file `path`
// reach the disk.
platform::DosCode SyncFileIfAsked(const std::string& path, bool syncs);

// Renames `from` over `to` (never through a symbolic link at `to`); with
// `syncs` the directory is synced after it.
platform::DosCode ReplaceDurably(const std::string& from, const std::string& to, bool syncs);

}  // namespace tools

// The tools' side of the start-up check of the shared directory's file
// system (platform/shared_file_system.h): a tool that changes shared files
// asks before it changes any.
#pragma once

#include <optional>
#include <string>

#include "stores/network.h"

namespace tools {

// Nothing when the directory holding `path` (a directory, or a file in
// one) may be changed from here; otherwise prints "<program>: <refusal>" on
// standard error and gives the exit code 1.
std::optional<int> RefuseUnsafeSharing(const std::string& program, const std::string& path, bool isDirectory);

// The same for the user directory of the opened network `network`.
std::optional<int> RefuseUnsafeSharing(const std::string& program, const stores::Network& network);

}  // namespace tools

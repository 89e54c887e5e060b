/*
 * Turns a refusal to change files on a shared file system into a message on standard error and an
 * exit code for the tool.
 */
#include "tools/shared_directory_check.h"

#include <iostream>

#include "platform/shared_file_system.h"

namespace tools {

// The check needs a directory, so a file's last part is cut off: "data/User.dat" gives "data",
// "User.dat" gives ".", and "/User.dat" keeps its slash.
std::optional<int> RefuseUnsafeSharing(const std::string& program, const std::string& path, bool isDirectory) {
  std::string directory = path;
  if (!isDirectory) {
    const auto cut = path.find_last_of('/');
    directory = cut == std::string::npos ? "." : path.substr(0, cut == 0 ? 1 : cut);
  }
  const std::string refusal = platform::SharedFileSystemRefusal(directory);
  if (refusal.empty()) return std::nullopt;
  std::cerr << program << ": " << refusal << "\n";
  return 1;
}

std::optional<int> RefuseUnsafeSharing(const std::string& program, const stores::Network& network) {
  const std::string refusal = network.SharingRefusal();
  if (refusal.empty()) return std::nullopt;
  std::cerr << program << ": " << refusal << "\n";
  return 1;
}

}  // namespace tools

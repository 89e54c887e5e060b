/*
 * Splits DOS paths and builds side file names, with NameStartOf deciding where the last component
 * begins, so directory part and last component always join back to the whole path.
 */
#include "platform/side_file_name.h"

namespace platform {

std::string DirectoryPartOf(const std::string& path) { return path.substr(0, NameStartOf(path)); }

std::string LastComponentOf(const std::string& path) { return path.substr(NameStartOf(path)); }

std::string SideBaseName(const std::string& lastComponent) {
  std::size_t length = 0;
  while (length < lastComponent.size() && lastComponent[length] != '.') ++length;
  return lastComponent.substr(0, length > 8 ? 8 : length);
}

std::string SideFileName(const std::string& guarded, const std::string& extension) {
  const std::size_t nameStart = NameStartOf(guarded);
  // Counting starts at the name, so a point in a directory does not end the base:
  // "a.b/LONGSTATION.DAT" with ".lck" gives "a.b/LONGSTAT.lck".
  std::size_t baseLength = 0;
  while (nameStart + baseLength < guarded.size() && guarded[nameStart + baseLength] != '.') ++baseLength;
  if (baseLength > 8) baseLength = 8;
  std::string name;
  name.reserve(nameStart + baseLength + extension.size());
  name.append(guarded, 0, nameStart + baseLength);
  name.append(extension);
  return name;
}

}  // namespace platform

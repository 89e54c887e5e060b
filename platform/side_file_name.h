// Names of the files that sit beside a shared data file: its lock (".lck"),
// change stamp (".FLG") and rollback journal (".JNL"), and the split of a
// DOS path that they come from. Every side file is made by SideFileName, so
// a data file, its lock, its stamp and its journal always lie side by side
// under one base name.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Where the last component of a DOS path begins: after its last "/", "\"
// or ":" (0 when it has none).
inline std::size_t NameStartOf(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    const char c = path[i - 1];
    if (c == '/' || c == '\\' || c == ':') return i;
  }
  return 0;
}

// The directory part of a path (up to and including its last separator;
// empty for a bare name) and the last component.
std::string DirectoryPartOf(const std::string& path);
std::string LastComponentOf(const std::string& path);

// The base name of a file name the DOS way: up to its first point, at most
// 8 characters ("Message.dat" -> "Message", "LONGSTATION.DAT" -> "LONGSTAT").
std::string SideBaseName(const std::string& lastComponent);

// directory + base name (cut as above) + `extension`:
// ".../Message.dat" + ".lck" -> ".../Message.lck".
std::string SideFileName(const std::string& guarded, const std::string& extension);

inline constexpr const char* kLockExtension = ".lck";
inline constexpr const char* kStampExtension = ".FLG";
inline constexpr const char* kJournalExtension = ".JNL";

}  // namespace platform

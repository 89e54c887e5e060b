/*
 * Reads a directory in full, then sorts it, since readdir promises no order.
 */
#include "platform/directory_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace platform {

DosCode ListDirectory(const std::string& path, std::vector<DirectoryEntry>* entries) {
  entries->clear();
  DIR* d = ::opendir(path.c_str());
  if (d == nullptr) return DosCodeFromErrno(errno);
  while (const dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    DirectoryEntry item;
    item.name = name;
    struct stat st {};
    // Looked up through the open directory, so renaming its path meanwhile does not matter. An
    // entry whose status cannot be had, such as one just removed, is still listed, with both flags
    // false.
    if (::fstatat(::dirfd(d), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      item.isDirectory = S_ISDIR(st.st_mode);
      item.isFile = S_ISREG(st.st_mode);
    }
    entries->push_back(std::move(item));
  }
  ::closedir(d);
  std::sort(entries->begin(), entries->end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return dos::kOk;
}

}  // namespace platform

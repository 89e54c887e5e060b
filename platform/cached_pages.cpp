#include "platform/cached_pages.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

namespace platform {

namespace {

// The base name the way the lock and stamp names are made: up to the first
// point of the last component.
std::string BaseName(const std::string& name) {
  const auto point = name.find('.');
  return point == std::string::npos ? name : name.substr(0, point);
}

}  // namespace

void DropCachedPages(const std::string& guarded) {
  const auto cut = guarded.find_last_of('/');
  const std::string directory = cut == std::string::npos ? "." : guarded.substr(0, cut == 0 ? 1 : cut);
  const std::string base = BaseName(cut == std::string::npos ? guarded : guarded.substr(cut + 1));
  if (base.empty()) return;
  const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  DIR* listing = ::fdopendir(::dup(dirFd));
  if (listing != nullptr) {
    while (const dirent* entry = ::readdir(listing)) {
      const std::string name = entry->d_name;
      if (name == "." || name == ".." || ::strcasecmp(BaseName(name).c_str(), base.c_str()) != 0) continue;
      const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) continue;
      (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      ::close(fd);
    }
    ::closedir(listing);
  }
  ::close(dirFd);
}

}  // namespace platform

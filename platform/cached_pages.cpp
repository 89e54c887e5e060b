#include "platform/cached_pages.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_system_traits.h"
#include "platform/side_file_name.h"

namespace platform {

namespace {

// Whether the files of `directory` may have stale pages in this client, by
// the traits of its file system. Unknown is not assumed local; a directory
// that cannot be reached now is asked again next time.
bool DirectoryMayBeStale(const std::string& directory) { return TraitsOf(AT_FDCWD, directory).mayCacheStalePages; }

}  // namespace

bool MayHoldStalePages(const std::string& directory) { return DirectoryMayBeStale(directory); }

bool SharesSideFiles(const std::string& guardedName, const std::string& name) {
  const auto fullBase = [](const std::string& file) { return file.substr(0, file.find('.')); };
  const std::string base = fullBase(name);
  return ::strcasecmp(base.c_str(), fullBase(guardedName).c_str()) == 0 ||
         ::strcasecmp(base.c_str(), SideBaseName(guardedName).c_str()) == 0;
}

namespace {

// The directory of `guarded` ("." when it names none) and its base name.
void SplitGuarded(const std::string& guarded, std::string* directory, std::string* base) {
  const auto cut = guarded.find_last_of('/');
  *directory = cut == std::string::npos ? "." : guarded.substr(0, cut == 0 ? 1 : cut);
  *base = cut == std::string::npos ? guarded : guarded.substr(cut + 1);
}

// The entries of the open directory `dirFd` that belong to the guarded
// file `guardedName` (SharesSideFiles).
std::vector<std::string> NamesWithBase(int dirFd, const std::string& guardedName) {
  std::vector<std::string> names;
  DIR* listing = ::fdopendir(::dup(dirFd));
  if (listing == nullptr) return names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || !SharesSideFiles(guardedName, name)) continue;
    names.push_back(name);
  }
  ::closedir(listing);
  return names;
}

}  // namespace

std::vector<std::string> CachedPageNames(const std::string& guarded) {
  std::string directory, last;
  SplitGuarded(guarded, &directory, &last);
  if (SideBaseName(last).empty()) return {};
  const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return {};
  std::vector<std::string> names = NamesWithBase(dirFd, last);
  ::close(dirFd);
  return names;
}

void DropCachedPages(const std::string& guarded) {
  std::string directory, last;
  SplitGuarded(guarded, &directory, &last);
  if (SideBaseName(last).empty()) return;
  if (!DirectoryMayBeStale(directory)) return;
  const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  for (const std::string& name : NamesWithBase(dirFd, last)) {
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
  ::close(dirFd);
}

}  // namespace platform

#include "platform/file_from_here_or_base.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/beneath.h"

namespace platform {

namespace {

// Whether an entry named `name` (exact, else its last component without
// regard to case) is there relative to `dirFd`. A symbolic link counts as
// there: it is what the name names, and the opens refuse it.
bool EntryThere(int dirFd, const std::string& name) {
  struct stat st {};
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
  FileAt match{};
  return FindCaseBlindAt(FileAt{dirFd, name}, &match);
}

}  // namespace

std::string FileFromHereOrBase(const std::string& name, const std::string& base, bool* found) {
  bool there = false;
  std::string result = name;
  if (!name.empty()) {
    const FileAt here = LocateFile(name);
    there = EntryThere(here.dirFd, here.name);
    if (!there && name.front() != '/' && !base.empty() && base != ".") {
      const int baseFd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (baseFd >= 0) {
        there = EntryThere(baseFd, name);
        ::close(baseFd);
      }
      if (there) result = (base.back() == '/' ? base : base + "/") + name;
    }
  }
  if (found != nullptr) *found = there;
  return result;
}

}  // namespace platform

/*
 * The Share functions take the new file's bits and its parent's mode, let SharedFileMode compute
 * the wanted bits, and change the file only when these differ. The overloads differ in how they
 * reach the file and its parent. They return nothing, so a failed lookup or chmod leaves the bits
 * as made. OpenNewFilesToDirectoryOwner sets a flag for the whole process that is never cleared.
 */
#include "platform/shared_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool& OpenToDirectoryOwner() {
  static bool open = false;
  return open;
}

}  // namespace

void OpenNewFilesToDirectoryOwner() { OpenToDirectoryOwner() = true; }

unsigned SharedFileMode(unsigned created, unsigned parentMode) {
  unsigned mode = created & 07777;
  // Created as 0644 under a setgid parent: 0600 >> 3 is 0060, giving 0664.
  if ((parentMode & S_ISGID) != 0) mode |= (mode & S_IRWXU) >> 3;  // the group as the owner
  // With the flag set and parent 02770, 0640 first becomes 0660, then 0666. This return bypasses
  // the removal of others' write bit below.
  if (OpenToDirectoryOwner() && (parentMode & S_IRWXO) == 0) return mode | ((mode & S_IRWXU) >> 6);
  return mode & ~static_cast<unsigned>(S_IWOTH);
}

void ShareNewFile(int fd, int parentFd) {
  struct stat file {};
  struct stat parent {};
  if (::fstat(fd, &file) != 0 || ::fstat(parentFd, &parent) != 0) return;
  const unsigned wanted = SharedFileMode(file.st_mode, parent.st_mode);
  if (wanted != (file.st_mode & 07777)) (void)::fchmod(fd, wanted);
}

bool ParentModeMatters(unsigned created) {
  // For 0644 the group lacks 0020 of the owner's bits, so the parent matters; for 0664 nothing is
  // missing.
  const unsigned ownerAsGroup = (created & S_IRWXU) >> 3;
  return OpenToDirectoryOwner() || (ownerAsGroup & ~created) != 0;
}

void ShareNewFileAt(int fd, unsigned created, int dirFd, const std::string& name) {
  struct stat parent {};
  if (ParentModeMatters(created)) {
    const int parentOk = dirFd == AT_FDCWD ? ::stat(ParentDirectoryOf(name).c_str(), &parent) : ::fstat(dirFd, &parent);
    if (parentOk != 0) return;
  }
  // If the lookup was skipped, the parent mode is still zero. The result is the same, since the
  // group already has the owner's bits and the flag is off.
  const unsigned wanted = SharedFileMode(created, parent.st_mode);
  if (wanted != (created & 07777)) (void)::fchmod(fd, wanted);
}

void ShareNewFile(int fd, const std::string& parentDirectory) {
  const int parentFd = ::open(parentDirectory.empty() ? "." : parentDirectory.c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) return;
  ShareNewFile(fd, parentFd);
  ::close(parentFd);
}

void ShareNewEntryAt(int dirFd, const std::string& name) {
  struct stat file {};
  struct stat parent {};
  if (::fstatat(dirFd, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st_mode)) return;
  const int parentOk = dirFd == AT_FDCWD ? ::stat(ParentDirectoryOf(name).c_str(), &parent) : ::fstat(dirFd, &parent);
  if (parentOk != 0) return;
  const unsigned wanted = SharedFileMode(file.st_mode, parent.st_mode);
  if (wanted != (file.st_mode & 07777)) (void)::fchmodat(dirFd, name.c_str(), wanted, AT_SYMLINK_NOFOLLOW);
}

void ShareNewFileAt(int fd, int dirFd, const std::string& name) {
  if (dirFd == AT_FDCWD) {
    ShareNewFile(fd, ParentDirectoryOf(name));
  } else {
    ShareNewFile(fd, dirFd);
  }
}

void ShareNewDirectory(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  ShareNewFile(fd, ParentDirectoryOf(path));
  ::close(fd);
}

std::string ParentDirectoryOf(const std::string& path) {
  // Trailing slashes go first, so "/a/b/" gives "/a" and not "/a/b"; "/" itself is kept.
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const auto slash = trimmed.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return trimmed.substr(0, slash);
}

}  // namespace platform

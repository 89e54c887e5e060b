/*
 * Reads the identity of a stamp file (inode, modification time, size) with one statx call and
 * turns failures into DOS codes. StatStampFile locates the file from a full path and works out the
 * file system's traits on each call, while a StampDirectory keeps a descriptor and traits from
 * Hold onwards and needs just the name. Both end in StatAt, where the traits choose how fresh the
 * answer must be. Replaced tells a holder when the descriptor no longer matches the path.
 */
#include "platform/stamp_status.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/beneath.h"
#include "platform/file_system_traits.h"
#include "platform/side_file_name.h"

namespace platform {

namespace {

// The directory part of `path` without its last "/" ("." for none).
std::string DirectoryOf(const std::string& path) {
  std::string directory = DirectoryPartOf(path);
  // The size test keeps the root: "/" stays "/", while "/a/" becomes "/a".
  if (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  if (directory.empty()) directory = ".";
  return directory;
}

// How a stamp is asked for, by the traits of its directory's file system.
int StatFlagsFor(const FileSystemTraits& traits) {
  switch (traits.stampRead) {
    case StampRead::kPlain:
      return AT_SYMLINK_NOFOLLOW;
    case StampRead::kFromLookup:
      return AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC;
    case StampRead::kAskServer:
      break;
  }
  return AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC;
}

int StatxRetried(int dirFd, const char* name, int flags, unsigned mask, struct statx* st) {
  int result;
  do {
    result = ::statx(dirFd, name, flags, mask, st);
  } while (result != 0 && errno == EINTR);
  return result;
}

// The identity of the stamp `name` in `directory` (reached through dirFd).
DosCode StatAt(int dirFd, const FileSystemTraits& traits, const std::string& name, StampIdentity* identity) {
  const int flags = StatFlagsFor(traits);
  struct statx st {};
  if (StatxRetried(dirFd, name.c_str(), flags, STATX_TYPE | STATX_INO | STATX_MTIME | STATX_SIZE, &st) != 0) {
    return errno == ELOOP ? dos::kAccessDenied : DosCodeFromErrno(errno);
  }
  // A symbolic link as the last component is not followed, so it shows its own type here and is
  // refused like a directory or device.
  if (!S_ISREG(st.stx_mode)) return dos::kAccessDenied;
  // Written only after both checks, so on failure the caller's identity is left untouched.
  identity->inode = static_cast<std::uint64_t>(st.stx_ino);
  identity->seconds = static_cast<std::int64_t>(st.stx_mtime.tv_sec);
  identity->nanoseconds = static_cast<std::int64_t>(st.stx_mtime.tv_nsec);
  identity->size = static_cast<std::uint64_t>(st.stx_size);
  identity->dosDateTime = DosDateTimeOf(identity->seconds);
  return dos::kOk;
}

}  // namespace

DosCode StatStampFile(const std::string& path, StampIdentity* identity) {
  if (path.empty()) return dos::kFileNotFound;
  const FileAt at = LocateFile(path);
  return StatAt(at.dirFd, TraitsOfDirectoryAt(at, DirectoryOf(path)), at.name, identity);
}

std::unique_ptr<StampDirectory> StampDirectory::Hold(const std::string& directory) {
  if (directory.empty()) return nullptr;
  int fd;
  do {
    fd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  return std::unique_ptr<StampDirectory>(new StampDirectory(fd, directory));
}

// traits_ is computed from fd_ and name_, so it must stay declared after them in the class.
StampDirectory::StampDirectory(int fd, std::string name)
    : fd_(fd), name_(std::move(name)), traits_(TraitsOf(fd_, name_)) {}

StampDirectory::~StampDirectory() { ::close(fd_); }

DosCode StampDirectory::Stat(const std::string& name, StampIdentity* identity) const {
  // A slash would let the lookup leave the held directory.
  if (name.empty() || name.find('/') != std::string::npos) return dos::kFileNotFound;
  return StatAt(fd_, traits_, name, identity);
}

bool StampDirectory::Replaced() const {
  struct statx held {};
  if (StatxRetried(fd_, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO, &held) != 0) return true;
  // The directory's path, looked up from the start: the one it names now.
  struct statx named {};
  // Flags of 0 follow a symbolic link, as the open in Hold does, so both sides compare the link's
  // target.
  if (StatxRetried(AT_FDCWD, name_.c_str(), 0, STATX_TYPE | STATX_INO, &named) != 0) return true;
  // Inode numbers are unique only within one file system, hence the device comparison.
  return named.stx_ino != held.stx_ino || named.stx_dev_major != held.stx_dev_major ||
         named.stx_dev_minor != held.stx_dev_minor;
}

}  // namespace platform

// The file operations of a held directory (beneath.h): every one an *at()
// call on the held descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/beneath.h"
#include "platform/checked_open.h"
#include "platform/read_only_map.h"
#include "platform/file_system_traits.h"
#include "platform/shared_mode.h"

namespace platform {

namespace {

// Keeps each name that passes a direct entry of the held directory: "a/b" would be resolved
// through a subdirectory and ".." would leave the directory, so both are refused, as is an empty
// name.
bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

constexpr unsigned kWritableByOthers = S_IWGRP | S_IWOTH;

}  // namespace

// An empty path means the current directory. Trailing slashes go, so "data//" is held as "data",
// but the size test leaves "/" whole. Null means the open failed; otherwise the handle returned
// carries the descriptor.
std::unique_ptr<DirectoryHandle> DirectoryHandle::Hold(const std::string& path) {
  std::string name = path.empty() ? std::string(".") : path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  return std::unique_ptr<DirectoryHandle>(new DirectoryHandle(fd, name));
}

// Null is not always a failure: it also comes back for a path without a slash and for one that
// LocateFile already places in a held directory. "a/b/c" holds "a/b", and "/c" holds "/".
std::unique_ptr<DirectoryHandle> HoldDirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos || LocateFile(path).dirFd != AT_FDCWD) return nullptr;
  return DirectoryHandle::Hold(slash == 0 ? std::string("/") : path.substr(0, slash));
}

DosCode DirectoryHandle::OpenForReadAt(const std::string& name, std::unique_ptr<File>* file) const {
  file->reset();
  if (!PlainName(name)) return dos::kFileNotFound;
  DosCode code = dos::kOk;
  struct stat seen {};
  // The status the open looked at goes on to FileOfDescriptor, so the file's identity and size
  // come from that same look.
  const int fd = OpenCheckedAt(fd_, name, O_RDONLY, false, &code, &seen);
  if (fd < 0) return code;
  *file = FileOfDescriptor(fd, seen, traits_.lateWriteErrors, ReadOnlyMapAllowed(traits_));
  return dos::kOk;
}

DosCode DirectoryHandle::OpenForWriteAt(const std::string& name, std::unique_ptr<File>* file) const {
  file->reset();
  if (!PlainName(name)) return dos::kFileNotFound;
  DosCode code = dos::kOk;
  struct stat seen {};
  const int fd = OpenCheckedAt(fd_, name, O_RDWR, false, &code, &seen);
  if (fd < 0) return code;
  *file = FileOfDescriptor(fd, seen, traits_.lateWriteErrors, ReadOnlyMapAllowed(traits_));
  return dos::kOk;
}

DosCode DirectoryHandle::CreateNewAt(const std::string& name, NewFile bits, std::unique_ptr<File>* file) const {
  file->reset();
  if (!PlainName(name)) return dos::kPathNotFound;
  DosCode code = dos::kOk;
  struct stat seen {};
  // With O_EXCL an existing name is an error, even when it is a symbolic link that leads nowhere.
  const int fd = OpenCheckedAt(fd_, name, O_RDWR | O_CREAT | O_EXCL, false, &code, &seen);
  if (fd < 0) return code;
  // The umask has already shaped the mode at the open. A file that is not shared only loses write
  // bits here: 0664 becomes 0644, and 0600 needs no call. The 07777 strips the file type from
  // st_mode.
  if (bits == NewFile::kShared) {
    ShareNewFileAt(fd, static_cast<unsigned>(seen.st_mode), fd_, name);
  } else if ((seen.st_mode & kWritableByOthers) != 0) {
    (void)::fchmod(fd, seen.st_mode & 07777 & ~kWritableByOthers);
  }
  *file = FileOfDescriptor(fd, seen, traits_.lateWriteErrors, ReadOnlyMapAllowed(traits_));
  return dos::kOk;
}

DosCode DirectoryHandle::ReplaceAt(const std::string& from, const std::string& to) const {
  if (!PlainName(from) || !PlainName(to)) return dos::kPathNotFound;
  // The qualifier is needed, since the member of the same name hides the free function here.
  return platform::ReplaceAt(FileAt{fd_, from}, FileAt{fd_, to});
}

DosCode DirectoryHandle::RemoveAt(const std::string& name) const {
  if (!PlainName(name)) return dos::kFileNotFound;
  if (::unlinkat(fd_, name.c_str(), 0) == 0) return dos::kOk;
  return DosCodeFromErrno(errno, ErrnoContext::kWrite);
}

namespace {

DosCode RenameNoReplace(const FileAt& from, const FileAt& to) {
  int result;
  do {
    result = ::renameat2(from.dirFd, from.name.c_str(), to.dirFd, to.name.c_str(), RENAME_NOREPLACE);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return dos::kOk;
  // Only these two errors lead to the fallback. Others are final, such as EEXIST for a target that
  // is already there.
  if (errno != EINVAL && errno != ENOSYS) return DosCodeFromErrno(errno, ErrnoContext::kWrite);
  // File systems without RENAME_NOREPLACE: a second name that must be new,
  // then the old name goes (a symbolic link is linked as itself).
  if (::linkat(from.dirFd, from.name.c_str(), to.dirFd, to.name.c_str(), 0) != 0)
    return DosCodeFromErrno(errno, ErrnoContext::kWrite);
  // The old name goes last, so the file has a name at every moment. If this step fails, both names
  // remain and the caller gets the error.
  if (::unlinkat(from.dirFd, from.name.c_str(), 0) != 0) return DosCodeFromErrno(errno, ErrnoContext::kWrite);
  return dos::kOk;
}

}  // namespace

DosCode DirectoryHandle::RenameNewAt(const std::string& name, const std::string& newName) const {
  if (!PlainName(name) || !PlainName(newName)) return dos::kPathNotFound;
  return RenameNoReplace(FileAt{fd_, name}, FileAt{fd_, newName});
}

// Takes whole paths, so slashes are allowed, and each path is located on its own. The old name
// must match exactly; no case-blind match is tried.
DosCode RenameToNewName(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return dos::kPathNotFound;
  return RenameNoReplace(LocateFile(from), LocateFile(to));
}

// Returns the end of a sentence about the entry, or an empty string when there is no objection. An
// empty `name` asks about the held directory itself.
std::string DirectoryHandle::NotPrivateBecause(const std::string& name) const {
  struct stat st {};
  const bool entry = !name.empty();
  int got = entry ? ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) : ::fstat(fd_, &st);
  FileAt other{};
  if (entry && got != 0 && errno == ENOENT) {
    // DOS names are case-blind: the entry the opens would find.
    if (!FindCaseBlindAt(FileAt{fd_, name}, &other)) return std::string();  // not there: not judged
    got = ::fstatat(fd_, other.name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
  }
  if (got != 0) return "cannot be examined";
  // Tested before owner and mode, because the status here is the link's own and says nothing about
  // its target.
  if (entry && S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (entry && !S_ISREG(st.st_mode)) return std::string();  // the open tells what it is
  // The administrator (root) may own a user's files, as it can change
  // them anyway.
  if (st.st_uid != ::geteuid() && st.st_uid != 0)
    return "is owned by another account (uid " + std::to_string(st.st_uid) + ")";
  if ((st.st_mode & S_IWOTH) != 0) return "can be written by every account";
  if ((st.st_mode & S_IWGRP) != 0) return "can be written by its group";
  return std::string();
}

// Takes write permission from group and others, so 0775 becomes 0755; the owner stays as it is. An
// empty `name` means the held directory itself.
DosCode DirectoryHandle::MakePrivate(const std::string& name) const {
  int fd = fd_;
  if (!name.empty()) {
    DosCode code = dos::kOk;
    fd = OpenCheckedAt(fd_, name, O_RDONLY, false, &code);
    if (fd < 0) return code;
  }
  struct stat st {};
  int result = ::fstat(fd, &st);
  if (result == 0 && (st.st_mode & kWritableByOthers) != 0) result = ::fchmod(fd, st.st_mode & 07777 & ~kWritableByOthers);
  // Saved now because the close below may change errno.
  const int error = errno;
  // For an empty `name`, `fd` is the handle's own descriptor, which must stay open for later
  // calls.
  if (fd != fd_) ::close(fd);
  return result == 0 ? dos::kOk : DosCodeFromErrno(error, ErrnoContext::kWrite);
}

}  // namespace platform

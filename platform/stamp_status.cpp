#include "platform/stamp_status.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/beneath.h"
#include "platform/cached_pages.h"
#include "platform/side_file_name.h"

namespace platform {

DosCode StatStampFile(const std::string& path, StampIdentity* identity) {
  if (path.empty()) return dos::kFileNotFound;
  const FileAt at = LocateFile(path);
  std::string directory = DirectoryPartOf(path);
  if (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  if (directory.empty()) directory = ".";
  int flags = AT_SYMLINK_NOFOLLOW;
  if (MayHoldStalePages(directory)) flags |= AT_STATX_FORCE_SYNC;
  struct statx st {};
  int result;
  do {
    result = ::statx(at.dirFd, at.name.c_str(), flags, STATX_TYPE | STATX_INO | STATX_MTIME, &st);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return errno == ELOOP ? dos::kAccessDenied : DosCodeFromErrno(errno);
  if (!S_ISREG(st.stx_mode)) return dos::kAccessDenied;
  identity->inode = static_cast<std::uint64_t>(st.stx_ino);
  identity->seconds = static_cast<std::int64_t>(st.stx_mtime.tv_sec);
  identity->nanoseconds = static_cast<std::int64_t>(st.stx_mtime.tv_nsec);
  identity->dosDateTime = DosDateTimeOf(identity->seconds);
  return dos::kOk;
}

}  // namespace platform

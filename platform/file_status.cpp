/*
 * Takes a file's type, owner, group and mode from lstat and words them for a report.
 */
#include "platform/file_status.h"

#include <grp.h>
#include <sys/stat.h>

#include <vector>

namespace platform {

bool StatusOf(const std::string& path, FileStatus* status) {
  struct stat st {};
  // On failure `*status` keeps what it held before.
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return false;
  status->directory = S_ISDIR(st.st_mode);
  status->regular = S_ISREG(st.st_mode);
  status->mode = static_cast<unsigned>(st.st_mode) & 07777;
  status->owner = static_cast<unsigned>(st.st_uid);
  status->group = static_cast<unsigned>(st.st_gid);
  return true;
}

std::string GroupName(unsigned group) {
  std::vector<char> buffer(4096);
  struct group entry {};
  struct group* found = nullptr;
  // An entry too large for the buffer makes the call fail, and the number is given as for an
  // unknown group.
  if (::getgrgid_r(static_cast<gid_t>(group), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->gr_name != nullptr)
    return found->gr_name;
  return std::to_string(group);
}

std::string ModeText(const FileStatus& status) {
  const unsigned m = status.mode;
  std::string text(10, '-');
  text[0] = status.directory ? 'd' : (status.regular ? '-' : '?');
  const char* letters = "rwxrwxrwx";
  for (int i = 0; i < 9; ++i)
    if ((m & (0400u >> i)) != 0) text[static_cast<std::size_t>(1 + i)] = letters[i];
  // The special bits share the places of the execute bits; a capital means that execute is off. A
  // directory with 02770 gives "drwxrws---", with 02660 "drw-rwS---".
  if ((m & S_ISUID) != 0) text[3] = (m & S_IXUSR) != 0 ? 's' : 'S';
  if ((m & S_ISGID) != 0) text[6] = (m & S_IXGRP) != 0 ? 's' : 'S';
  if ((m & S_ISVTX) != 0) text[9] = (m & S_IXOTH) != 0 ? 't' : 'T';
  return text;
}

}  // namespace platform

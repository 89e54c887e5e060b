// What a file's status says about who may use it: its type, owner, group
// and permission bits, for the tools that report what stops the members of
// a network (one group) from sharing its files.
#pragma once

#include <string>

namespace platform {

struct FileStatus {
  bool directory = false;
  bool regular = false;
  unsigned mode = 0;  // the permission bits, 07777
  unsigned owner = 0;
  unsigned group = 0;
};

// The status of `path` itself (a symbolic link is not followed); false when
// it cannot be had (not there, or not reachable).
bool StatusOf(const std::string& path, FileStatus* status);

// The name of a group ("deskhall"), or its number where it has none.
std::string GroupName(unsigned group);

// "drwxrws---", "-rw-r--r--": the bits as ls shows them.
std::string ModeText(const FileStatus& status);

}  // namespace platform

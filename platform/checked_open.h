// Opening a file of a shared directory as the platform layer does it, at a
// directory descriptor: without following a symbolic link in the last
// component (unless asked), without blocking (a FIFO planted in a file's
// place must not hold a program), and with a look at what opened.
//
// Every member of a network can put something else at a shared name: a
// FIFO, a socket, a device, a directory, or a hard link to another user's
// file. A file is used only when it is a regular file, and a file opened
// for writing only when it also has a single link: writing into a second
// name of a file elsewhere would change that file.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/beneath.h"
#include "platform/file_system.h"

namespace platform {

// Why the open file `fd` may not be used ("is a FIFO, not a regular file",
// "has 2 links (a hard link to a file elsewhere)"), or "" when it may;
// `*seen`, when given, gets the status it looked at.
std::string OpenFileProblem(int fd, bool forWriting, struct stat* seen = nullptr);

// openat(dirFd, name, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, and
// O_NOFOLLOW unless `follow`), then OpenFileProblem. The descriptor, or -1
// with `*code` set (kAccessDenied for a file refused by its kind or links,
// with the reason kept for LastOpenRefusal). `*seen`, when given, gets the
// status of the file that opened, so that its caller asks no second time.
int OpenCheckedAt(int dirFd, const std::string& name, int flags, bool follow, DosCode* code,
                  struct stat* seen = nullptr);

// The reason of the last open this thread refused because of what the file
// is (OpenFileProblem), with the name as it was opened: "User.dat is a FIFO,
// not a regular file". "" when the last refusal was of another kind.
const std::string& LastOpenRefusal();
void ClearLastOpenRefusal();

// Puts the file `from` in the place of `to` in one step (renameat, which
// follows a symbolic link at neither name and writes no file's bytes).
// `from` must be a regular file of one link; it takes the permission bits of
// the regular file it replaces, so that a private file stays private.
DosCode ReplaceAt(const FileAt& from, const FileAt& to);

// The File of an open descriptor (owned from here on). With `seen` (the
// status its open looked at) the File keeps what it saw (File::SeenAtOpen);
// `lateWriteErrors`: whether its file system may report a write that failed
// late, at a close (file_system_traits.h), which Commit then asks for;
// `mapsForReading`: whether it may be mapped for reading (read_only_map.h).
std::unique_ptr<File> FileOfDescriptor(int fd);
std::unique_ptr<File> FileOfDescriptor(int fd, const struct stat& seen, bool lateWriteErrors,
                                       bool mapsForReading = false);

}  // namespace platform

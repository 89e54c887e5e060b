// Permission bits of the files and directories the system creates.
//
// A new file is opened with kNewFileMode and a new directory made with
// kNewDirectoryMode, so the kernel takes the user's umask off them. Then
// the bits are settled by SharedFileMode: in a network shared through a
// setgid directory (its group is the network's group) the group gets the
// owner's permissions, as git's shared repositories do, so that a store
// made by one user can be written by all; outside one the umask stands.
// Nothing is ever writable by others.
#pragma once

#include <string>

namespace platform {

inline constexpr unsigned kNewFileMode = 0666;
inline constexpr unsigned kNewDirectoryMode = 0777;

// The permission bits (07777) for something just made with the bits
// `created` (as the umask left them) in a directory whose mode is
// `parentMode`.
unsigned SharedFileMode(unsigned created, unsigned parentMode);

// For the drop program of a private network, which makes files (the lock,
// the journal, the stamp) in a store directory that only the store's owner
// and the drop group may enter: those files belong to the calling account,
// so the store's owner reaches them as one of the "others". From this call
// on, a file made in a directory that grants others nothing gets the
// owner's permissions for others too; nobody else can reach it, since the
// directory lets nobody else in. Everywhere else the rule above stands.
void OpenNewFilesToDirectoryOwner();

// Settles the bits of the file or directory just made, open as `fd`, in
// the directory open as `parentFd`. Best effort: a file whose bits cannot
// be changed stays usable as the umask made it.
void ShareNewFile(int fd, int parentFd);
// The same with the parent directory named by its path ("" is ".").
void ShareNewFile(int fd, const std::string& parentDirectory);
// The same for a file `name` just made (not opened) in the directory open as
// `dirFd`, or, with AT_FDCWD, named from the current directory. A symbolic
// link found there in the meantime is left alone.
void ShareNewEntryAt(int dirFd, const std::string& name);
// ShareNewFile for a file opened as `name` in `dirFd` (AT_FDCWD: `name`
// from the current directory).
void ShareNewFileAt(int fd, int dirFd, const std::string& name);
// The same for a file whose bits as made (`created`) its open has seen
// already: the parent directory is looked at only where its mode can
// change the outcome (ParentModeMatters).
void ShareNewFileAt(int fd, unsigned created, int dirFd, const std::string& name);
// Whether SharedFileMode(created, parent) depends on the parent's mode:
// not when the group has the owner's permissions already and no file is
// opened to a directory's owner.
bool ParentModeMatters(unsigned created);
// The same for a directory just made at `path`.
void ShareNewDirectory(const std::string& path);

// The directory part of `path` as a path to open: "." when it has none.
std::string ParentDirectoryOf(const std::string& path);

}  // namespace platform

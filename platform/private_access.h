// What the private mode of a network needs from the operating system:
// who owns a file or directory and with which permission bits, giving a
// store to an account and the drop group, accounts and groups by name, the
// calling account, and the clean start of the drop program.
//
// Nothing here follows a symbolic link in the last component of a name, and
// nothing is given to an account unless it is a directory or a regular
// file with one link: a name planted by a member of a shared network must
// not make the administrator hand over a file that lies elsewhere.
#pragma once

#include <cstddef>
#include <string>

#include "platform/beneath.h"
#include "platform/file_system.h"

namespace platform {

struct FileFacts {
  bool isDirectory = false;
  bool isRegular = false;
  bool isLink = false;
  bool isFifo = false;
  unsigned uid = 0;
  unsigned gid = 0;
  unsigned mode = 0;        // the permission bits, 07777
  unsigned long links = 0;  // hard links
  unsigned long long size = 0;
};

// The facts of `path` itself (a symbolic link is not followed); false when
// there is nothing of that name.
bool FactsOf(const std::string& path, FileFacts* facts);
// The facts of the directory a handle holds (its descriptor, not its name).
bool FactsOfHeld(const DirectoryHandle& directory, FileFacts* facts);
// The facts of the entry `name` of the held directory (not followed).
bool FactsInHeld(const DirectoryHandle& directory, const std::string& name, FileFacts* facts);

// Gives the directory `path` (not a symbolic link) to `uid` and `gid` with
// the permission bits `mode`. kOk or the DOS code of the failure.
DosCode GiveDirectory(const std::string& path, unsigned uid, unsigned gid, unsigned mode);
// The same for the file `path`, which must be a regular file with one link
// (kAccessDenied otherwise, and nothing changed).
DosCode GiveFile(const std::string& path, unsigned uid, unsigned gid, unsigned mode);
// Makes the directory `path` with exactly the bits `mode` (no umask taken
// off); a setgid parent gives it its group and setgid bit, as always.
DosCode MakeDirectoryWithMode(const std::string& path, unsigned mode);
// Takes the bits `removed` off the permissions of `path` (a directory, or a
// regular file with one link), keeping its owner and group.
DosCode TakePermissions(const std::string& path, unsigned removed);

// An account or group given by name or number; false when there is none.
// (These and AccountText are in account_names.cpp: they need NSS.)
bool LookUpAccount(const std::string& nameOrNumber, unsigned* uid);
bool LookUpGroup(const std::string& nameOrNumber, unsigned* gid);

// The account that runs this program (the real user), and the effective
// user and group it runs with.
unsigned CallingAccount();
unsigned EffectiveAccount();
unsigned EffectiveGroup();
// Whether this program may give a file it makes to `owner` (the owner,
// group and bits of a file it replaces): root may; any other account only
// where it is that owner and a member of that group.
bool MayGiveTo(const FileOwner& owner);
// An account as a person reads it: "carol (1003)", or the number alone
// where the account has no name here.
std::string AccountText(unsigned uid);

// The start of a program that runs with a privilege it must not lend to
// its caller: the environment is emptied, the umask set to 0 (the rules of
// shared_mode.h give each new file its bits), the standard descriptors that
// are closed are opened on /dev/null (so that no file opened later becomes
// one), every other inherited descriptor is closed, and a write that fails
// for a full pipe or a file size limit returns an error instead of ending
// the program in the middle of a change.
void StartWithCleanState();

// Opens the directory `path` and makes it the current directory; `facts`
// gets the facts of what was opened. False when it is not a directory that
// can be entered.
bool EnterDirectory(const std::string& path, FileFacts* facts);

// Reads the regular file `path` (not through a symbolic link, without
// blocking) into `text`, at most `limit` bytes; `facts` gets the facts of
// the file opened. kOk or the DOS code; kAccessDenied for anything that is
// not a regular file, kDiskReadError for one larger than `limit`.
DosCode ReadSmallFile(const std::string& path, std::size_t limit, std::string* text, FileFacts* facts);

// Puts `text` in place of the file `path` in one step (a new file beside
// it, then a rename), with the permission bits `mode`. kOk or the code.
DosCode ReplaceSmallFile(const std::string& path, const std::string& text, unsigned mode);

// Reads exactly `size` bytes of standard input into `bytes`, and then
// its end; false when it holds fewer or more.
bool ReadStandardInputExactly(std::size_t size, std::string* bytes);

}  // namespace platform

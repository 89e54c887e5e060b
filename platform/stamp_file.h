// Change-stamp files: a file without content beside a shared data file
// whose identity changes with every write of that data file.
//
// The identity is the stamp's inode, its modification time and its length:
// a renewal makes the length one more than it was (a length only, no byte
// is written: a sparse file with no data blocks), and the time is the
// clock's own, never set ahead. So a renewal is a change to every reader
// even within one second on a file system of whole-second times, and the
// stamp's time stays true. A writer renews the stamp in place (the
// length changed through a descriptor of the stamp, sharing/change_stamp.h)
// or, where the stamp does not open for writing, replaces it: a new file
// of the next length under a unique temporary name in the same directory
// (created exclusively, never through a symbolic link) renamed over it.
// Either way the stamp always exists. A reader takes the identity from
// one status call (stamp_status.h) or from the open file.
#pragma once

#include <time.h>

#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace platform {

struct StampIdentity {
  std::uint64_t inode = 0;
  std::int64_t seconds = 0;      // modification time, seconds since the epoch
  std::int64_t nanoseconds = 0;  // and its nanoseconds
  std::uint64_t size = 0;        // the length: one more with every renewal
  // The modification time in the packed form of the DOS file services:
  // date in the high 16 bits (day 0-4, month 5-8, year - 1980 9-15), time in
  // the low 16 bits (seconds / 2 0-4, minutes 5-10, hours 11-15), local
  // time; times before 1980 give 1980-01-01 00:00:00, so it is never 0.
  std::uint32_t dosDateTime = 0;
};

// Replaces the stamp by a new file (temporary name + rename) whose length
// is one more than the old stamp's (1 when there was none), with the
// clock's time. The stamp's spelling follows ExistingSpelling. kOk or the
// DOS code of the failure; a failure leaves the old stamp in place.
DosCode ReplaceStampFile(const std::string& path);

// Whether a new file of this caller, made in the stamp's directory, can be
// renamed over the stamp now (ReplaceStampFile, or a change's emptied
// journal): kOk, or the code of what would refuse the rename, its errno
// noted for ErrnoTextOf: a directory in the stamp's place (EISDIR), or a
// sticky directory in which neither the stamp nor the directory belongs to
// the caller (EPERM: only their owners may replace a name there). A missing
// stamp can always be made. The caller has shown that it may create files
// in the directory (a change: by making its journal there). A change asks
// before it writes anything, so that a stamp that cannot be renewed refuses
// the change instead of leaving it made but unseen.
DosCode CheckStampReplaceable(const std::string& path);
// The same, with the one look at the stamp serving its renewal as well:
// `*stampTime` gets the stamp's modification time (unknown when there is
// no stamp), which the new stamp must pass. `caller`, when given, is the
// account that made the caller's new file (the owner its open saw), so
// that the account need not be asked.
DosCode CheckStampReplaceable(const std::string& path, FileTime* stampTime, const unsigned* caller);

// Opens the stamp for reading (never through a symbolic link; anything but
// a plain file is refused with kAccessDenied) and reads its identity.
// kFileNotFound when it does not exist.
DosCode ReadStampFile(const std::string& path, StampIdentity* identity);

// Creates an empty stamp when none of that exact name exists (exclusively,
// never through a symbolic link, readable and writable by the group). kOk
// when it exists afterwards.
DosCode CreateStampFile(const std::string& path);

// The packed DOS date and time of a moment, in local time.
std::uint32_t DosDateTimeOf(std::int64_t secondsSinceEpoch);

}  // namespace platform

// Change stamps: every shared data file that a window shows has an empty
// companion file (same directory and base name, extension ".FLG") that each
// change of the data file renews. Desks poll it and reload their window
// when its identity changes. This module is the one place that names,
// renews and reads stamps; the platform's stamp_file.h does the file calls,
// and the windows keep their poll state (windows/stamp_poll.h).
//
// Stamp value (64 bits):
//   bits 63..32  the stamp file's modification time in the packed DOS form
//                (date high, time low), from which the news loader takes the
//                day of the month;
//   bits 31..0   a hash of the file's inode and its modification time in
//                seconds and nanoseconds, plus its length.
// Every renewal makes the stamp's length one more than it was and leaves
// its time the clock's (never set ahead), so a value never comes back: not
// with many writes in one second on a file system of whole-second times,
// nor when the file system reuses inode numbers; and the day in it is the
// true day. A real stamp is never 0 (its DOS date is at least 1980-01-01),
// so a window's 0 differs from every file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "platform/stamp_file.h"
#include "platform/stamp_status.h"

namespace sharing {

// ".../Message.dat" -> ".../Message.FLG".
std::string StampFileName(const std::string& dataFile);

// The 64-bit stamp value of a stamp file's identity.
std::uint64_t StampValue(const platform::StampIdentity& identity);
// The day of the month (1..31) in a stamp value; 0 for the value 0.
int StampDayOfMonth(std::uint64_t stamp);

// Renews the stamp of `dataFile` through `files`: in place where it opens
// for writing (RenewOpenStamp), else replaced by a new file renamed over it
// (its RenewStampFile). kOk or the code of the failure (the old stamp then
// stays). With `sync` (the network's setting, sync_setting.h) the renewal
// reaches the disk (the stamp synced, or its directory after the rename),
// so that the new stamp survives a power cut with the change.
platform::DosCode RenewStamp(platform::FileSystem& files, const std::string& dataFile, bool sync);
// The same for the stamp `stampName` itself.
platform::DosCode RenewStampIn(platform::FileSystem& files, const std::string& stampName, bool sync);
// Renews the stamp open for writing as `stamp`: its length made one more
// (`*length`, the length as last known, is brought up to date), synced
// with `sync`. No file is made or removed, the inode stays; readers see
// the new length and the clock's time.
platform::DosCode RenewOpenStamp(platform::File& stamp, std::uint64_t* length, bool sync);

// Reads the stamp value of `dataFile`: one status call on the stamp's exact
// name (platform/stamp_status.h). A missing stamp is created empty (so that
// the first write after it is seen as a change) and gives no value; so does
// a stamp that can neither be read nor created.
std::optional<std::uint64_t> ReadStamp(const std::string& dataFile);
// The same through the stamp's directory held for the polls: the stamp's
// last component is looked up in `directory`; a missing one is made by its
// name, as ReadStamp makes it.
std::optional<std::uint64_t> ReadStampIn(const platform::StampDirectory& directory, const std::string& dataFile);

}  // namespace sharing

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
//                seconds and nanoseconds.
// Every renewal gives the stamp a new inode and a modification time later
// than the last one's, so a value never comes back: not with two writes in
// one second, nor when the file system reuses inode numbers. A real stamp is never 0 (its DOS date is at least
// 1980-01-01), so a window's 0 differs from every file.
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

// Renews the stamp of `dataFile` by a new empty file renamed over it. kOk
// or the code of the failure (the old stamp then stays). With the sync
// setting (sync_setting.h) the stamp's directory is synced after the
// rename, so that the new stamp survives a power cut with the change.
platform::DosCode RenewStamp(const std::string& dataFile);
// The same through `files` (its RenewStampFile and SyncDirectoryOf), with
// the directory synced after the rename when `sync` says so.
platform::DosCode RenewStamp(platform::FileSystem& files, const std::string& dataFile, bool sync);
// Renews the stamp `stampName` by renaming the empty file `emptyFile` (in
// the same directory) over it: a change's emptied journal becomes the
// stamp with its commit. With `sync` the directory is synced after it.
// `emptyTime` and `stampTime`, when both known and the first is later,
// are the files' modification times as the caller has seen them already,
// under a lock that nobody else can have renewed the stamp under: the
// rename then needs no look at either.
platform::DosCode RenewStampByRename(platform::FileSystem& fs, const std::string& emptyFile,
                                     const std::string& stampName, bool sync,
                                     const platform::FileTime& emptyTime = {},
                                     const platform::FileTime& stampTime = {});
// Every renewal is newer than the stamp it replaces: its modification
// time is later (set past the old one's where the clock or the file
// system's grain would give the same or an earlier one), so that inode
// reuse and whole-second times never give a value that was shown before.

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

// Change stamps: every shared data file that a window shows has an empty
// companion file (same directory and base name, extension ".FLG") that each
// writer replaces after writing. The windows poll it and reload when its
// identity changes.
//
// Stamp value (the windows' KnownStamp and LastStamp, 64 bits):
//   bits 63..32  the stamp file's modification time in the packed DOS form
//                (date high, time low), from which the news loader takes the
//                day of the month;
//   bits 31..0   a hash of the file's inode and its modification time in
//                seconds and nanoseconds.
// Every replacement gives the stamp a new inode, so two writes in one second
// give two values. A real stamp is never 0 (its DOS date is at least
// 1980-01-01), so the constructor's 0 differs from every file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/stamp_file.h"
#include "windows/list_window.h"

namespace sharing {

inline constexpr std::uint16_t kStandardPollPeriod = 100;
// WriteStamp brings the writer's own check forward by this many polls.
inline constexpr std::uint16_t kWriterCheckAdvance = 45;

// ".../Message.dat" -> ".../Message.FLG".
std::string StampFileName(const std::string& dataFile);

// The 64-bit stamp value of a stamp file's identity.
std::uint64_t StampValue(const platform::StampIdentity& identity);
// The day of the month (1..31) in a stamp value; 0 for the value 0.
int StampDayOfMonth(std::uint64_t stamp);

// Replaces the stamp of `dataFile` (failures are ignored), then sets the
// window's PollCount to PollPeriod - 45.
void WriteStamp(const std::string& dataFile, windows::ListWindow& window);
// The window's part of WriteStamp alone, for a stamp renewed otherwise.
void StampWritten(windows::ListWindow& window);

// Reads the stamp of `dataFile` into the window's LastStamp. A missing stamp
// is created empty and LastStamp keeps its value; so does a stamp that can
// neither be read nor created.
void ReadStamp(const std::string& dataFile, windows::ListWindow& window);

// The poll, once per pass: nothing while the window is not Associated;
// every (PollPeriod + 1)th call reads the stamp, and a value different from
// KnownStamp is copied into it and reported as true.
bool StampChanged(const std::string& dataFile, windows::ListWindow& window);
// The two halves of StampChanged, for callers that find the stamp's name
// only when it is read: the count (true when the read is due; PollCount is
// then 0) and the read with its comparison.
bool StampPollDue(windows::ListWindow& window);
bool StampReadChanged(const std::string& dataFile, windows::ListWindow& window);

}  // namespace sharing

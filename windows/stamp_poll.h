// A window's poll of the change stamp of the file it shows. Every window
// carries the poll state (ListWindow: Associated, PollCount, PollPeriod,
// KnownStamp, LastStamp); the stamps themselves are read and renewed by the
// sharing layer (sharing/change_stamp.h), and these operations keep a
// window's state up to date from what it returns.
#pragma once

#include <cstdint>
#include <string>

#include "windows/list_window.h"

namespace windows {

// Every loader sets PollPeriod to this.
inline constexpr std::uint16_t kStandardPollPeriod = 100;
// A writer's own window checks its stamp this many polls early.
inline constexpr std::uint16_t kWriterCheckAdvance = 45;

// Reads the stamp of `dataFile` into the window's LastStamp. A missing stamp
// is created empty and LastStamp keeps its value; so does a stamp that can
// neither be read nor created.
void ReadStamp(const std::string& dataFile, ListWindow& window);

// The writer's side, after its change renewed a stamp: the window's
// PollCount becomes PollPeriod - 45, so that it checks 46 polls later.
void StampWritten(ListWindow& window);

// The poll, once per pass: nothing while the window is not Associated;
// every (PollPeriod + 1)th call reads the stamp, and a value different from
// KnownStamp is copied into it and reported as true.
bool StampChanged(const std::string& dataFile, ListWindow& window);
// The two halves of StampChanged, for callers that find the stamp's name
// only when it is read: the count (true when the read is due; PollCount is
// then 0) and the read with its comparison.
bool StampPollDue(ListWindow& window);
bool StampReadChanged(const std::string& dataFile, ListWindow& window);

}  // namespace windows

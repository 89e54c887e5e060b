// A window's poll of the change stamp of the file it shows. Every window
// carries the poll state (ListWindow: Associated, PollCount, PollPeriod,
// KnownStamp, LastStamp, and the poll's clock and watch); the stamps
// themselves are read and renewed by the sharing layer
// (sharing/change_stamp.h), and these operations keep a window's state up
// to date from what it returns.
//
// The poll is timed by the clock, not by the passes of the main loop: a
// unit of PollCount is kPollTickMs of the platform's clock, so PollPeriod
// 100 checks about once a second whatever the news delay. PollCount keeps
// its meaning: 0 after a load, PollPeriod - 45 after the window's own
// write (it checks 46 ticks later), PollPeriod to check at the very next
// poll; each poll adds the ticks gone by since the last one, and the check
// is due once PollCount would pass PollPeriod (or already stands at it).
//
// The desk's stamps that are read by the clock take turns (StampPollTurns):
// the desk reads one stamp per PollPeriod, so that each of n such stamps is
// read every n periods (the store and the station on a network file system:
// each every 2.02 s, one of them every 1.01 s), and an idle desk asks the
// file server one thing a period. Checks that are asked for (a writer's own
// 46 ticks later, PollPeriod for the next poll) keep their time.
//
// Where the platform watches the stamp (a local disk: the kernel tells of
// each change), the window asks the file system nothing while no change
// comes: the check is due when the watch saw a change of the stamp, or
// when PollCount was set to PollPeriod; the platform's key wait ends at
// the change, so the window shows it at once. Without a watch (a network
// file system, where another machine's change is not told) the clock
// decides, and a check is one status call on the stamp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "windows/list_window.h"

namespace windows {

// Every loader sets PollPeriod to this.
inline constexpr std::uint16_t kStandardPollPeriod = 100;
// A writer's own window checks its stamp this many polls early.
inline constexpr std::uint16_t kWriterCheckAdvance = 45;
// One unit of PollCount, in milliseconds of the platform's clock.
inline constexpr unsigned kPollTickMs = 10;

// Reads the stamp of `dataFile` into the window's LastStamp. A missing stamp
// is created empty and LastStamp keeps its value; so does a stamp that can
// neither be read nor created. True when a value was read.
bool ReadStamp(const std::string& dataFile, ListWindow& window);

// A loader's start, once the stamp is read into LastStamp: PollCount 0,
// PollPeriod 100, KnownStamp := LastStamp, the poll's clock from now.
void StartPolling(ListWindow& window);

// Asks the platform to watch the stamp of `dataFile` for the window (kept
// while the name stays the same; a new name replaces the watch). Called
// before a load reads the stamp, so that no change after that read goes
// unseen.
void WatchStamp(const std::string& dataFile, ListWindow& window);

// The same for a second stamp the window watches beside its own (the drop
// folder of a private store, stores/drop_folder.h): a change of either
// makes the check due. DropStampChanged reads it and tells whether its
// value differs from the one seen last (true at the first read).
void WatchDropStamp(const std::string& guard, ListWindow& window);
bool DropStampChanged(const std::string& guard, ListWindow& window);
// The writer's side, after its change renewed a stamp: the window's
// PollCount becomes PollPeriod - 45, so that it checks 46 polls later.
void StampWritten(ListWindow& window);

// The poll, once per pass: nothing while the window is not Associated;
// a check when it is due (see above) reads the stamp, and a value
// different from KnownStamp is copied into it and reported as true.
bool StampChanged(const std::string& dataFile, ListWindow& window);
// The two halves of StampChanged, for callers that find the stamp's name
// only when it is read: the count (true when the read is due; PollCount is
// then 0) and the read with its comparison; or, for callers that read the
// stamp themselves, the comparison of the value read (none: LastStamp
// keeps its value).
bool StampPollDue(ListWindow& window);
bool StampReadChanged(const std::string& dataFile, ListWindow& window);
bool StampValueChanged(const std::optional<std::uint64_t>& value, ListWindow& window);

// The windows of one desk whose stamps take turns, for as long as the
// object lives (each window's PollTurns names it). After a window's check,
// its next one by the clock waits for the turns of the others that poll by
// the clock (associated, without a watch); each of those is brought
// forward, where it would come later, to one period after the one before
// it. Watched and unassociated windows have no turn.
class StampPollTurns {
 public:
  explicit StampPollTurns(std::vector<ListWindow*> windows);
  ~StampPollTurns();
  StampPollTurns(const StampPollTurns&) = delete;
  StampPollTurns& operator=(const StampPollTurns&) = delete;

  // How many of the windows poll by the clock now.
  std::size_t ClockPolledCount() const;
  // Called by the poll when `window` has just checked by the clock.
  void Checked(ListWindow& window, std::uint64_t now);

 private:
  std::vector<ListWindow*> windows_;
};

// Milliseconds from now until the window's next check is due by the clock
// (0: at the next poll); kNoPollDue when none is (not associated, or a
// watch will wake the wait).
inline constexpr std::uint64_t kNoPollDue = ~std::uint64_t{0};
std::uint64_t MsUntilPollDue(ListWindow& window);

}  // namespace windows

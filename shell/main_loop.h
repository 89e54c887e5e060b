// MainLoop: the one loop of the shell between start-up and shutdown:
//   1 ticker step (when due)   2 UpdateClock   3 if no key is waiting: the
//   screen saver's tick, then a wait for a key that lasts until the next
//   ticker step is due or the clock's second turns, whichever comes first
//   4 message store poll   5 station poll   6 main menu step   7 submenu
//   step   8 message step
// A key is answered as soon as it comes, not after the news delay, and the
// ticker keeps its pace of one step per NewsDelay milliseconds however many
// keys come between (but never faster than one step per kShortestStepMs, so
// that a delay of 0 is no busy loop). An idle shell wakes for the ticker's
// steps and once a second for the clock.
// Steps 6 to 8 each take at most one waiting key, and each sees the focus
// as the step before left it. The loop ends after a pass whose last code is
// 27: Esc in the main menu or a chosen command, both of which hand off.
#pragma once

#include <cstdint>

#include "console/key_codes.h"

namespace shell {

struct RunState;

inline constexpr char kMainMenuHelp[] =
    "<ENTER,0..9>=Select  <SPACE>=Edit (valid for 1..8 only)  <Alt-L>=Lock/Unlock  "
    "<+/->=Speed up/Slow down News  <ESC>=Exit";
inline constexpr unsigned kShortestStepMs = 5;

inline constexpr char kSubMenuHelp[] = "<SPACE>=Edit  <ENTER>=Select  <ESC>=Exit";

// The plus key: 10 less while above 10. The minus key: 10 more, bounded at
// the largest delay the menu file can store, so that the delay the shell
// runs with is the delay it saves.
std::uint16_t SpeedUpNews(std::uint16_t newsDelay);
std::uint16_t SlowDownNews(std::uint16_t newsDelay);

// One pass; `code` is the last code so far, the result the new one.
console::KeyCode RunPass(RunState& run, console::KeyCode code);
void MainLoop(RunState& run);

}  // namespace shell

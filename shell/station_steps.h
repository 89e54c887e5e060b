// The news stations' steps in the shell: the start station, the news
// ticker's construction and frame, the ticker step and the station poll of
// every pass, and the keys of the StationList (the submenu of choice 10)
// that differ from the other submenus. The work is the news layer's
// Stations, owned by the run state.
#pragma once

namespace shell {

struct RunState;

// Start-up step 14: GoNext on the StationList StartStation - 1 times, the
// count taken in 8 bits (0 gives 255 steps; GoNext stops at the last entry).
void SelectStartStation(RunState& run);
// Start-up step 15: the news ticker for the current station.
void BuildTicker(RunState& run);
// DrawDesk step 5: the station caption on the bottom line.
void DrawTicker(RunState& run);
// Pass step 1: one ticker step, switched off at a news delay of 200 or more.
void TickerStep(RunState& run);
// Pass step 5.
void PollStation(RunState& run);
// F1 in the StationList.
void StationHelp(RunState& run);
// Enter (or a letter that found an entry) in the StationList.
void ChangeStation(RunState& run);
// Insert in the StationList.
void ConnectAndBroadcast(RunState& run);
// Shutdown step 2 for the ticker.
void ReleaseTicker(RunState& run);

}  // namespace shell

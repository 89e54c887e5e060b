// The stations' steps. Until the news window exists in this build, the
// ticker's line stays empty; the start station is chosen all the same, so
// that hand-offs carry the right station number.
#include "shell/station_steps.h"

#include <cstdint>

#include "shell/run_state.h"

namespace shell {

const std::string kStationListHelp = "<SPACE>=Edit  <ENTER>=Select  <Insert>=Broadcast  <ESC>=Exit";

void SelectStartStation(RunState& run) {
  const auto steps = static_cast<std::uint8_t>(run.StartStation - 1);
  auto& stations = run.StationList();
  for (unsigned i = 0; i < steps; ++i) stations.GoNext();
}

void BuildTicker(RunState& run) { (void)run; }

void DrawTicker(RunState& run) { (void)run; }

void TickerStep(RunState& run) { (void)run; }

void PollStation(RunState& run) { (void)run; }

void ChangeStation(RunState& run) { (void)run; }

void ConnectAndBroadcast(RunState& run) { (void)run; }

void ReleaseTicker(RunState& run) { (void)run; }

}  // namespace shell

#include "shell/station_steps.h"

#include "shell/run_state.h"

namespace shell {

namespace {
// At this delay and above the ticker shows its off text.
constexpr unsigned kTickerOffDelay = 200;
}  // namespace

void SelectStartStation(RunState& run) { news::Stations::MoveToStartStation(run.StationList(), run.StartStation); }

void BuildTicker(RunState& run) {
  run.Stations.UseUserDirectory(run.UserDir);
  run.Stations.UseStatusLine(&run.StatusLine);
  run.Stations.SetUpStation(run.StationList());
}

void DrawTicker(RunState& run) { run.Stations.DrawDesk(); }

// The delay is compared anew at each call, so a changed NewsDelay counts from the next step: 199
// passes true, 200 passes false.
void TickerStep(RunState& run) { run.Stations.TickerStep(run.NewsDelay < kTickerOffDelay); }

void PollStation(RunState& run) { run.Stations.StationPoll(); }

void StationHelp(RunState& run) { run.StatusLine.Help(news::StationHelpText()); }

void ChangeStation(RunState& run) { run.Stations.Retune(run.StationList()); }

void ConnectAndBroadcast(RunState& run) {
  run.Stations.ConnectAndBroadcast(run.StationList(), run.StatusLine, run.UserName);
}

void ReleaseTicker(RunState& run) { run.Stations.Shutdown(); }

}  // namespace shell

/*
 * Builds the text for a chosen entry from its command and the two current indexes, and gives it to
 * the run's hand-off target.
 */
#include "shell/hand_off_command.h"

#include "platform/hand_off.h"
#include "shell/run_state.h"

namespace shell {

std::string CommandLine(const std::string& command, std::uint16_t mainChoice, std::uint16_t station) {
  // The choice is 2..9 here; its first digit is kept all the same.
  const std::string choice = std::to_string(mainChoice).substr(0, 1);
  std::string stationText = std::to_string(station);
  // With choice 3, station 7 adds "3 7" to the command and station 123 adds "312".
  if (stationText.size() < 2) stationText.insert(0, 2 - stationText.size(), ' ');
  stationText.resize(2);
  return (command + choice + stationText).substr(0, platform::kHandOffCapacity);
}

void HandOffCommand(RunState& run, const std::string& command) {
  run.HandOffBuffer.Write(CommandLine(command, run.MainMenu->CurrentIndex(), run.StationList().CurrentIndex()));
}

}  // namespace shell

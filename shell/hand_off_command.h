// The command line handed to the launcher for a chosen entry:
//
//   POSITION  LENGTH  CONTENT
//   1         40      Path of the entry, blank-filled
//   41        20      Comm of the entry, blank-filled
//   61        1       the current main choice (2..9), one digit
//   62        2       the StationList's current entry, right-aligned
//
// 63 characters with full-width fields; shorter fields move the numbers
// forward. The whole text is cut to 63 characters.
#pragma once

#include <cstdint>
#include <string>

namespace shell {

struct RunState;

// `command` (Path + Comm) + the choice as one digit + the station number in
// two characters (a leading blank below 10; of 100 or more only the first
// two digits), cut to 63 characters.
std::string CommandLine(const std::string& command, std::uint16_t mainChoice, std::uint16_t station);

// Hands off CommandLine with the main menu's and the StationList's current
// indexes.
void HandOffCommand(RunState& run, const std::string& command);

}  // namespace shell

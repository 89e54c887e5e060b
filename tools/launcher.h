// deskrun's work: start the shell with the hand-off buffer, run the command
// it hands off with the user's shell, start the shell again with the main
// choice and station the command line carries, until the shell hands off
// "ESC" (or nothing usable).
#pragma once

#include <string>
#include <vector>

#include "platform/process_launch.h"

namespace tools {

// What the launcher does with the buffer the shell left.
struct HandOff {
  bool stop = true;
  std::string command;  // trailing blanks removed; may be empty
  std::string choice;   // main choice digit, "0".."9"
  std::string station;  // station entry number, decimal without blanks
};

// Reads the Str63. Stop on a buffer that could not be read whole, one with
// length 0, "ESC", or one too short to carry the two numbers (below 4
// characters). Otherwise the last three characters are the main choice (one
// digit) and the station entry (two characters, right-aligned), and what is
// before them is the command line: with full-width fields that is the first
// 60 characters, and shorter fields in a menu file move the numbers forward.
// A choice that is not a digit reads as "0", a station that is not a number
// as "1".
HandOff DecodeHandOff(const platform::HandOffBlock& bytes, bool readWhole);

// The command line as the user's shell gets it: the hand-off's code page
// 437 text as UTF-8, so that a command typed on the desk as "vi café.txt"
// names the file café.txt.
std::string ShellCommandOf(const HandOff& handOff);

struct LauncherOptions {
  std::string shellPath;  // deskhall
  std::string userDir;
  std::string menuDir;
  std::string startChoice = "1";
  std::string startStation = "1";
  bool pauseAfterCommand = false;
  // The desk's own options (--top-left, --no-mouse), given before its six
  // arguments.
  std::vector<std::string> shellOptions;
};

// Runs until the shell stops the cycle. Returns the exit code for deskrun:
// 0 after "ESC"; the shell's own exit code when it failed; 1 when the shell
// could not be started or was killed by a signal (with a message in
// `*error`).
int RunLauncher(const LauncherOptions& options, std::string* error);

// Where the shell is looked for when --shell is not given: beside deskrun,
// then ../shell/deskhall from deskrun's directory (the build tree), then
// $PATH. "" when none is there.
std::string FindShell();

}  // namespace tools

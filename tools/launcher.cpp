/*
 * Drives the cycle of desk, command and desk again through one hand-off buffer that lives as long
 * as the loop. Each round writes "ESC" into the buffer, runs the shell with its descriptor, then
 * reads and decodes what the shell left. A decoded command runs with the user's shell, and the two
 * decoded numbers become arguments of the next start. A stop, a failed start, a signal or a
 * nonzero exit code leaves the loop.
 */
#include "tools/launcher.h"

#include <csignal>
#include <iostream>

#include "console/console.h"
#include "platform/cp437.h"
#include "platform/hand_off.h"
#include "terminal/key_prompt.h"

namespace tools {

namespace {

constexpr std::size_t kNumbersLength = 3;  // choice digit + two station characters

bool AllDigits(const std::string& text) {
  // Without this an all-blank station field, trimmed to "", would pass as a number.
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string TrimBoth(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return console::TrimRight(text.substr(first));
}

}  // namespace

HandOff DecodeHandOff(const platform::HandOffBlock& bytes, bool readWhole) {
  HandOff result;
  if (!readWhole) return result;
  // The length byte can say up to 255; the cap bounds how many characters are taken from the
  // block.
  const std::size_t length = std::min<std::size_t>(bytes[0], platform::kHandOffCapacity);
  const std::string text(reinterpret_cast<const char*>(bytes.data() + 1), length);
  if (text == "ESC" || length <= kNumbersLength) return result;
  result.stop = false;
  // "date   6 2" has length 10: the first 7 characters trim to "date", the choice is "6" and the
  // station " 2" becomes "2".
  result.command = console::TrimRight(text.substr(0, length - kNumbersLength));
  const std::string choice = text.substr(length - kNumbersLength, 1);
  const std::string station = TrimBoth(text.substr(length - kNumbersLength + 1));
  result.choice = AllDigits(choice) ? choice : "0";
  result.station = AllDigits(station) ? station : "1";
  return result;
}

std::string ShellCommandOf(const HandOff& handOff) { return platform::Cp437ToUtf8(handOff.command); }

int RunLauncher(const LauncherOptions& options, std::string* error) {
  platform::HandOffFile buffer;
  if (!buffer.Create(error)) {
    *error = "cannot make the hand-off buffer: " + *error;
    return 1;
  }
  std::string choice = options.startChoice;
  std::string station = options.startStation;
  const std::string fd = std::to_string(buffer.Descriptor());
  for (;;) {
    // A shell that ends without writing (Ctrl-C, a fatal error) leaves
    // "ESC", which ends the cycle as the user expects.
    if (!buffer.Write(platform::HandOffBytes("ESC"))) {
      *error = "cannot write the hand-off buffer";
      return 1;
    }
    std::vector<std::string> argv = {options.shellPath};
    argv.insert(argv.end(), options.shellOptions.begin(), options.shellOptions.end());
    argv.insert(argv.end(), {options.userDir, options.menuDir, fd, "0", choice, station});
    const platform::RunResult run = platform::RunProgram(argv, buffer.Descriptor());
    if (!run.started) {
      *error = "cannot start " + options.shellPath + ": " + run.error;
      return 1;
    }
    if (run.signalled) {
      *error = options.shellPath + " was ended by signal " + std::to_string(run.signal);
      return 1;
    }
    // No message is set here; the code alone goes back to the caller.
    if (run.exitCode != 0) return run.exitCode;

    platform::HandOffBlock bytes{};
    const bool whole = buffer.Read(&bytes);
    const HandOff handOff = DecodeHandOff(bytes, whole);
    if (handOff.stop) return 0;
    // An empty command skips the pause too, and the desk restarts with the new numbers.
    if (!handOff.command.empty()) {
      (void)platform::RunShellCommand(ShellCommandOf(handOff));
      if (options.pauseAfterCommand) {
        std::cout << "Press Enter to return to the desk!" << std::flush;
        const terminal::KeyPromptResult pressed = terminal::WaitForKeyOnTerminal();
        std::cout << "\n" << std::flush;
        // Ctrl-C at the prompt ends deskrun as it ends any program there.
        if (pressed == terminal::KeyPromptResult::kInterrupted) {
          // With the default action back in place, the raised signal ends the process instead of
          // reaching a handler.
          std::signal(SIGINT, SIG_DFL);
          std::raise(SIGINT);
        }
      }
    }
    choice = handOff.choice;
    station = handOff.station;
  }
}

std::string FindShell() {
  const std::string own = platform::OwnExecutableDirectory();
  // An unknown directory would turn the first candidate into "/deskhall".
  if (!own.empty()) {
    for (const std::string& candidate : {own + "/deskhall", own + "/../shell/deskhall"})
      if (platform::IsExecutable(candidate)) return candidate;
  }
  return platform::FindOnPath("deskhall");
}

}  // namespace tools

// deskhall: the menu shell. Draws the desk on the controlling terminal, runs
// until the user chooses a command or leaves with Esc, and hands the command
// line (or "ESC") to the launcher through the descriptor of argument 3 at
// the offset of argument 4, or on standard output when there is none.
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/error_box.h"
#include "keyfiles/engine.h"
#include "platform/program_end.h"
#include "stores/network.h"
#include "terminal/terminal_platform.h"
#include "shell/arguments.h"
#include "shell/exit_codes.h"
#include "shell/hand_off_target.h"
#include "shell/run_shell.h"

namespace {

const char kUsage[] =
    "usage: deskhall USERDIR MENUDIR FD OFFSET STARTCHOICE STARTSTATION\n"
    "\n"
    "The menu shell of a deskhall network. Normally started by a launcher\n"
    "such as deskrun.\n"
    "\n"
    "  USERDIR       directory of the user list (User.dat, User.nx1)\n"
    "  MENUDIR       the user's menu directory (MM.DAT); its last character\n"
    "                is the user's letter\n"
    "  FD            descriptor, inherited from the launcher, that receives\n"
    "                the command line (64 bytes: length byte and 63 characters)\n"
    "  OFFSET        byte offset of those 64 bytes in FD\n"
    "  STARTCHOICE   main menu line highlighted at start (0 = none)\n"
    "  STARTSTATION  station list entry current at start (from 1)\n"
    "\n"
    "Numbers are decimal, or hexadecimal after \"$\". Without a writable FD\n"
    "the command line (or ESC) is printed on standard output at the end.\n"
    "\n"
    "Options, before the six arguments:\n"
    "  --top-left  keep the desk in the top left corner of a larger terminal\n"
    "              (it is centred otherwise)\n"
    "  --no-mouse  leave the mouse to the terminal (its own selection)\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

void PrintHandOff(const shell::HandOffTarget& handOff) {
  if (const auto text = handOff.PrintedText()) {
    std::fwrite(text->data(), 1, text->size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("deskhall %s\n", DESKHALL_VERSION);
    return 0;
  }

  const shell::DisplayOptions display = shell::TakeDisplayOptions(&args);
  terminal::TerminalOptions terminalOptions;
  terminalOptions.centred = !display.topLeft;
  terminalOptions.mouse = !display.noMouse;
  // Before the desk was ever seen, Esc on the enlarge request leaves as Esc
  // in the main menu does.
  terminalOptions.escLeavesBeforeShown = true;

  keyfiles::KeyFilesInit();
  const shell::Arguments arguments = shell::ReadArguments(args);
  // The descriptor is judged now, before any file of our own is open.
  shell::HandOffTarget handOff(arguments.BufferSegment, arguments.BufferOffset);
  // A network file system that keeps locks on each client: the desk changes
  // no shared file there, so it does not start.
  const auto network = stores::Network::Open(platform::FileSystem::Posix(), arguments.UserDir);
  if (const std::string refusal = network->SharingRefusal(); !refusal.empty()) {
    std::fprintf(stderr, "deskhall: %s\n", refusal.c_str());
    handOff.Write("ESC");
    PrintHandOff(handOff);
    return shell::kExitUnsafeNetwork;
  }

  std::string reason;
  if (!terminal::TerminalPlatform::Available(&reason)) {
    // Nothing can be shown; the launcher gets "ESC" as after a failed start.
    std::fprintf(stderr, "%s\n", reason.c_str());
    handOff.Write("ESC");
    PrintHandOff(handOff);
    return shell::kExitNoTerminal;
  }

  std::unique_ptr<terminal::TerminalPlatform> terminal;
  try {
    terminal = std::make_unique<terminal::TerminalPlatform>(terminalOptions);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    handOff.Write("ESC");
    PrintHandOff(handOff);
    return shell::kExitNoTerminal;
  }

  int exitCode = shell::kExitOk;
  std::string failure;
  {
    console::Console console(*terminal);
    console::ErrorBox errorBox(console);
    keyfiles::SetErrorScreen(&errorBox);
    try {
      shell::RunShell(console, arguments, handOff, network->Files(), *network);
    } catch (const platform::ProgramEnd& end) {
      // Ctrl-C, a failed start-up check or a fatal error: the run is over.
      exitCode = end.exitCode;
      failure = end.reason;
    } catch (const std::exception& error) {
      // Like a fatal error: the hand-off stays as it is.
      exitCode = shell::kExitFailure;
      failure = error.what();
    }
    keyfiles::SetErrorScreen(nullptr);
  }
  terminal.reset();  // the terminal is given back here, then kept lines print

  // After the terminal is restored: one line that names the file and the
  // cause, where a user and a launcher's log can read it.
  if (!failure.empty()) std::fprintf(stderr, "deskhall: %s\n", failure.c_str());
  PrintHandOff(handOff);
  return exitCode;
}

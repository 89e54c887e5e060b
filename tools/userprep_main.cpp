// userprep: creates the user list "User.dat" / "User.nx1" in the current
// directory, asking for the names of users A to H, and an empty message
// store for every user entered. When standard input is not a terminal the
// eight answers are read from it, one line per letter, and no screen is
// drawn.
#include <iostream>
#include <string>

#include "console/console.h"
#include "keyfiles/engine.h"
#include "platform/program_end.h"
#include "platform/standard_input.h"
#include "platform/stderr_platform.h"
#include "platform/terminal_platform.h"
#include "tools/program_info.h"
#include "tools/user_list_maker.h"
#include "tools/shared_directory_check.h"

namespace {

constexpr char kHelp[] =
    "Usage: userprep\n"
    "Creates the user list User.dat / User.nx1 in the current directory\n"
    "(existing ones are replaced). Asks for the names of up to eight users,\n"
    "letters A to H; an empty answer skips a letter. For each user entered\n"
    "it makes the message directory (the letter) with an empty message store,\n"
    "unless a store is already there: existing stores are never emptied.\n"
    "When standard input is not a terminal, the eight answers are read from\n"
    "it, one line per letter.\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

void ReportProblems(const std::vector<std::string>& problems) {
  for (const std::string& p : problems) std::cerr << "userprep: " << p << "\n";
}

int RunScript(tools::AnswerSource& answers) {
  tools::UserListOutcome outcome;
  int code = 0;
  {
    platform::StderrPlatform reportPlatform;
    console::Console reportConsole(reportPlatform);
    keyfiles::SetErrorConsole(&reportConsole);
    try {
      outcome = tools::MakeUserList(answers);
    } catch (const platform::ProgramEnd& end) {
      code = end.exitCode;
    }
    keyfiles::SetErrorConsole(nullptr);
  }
  ReportProblems(outcome.problems);
  return code;
}

int RunDialog() {
  std::string reason;
  if (!platform::TerminalPlatform::Available(&reason)) {
    std::cerr << "userprep: " << reason << "; asking line by line\n";
    tools::PlainPromptAnswers answers;
    return RunScript(answers);
  }
  tools::UserListOutcome outcome;
  int code = 0;
  {
    platform::TerminalPlatform terminal;
    console::Console console(terminal);
    keyfiles::SetErrorConsole(&console);
    tools::ConsoleDialog dialog(console);
    try {
      outcome = tools::MakeUserList(dialog, [&dialog] { dialog.Start(); });
      // The dialog is not cleared: its lines stay readable once the
      // terminal is given back.
      for (int index = 0; index < tools::kMaxUsers; ++index) {
        const int row = tools::PromptRow(index);
        std::string line;
        for (int column = 1; column <= platform::VideoPage::kColumns; ++column)
          line.push_back(static_cast<char>(console.Page().Char(column, row)));
        terminal.KeepAfterExit(console::TrimRight(line));
      }
    } catch (const platform::ProgramEnd& end) {
      code = end.exitCode;
    }
    keyfiles::SetErrorConsole(nullptr);
  }
  ReportProblems(outcome.problems);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2) {
    switch (tools::InfoRequestOf(argv[1])) {
      case tools::InfoRequest::kHelp: tools::PrintHelp(kHelp); return 0;
      case tools::InfoRequest::kVersion: tools::PrintVersion("userprep"); return 0;
      case tools::InfoRequest::kNone: break;  // no other argument is read
    }
  }
  keyfiles::KeyFilesInit();
  if (const auto refused = tools::RefuseUnsafeSharing("userprep", ".", true)) return *refused;
  if (platform::StandardInputIsTerminal()) return RunDialog();
  tools::ScriptAnswers answers;
  return RunScript(answers);
}

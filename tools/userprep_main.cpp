// userprep: creates the user list "User.dat" / "User.nx1" in the current
// directory, asking for the names of users A to H, and an empty message
// store for every user entered; or changes one user of an existing list.
// When standard input is not a terminal the eight answers are read from
// it, one line per letter, and no screen is drawn.
//
//   userprep [--force]
//   userprep --add NAME [--letter X] | --rename OLD NEW | --remove NAME | --list
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "stores/network.h"
#include "console/console.h"
#include "console/error_box.h"
#include "keyfiles/engine.h"
#include "keyfiles/error_report.h"
#include "platform/program_end.h"
#include "platform/standard_input.h"
#include "platform/stderr_report_screen.h"
#include "terminal/terminal_platform.h"
#include "sharing/shared_lock.h"
#include "tools/command_line.h"
#include "tools/shared_directory_check.h"
#include "tools/user_list.h"
#include "tools/user_list_editor.h"
#include "tools/user_list_maker.h"
#include "tools/user_list_writer.h"
#include "platform/private_access.h"
#include "stores/private_network.h"
#include "tools/private_network_setup.h"

namespace {

constexpr char kProgram[] = "userprep";

constexpr char kHelp[] =
    "Usage: userprep [--force] [--private GROUP --account X=ACCOUNT...]\n"
    "       userprep --add NAME [--letter X] [--account ACCOUNT] | --rename OLD NEW | --remove NAME | --list\n"
    "Without options: creates the user list User.dat / User.nx1 in the current\n"
    "directory. Asks for the names of up to eight users, letters A to H; an\n"
    "empty answer skips a letter. For each user entered it makes the message\n"
    "directory (the letter) with an empty message store, unless a store is\n"
    "already there: existing stores are never emptied. When standard input is\n"
    "not a terminal, the eight answers are read from it, one line per letter.\n"
    "An existing list is replaced only after a yes on the terminal, or with\n"
    "--force; the new list takes its place only once it is complete.\n"
    "  --force          replace an existing list without asking\n"
    "  --private GROUP  make a private network (as root): each store is its\n"
    "                   user's account's and the drop group GROUP's alone,\n"
    "                   others deliver through msgdrop (setgid to GROUP)\n"
    "  --account X=ACCOUNT  the account (name or uid) of user X in a private\n"
    "                   network; one for each user entered. With --add in a\n"
    "                   private network: --account ACCOUNT, the new user's\n"
    "  --add NAME       add one user, under the first free letter (or --letter),\n"
    "                   with a new store (an earlier store there is put aside)\n"
    "  --letter X       the letter (A to H) for --add\n"
    "  --rename OLD NEW give a user another name (letter and store stay)\n"
    "  --remove NAME    remove one user (its store is put aside as X.removed)\n"
    "  --list           show the users: letter, name, message directory\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "Names and answers are UTF-8; a character that the PC character set\n"
    "(code page 437) lacks is refused. Every message names the file and the\n"
    "cause in the system's words (\"Permission denied\" is never \"busy\").\n"
    "Exit status: 0 done; 1 nothing or not all done (see the message); 2 usage\n"
    "error; 6 a damaged file (the keyed-file engine's error report says which).\n";

int Usage(const std::string& problem) { return tools::UsageError(kProgram, problem); }

void Tell(const std::string& line) { std::cerr << kProgram << ": " << line << "\n"; }

// 0 when the list is written and every store made; 1 otherwise.
int Report(const tools::UserListOutcome& outcome) {
  if (!outcome.written) {
    Tell(outcome.failure);
    return 1;
  }
  // The list is in place here, so a problem is told but undoes nothing; it only turns the exit
  // code to 1.
  for (const std::string& p : outcome.problems) Tell(p);
  return outcome.problems.empty() ? 0 : 1;
}

// Runs `work` with the engine's fatal error report going to standard
// error; its end (or Ctrl-C) becomes a failing exit code.
template <typename Work>
int WithReportOnStderr(Work work) {
  int code = 0;
  {
    // The inner block bounds the screen's lifetime: the engine is given a pointer to it, so the
    // pointer is set to null before the object is destroyed. Both the normal way and the caught
    // ProgramEnd reach that line.
    platform::StderrReportScreen reportScreen;
    keyfiles::SetErrorScreen(&reportScreen);
    try {
      code = work();
    } catch (const platform::ProgramEnd& end) {
      code = tools::FailureExitCode(end.exitCode);
    }
    keyfiles::SetErrorScreen(nullptr);
  }
  return code;
}

// What follows a new list once it is in place (a private network's
// layout); it may add problems.
using AfterList = std::function<void(tools::UserListOutcome&)>;

// The answers as the network needs them: with an account for each user in
// a private one.
int RunScript(tools::AnswerSource& answers, const tools::AccountsByLetter* accounts, bool syncs,
              const AfterList& after) {
  return WithReportOnStderr([&] {
    const tools::AccountsByLetter none;
    tools::AnswersWithAccounts withAccounts(answers, accounts != nullptr ? *accounts : none);
    tools::UserListOutcome outcome =
        tools::MakeUserList(accounts != nullptr ? static_cast<tools::AnswerSource&>(withAccounts) : answers, syncs);
    if (outcome.written && after) after(outcome);
    return Report(outcome);
  });
}

int RunDialog(const tools::AccountsByLetter* accounts, bool syncs, const AfterList& after) {
  std::string reason;
  if (!terminal::TerminalPlatform::Available(&reason)) {
    Tell(reason + "; asking line by line");
    tools::PlainPromptAnswers answers;
    return RunScript(answers, accounts, syncs, after);
  }
  tools::UserListOutcome outcome;
  int code = 0;
  {
    terminal::TerminalPlatform terminal;
    console::Console console(terminal);
    console::ErrorBox errorBox(console);
    keyfiles::SetErrorScreen(&errorBox);
    tools::ConsoleDialog dialog(console);
    const tools::AccountsByLetter none;
    tools::AnswersWithAccounts withAccounts(dialog, accounts != nullptr ? *accounts : none);
    try {
      outcome = tools::MakeUserList(accounts != nullptr ? static_cast<tools::AnswerSource&>(withAccounts) : dialog,
                                    syncs, [&dialog] { dialog.Start(); });
      // The dialog is not cleared: its lines stay readable once the
      // terminal is given back.
      for (int index = 0; index < tools::kMaxUsers; ++index) {
        const int row = tools::PromptRow(index);
        std::string line;
        for (int column = 1; column <= terminal::VideoPage::kColumns; ++column)
          line.push_back(static_cast<char>(console.Page().Char(column, row)));
        terminal.KeepAfterExit(console::TrimRight(line));
      }
      code = -1;
    } catch (const platform::ProgramEnd& end) {
      code = tools::FailureExitCode(end.exitCode);
    }
    keyfiles::SetErrorScreen(nullptr);
  }
  if (code == -1) {
    if (outcome.written && after) WithReportOnStderr([&] { after(outcome); return 0; });
    return Report(outcome);
  }
  Tell("the user list is unchanged");
  return code;
}

// Whether the user says yes to replacing the existing list (asked on the
// terminal; a pipe never says yes).
bool ReplaceConfirmed() {
  // Lines from a pipe are the names to store, so a question asked here would take the line meant
  // for user A as its answer.
  if (!platform::StandardInputIsTerminal()) {
    Tell("a user list (User.dat / User.nx1) is here already; left as it is. Use --force to replace it, or "
         "--add, --rename, --remove to change one user");
    return false;
  }
  std::cout << "User.dat / User.nx1 are here already. Replace the user list? [y/N] "
            << std::flush;
  std::string answer;
  // End of input or an overlong line counts as an empty answer, which is no.
  if (platform::ReadStandardInputLine(&answer) != platform::InputLine::kLine) answer.clear();
  if (answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes") return true;
  Tell("left the user list as it is");
  return false;
}

int List() {
  return WithReportOnStderr([] {
    std::vector<stores::UserRecord> users;
    std::string problem;
    if (!tools::ReadUserList(".", &users, &problem)) {
      Tell((tools::UserListMissing(".") ? "no user list here: " : "cannot read the user list: ") + problem);
      return 1;
    }
    for (const stores::UserRecord& user : users) {
      std::cout << tools::Utf8FromStored(std::string(1, stores::UserLetterOf(user.data()))) << "  "
                << tools::Utf8FromStored(stores::UserNameOf(user.data())) << "  "
                << tools::Utf8FromStored(console::TrimRight(stores::MessageDirOf(user.data()))) << "\n";
    }
    return 0;
  });
}

// What follows a change of one user once the list is written (a private
// network's map and layout); it may add problems.
using AfterEdit = std::function<void(std::vector<std::string>* problems)>;

int Edit(const std::function<tools::EditOutcome()>& edit, const AfterEdit& after = {}) {
  return WithReportOnStderr([&] {
    tools::EditOutcome outcome = edit();
    if (!outcome.done) {
      Tell(outcome.failure);
      return 1;
    }
    // Runs only once the list is written, and before the report, so that its problems are told
    // with the others and make the exit code 1 although the change itself stands.
    if (after) after(&outcome.problems);
    std::cout << outcome.report << "\n";
    for (const std::string& p : outcome.problems) Tell(p);
    return outcome.problems.empty() ? 0 : 1;
  });
}

// A name argument as code page 437; false (with the problem) when it has
// a character the set lacks.
bool NameArgument(const std::string& utf8, std::string* name, std::string* problem) {
  return tools::StoredTextFromUtf8(utf8, "the name " + utf8, name, problem);
}

}  // namespace

int main(int argc, char** argv) {
  enum class Mode { kCreate, kAdd, kRename, kRemove, kList };
  Mode mode = Mode::kCreate;
  int modes = 0;
  bool force = false;
  char letter = 0;
  std::string name;
  bool makePrivate = false;
  unsigned dropGroup = 0;
  tools::AccountsByLetter accounts;
  std::vector<std::string> accountValues;
  const auto setMode = [&](Mode m) {
    mode = m;
    ++modes;
  };
  const std::vector<tools::OptionSpec> optionSpecs = {
      {"--force", false, [&](const std::string&) { force = true; return std::string(); }},
      {"--add", true, [&](const std::string& v) { setMode(Mode::kAdd); name = v; return std::string(); }},
      {"--rename", true, [&](const std::string& v) { setMode(Mode::kRename); name = v; return std::string(); }},
      {"--remove", true, [&](const std::string& v) { setMode(Mode::kRemove); name = v; return std::string(); }},
      {"--list", false, [&](const std::string&) { setMode(Mode::kList); return std::string(); }},
      {"--private", true,
       [&](const std::string& v) {
         if (!platform::LookUpGroup(v, &dropGroup)) return "--private " + v + ": no group " + v;
         makePrivate = true;
         return std::string();
       }},
      {"--account", true, [&](const std::string& v) { accountValues.push_back(v); return std::string(); }},
      {"--letter", true,
       [&](const std::string& v) {
         if (v.size() != 1 || console::UpperCase(v)[0] < 'A' || console::UpperCase(v)[0] > 'H')
           return std::string("--letter needs one of A to H");
         letter = console::UpperCase(v)[0];
         return std::string();
       }},
  };
  std::vector<std::string> positional;
  if (const auto end = tools::ReadCommandLine(argc, argv, kProgram, kHelp, optionSpecs, &positional)) return *end;
  if (modes > 1) return Usage("give one of --add, --rename, --remove, --list");
  if (letter != 0 && mode != Mode::kAdd) return Usage("--letter goes with --add");
  if (force && mode != Mode::kCreate) return Usage("--force goes with making a new list");
  if (mode == Mode::kRename ? positional.size() != 1 : !positional.empty())
    return Usage(mode == Mode::kRename ? "--rename needs OLD and NEW" : "unexpected argument " + positional[0]);
  if (makePrivate && mode != Mode::kCreate) return Usage("--private goes with making a new list");
  if (!accountValues.empty() && mode != Mode::kCreate && mode != Mode::kAdd)
    return Usage("--account goes with making a new list or with --add");
  if (!accountValues.empty() && mode == Mode::kCreate && !makePrivate) return Usage("--account goes with --private");
  if (mode == Mode::kAdd && accountValues.size() > 1) return Usage("--add takes one --account");
  std::string problem;
  unsigned addedAccount = 0;
  for (const std::string& value : accountValues) {
    char accountLetter = 0;
    unsigned uid = 0;
    if (!tools::ParseLetterAccount(value, &accountLetter, &uid, &problem)) return Usage(problem);
    if (mode == Mode::kAdd) {
      if (accountLetter != 0 && letter != 0 && accountLetter != letter)
        return Usage("--account " + value + " names another letter than --letter");
      if (accountLetter != 0) letter = accountLetter;
      addedAccount = uid;
      continue;
    }
    if (accountLetter == 0) return Usage("--account " + value + ": give the letter too (X=ACCOUNT)");
    if (accounts.count(accountLetter) != 0) return Usage(std::string("two accounts for user ") + accountLetter);
    accounts[accountLetter] = uid;
  }
  std::string first;
  std::string second;
  if (mode == Mode::kAdd || mode == Mode::kRename || mode == Mode::kRemove) {
    if (!NameArgument(name, &first, &problem)) return Usage(problem);
    if (mode == Mode::kRename && !NameArgument(positional[0], &second, &problem)) return Usage(problem);
  }

  keyfiles::KeyFilesInit();
  // userprep runs in the user directory: the network once, its mode and
  // sync setting.
  const auto network = stores::Network::Open(platform::FileSystem::Posix(), ".");
  const bool syncs = network->Sync().On();
  if (mode == Mode::kList) return List();
  if (const auto refused = tools::RefuseUnsafeSharing("userprep", *network)) return *refused;
  // One change of the list at a time: a second userprep waits for none
  // and changes nothing.
  platform::DosCode lockFailure = platform::dos::kOk;
  platform::ForgetNotedErrno();
  // Held to the end of the program.
  std::unique_ptr<sharing::HeldLock> listLock;
  switch (sharing::TakeLock(stores::kUserDataName, sharing::kAcquireAttempts, sharing::LockMode::kExclusive,
                            &listLock, &lockFailure)) {
    case sharing::AcquireResult::kTaken: break;
    case sharing::AcquireResult::kBusy:
      Tell("the user list is being changed elsewhere (User.lck is held); try again");
      return 1;
    case sharing::AcquireResult::kUnreachable:
      Tell("cannot open the lock file " + sharing::LockFileName(stores::kUserDataName) + ": " +
           keyfiles::CauseText(lockFailure) + "; the user list is unchanged");
      return 1;
  }
  int code = 0;
  // A private network stays private: its map is read before a change and
  // its layout settled after it.
  const bool isPrivate = network->IsPrivate();
  stores::AccountMap map;
  code = [&] {
    if (isPrivate && mode != Mode::kCreate) {
      if (!network->ReadAccountMap(&map, &problem)) {
        Tell(problem + "; the user list is unchanged");
        return 1;
      }
      if (mode == Mode::kAdd && accountValues.empty()) {
        Usage("the network here is private: --add needs --account ACCOUNT");
        return 2;
      }
      if (mode == Mode::kAdd && map.LetterOf(addedAccount)) {
        Tell("the account " + std::to_string(addedAccount) + " already has a user; the user list is unchanged");
        return 1;
      }
    }
    if (!isPrivate && mode == Mode::kAdd && !accountValues.empty()) {
      Usage("--account goes with a private network (userprep --private)");
      return 2;
    }
    if (isPrivate && mode == Mode::kCreate && !makePrivate) {
      Tell("the network here is private (PRIVATE.MAP): make it anew with --private GROUP and the accounts");
      return 1;
    }
    if ((makePrivate || isPrivate) && platform::EffectiveAccount() != 0) {
      Tell("a private network is changed by root only (it gives each store to its account)");
      return 1;
    }
    return 0;
  }();
  if (code != 0) return code;
  // The map again from the list as it is now: a removed user's line goes,
  // an added user's line comes.
  const auto settle = [&](std::vector<std::string>* problems) {
    std::vector<stores::UserRecord> users;
    if (!tools::ReadUserList(".", &users)) {
      problems->push_back("cannot read the user list again");
      return;
    }
    stores::AccountMap now;
    now.dropGroup = map.dropGroup;
    for (const auto& user : users) {
      const char userLetter = stores::UserLetterOf(user.data());
      auto account = map.AccountOf(userLetter);
      if (!account && mode == Mode::kAdd && stores::UserNameOf(user.data()) == tools::UserNameFromAnswer(first))
        account = addedAccount;
      if (account && !now.LetterOf(*account)) now.accounts.push_back({*account, userLetter});
    }
    tools::SettlePrivateNetwork(now, problems);
  };
  const AfterEdit afterEdit = isPrivate ? AfterEdit(settle) : AfterEdit();
  switch (mode) {
    case Mode::kAdd: code = Edit([&] { return tools::AddUser(first, letter, syncs); }, afterEdit); break;
    case Mode::kRename: code = Edit([&] { return tools::RenameUser(first, second, syncs); }, afterEdit); break;
    case Mode::kRemove: code = Edit([&] { return tools::RemoveUser(first, syncs); }, afterEdit); break;
    case Mode::kList: break;
    case Mode::kCreate: {
      bool finished = false;
      code = WithReportOnStderr([&] {
        if (!tools::RecoverUserList(syncs, &finished, &problem)) {
          Tell(problem);
          return 1;
        }
        return 0;
      });
      if (code != 0) break;
      if (!force && tools::UserListExists() && !ReplaceConfirmed()) {
        code = 1;
        break;
      }
      const AfterList afterList = [&](tools::UserListOutcome& outcome) {
        stores::AccountMap made;
        std::string why;
        if (!tools::MapOfNewNetwork(dropGroup, accounts, outcome.lettersEntered, &made, &why)) {
          outcome.problems.push_back(why);
          return;
        }
        tools::SettlePrivateNetwork(made, &outcome.problems);
      };
      const tools::AccountsByLetter* required = makePrivate ? &accounts : nullptr;
      if (platform::StandardInputIsTerminal()) {
        code = RunDialog(required, syncs, makePrivate ? afterList : AfterList());
      } else {
        tools::ScriptAnswers answers;
        code = RunScript(answers, required, syncs, makePrivate ? afterList : AfterList());
      }
      break;
    }
  }
  return code;
}

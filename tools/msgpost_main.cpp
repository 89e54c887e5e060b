// msgpost: sends a message from the command line or a script, as the desk's
// send dialog does: the same delivery into each recipient's store (its
// lock, the record and key, the change stamp).
//
//   msgpost [--dir USERDIR] --sender NAME RECIPIENT... [-- LINE...]
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "keyfiles/engine.h"
#include "platform/cp437.h"
#include "platform/program_end.h"
#include "platform/standard_input.h"
#include "platform/stderr_report_screen.h"
#include "platform/text.h"
#include "tools/command_line.h"
#include "tools/message_post.h"
#include "tools/user_list.h"
#include "tools/shared_directory_check.h"
#include "platform/private_access.h"
#include "stores/delivery.h"
#include "stores/result_texts.h"
#include "stores/network.h"
#include "stores/message_drop.h"
#include "stores/drop_fold.h"
#include "stores/private_network.h"

namespace {

// The limits and exit statuses are plain text here, and MessageLines words its problems with the
// same 4 and 40. Neither follows tools::kMaxMessageLines or tools::kMaxMessageLineLength, so a
// change to those constants has to be carried into both texts.
constexpr char kHelp[] =
    "Usage: msgpost [--dir USERDIR] --sender NAME RECIPIENT... [-- LINE...]\n"
    "Sends a message to the message stores of the recipients, as the desk's\n"
    "send dialog does. Sender and recipients are user names of the user list\n"
    "(User.dat / User.nx1) in USERDIR, in any case. The message is up to four\n"
    "lines of at most 40 characters: the arguments after --, or else the\n"
    "lines of standard input. Text is UTF-8; a character that the PC\n"
    "character set (code page 437) lacks is refused.\n"
    "Prints one line per recipient: delivered, or why not (the store busy,\n"
    "missing, damaged, a file or directory that cannot be written, with the\n"
    "system's words for the cause). A delivery is made whole or not at all.\n"
    "In a private network (PRIVATE.MAP in USERDIR) each message goes through\n"
    "the drop program msgdrop, and the sender is the user of your account:\n"
    "--sender may be left off, and another sender is refused.\n"
    "  --dir USERDIR  the user directory (default: the current directory)\n"
    "  --sender NAME  the sender, a registered user\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "Exit status: 0 delivered to every recipient; 1 not delivered to one or\n"
    "more, or nothing sent (an unknown name, a user list that cannot be read,\n"
    "a damaged file: the error report on standard error); 2 usage error.\n";

constexpr char kProgram[] = "msgpost";

// Each caller returns this result straight out of main, which makes it the exit status. All of
// them do so before the engine is started and the user list read.
int Usage(const std::string& problem) { return tools::UsageError(kProgram, problem); }

// The message lines, converted and checked; false with the problem.
bool MessageLines(const std::vector<std::string>& given, std::vector<std::string>* lines, std::string* problem) {
  // The count comes before any conversion, so a message with too many lines is refused for that,
  // whatever its lines hold.
  if (given.size() > tools::kMaxMessageLines) {
    *problem = "a message has at most 4 lines";
    return false;
  }
  for (std::size_t i = 0; i < given.size(); ++i) {
    std::string line;
    if (!tools::StoredTextFromUtf8(given[i], "line " + std::to_string(i + 1), &line, problem)) return false;
    // The length is taken after the conversion, where a character of code page 437 is one byte:
    // forty "é" are 80 bytes of UTF-8 but 40 here, and pass.
    if (line.size() > tools::kMaxMessageLineLength) {
      *problem = "line " + std::to_string(i + 1) + " has more than 40 characters";
      return false;
    }
    // Lines are added as they pass, so after a false return the vector may hold the earlier ones;
    // the caller must not use it then.
    lines->push_back(line);
  }
  return true;
}

std::string Shown(const std::string& storedName) { return tools::Utf8FromStored(platform::TrimRight(storedName)); }

// In a private network: the user of the calling account, or "" (with the
// reason told) when it has none.
std::string AccountsUser(const stores::Network& network, const std::vector<stores::UserRecord>& users) {
  stores::AccountMap map;
  std::string problem;
  if (!network.ReadAccountMap(&map, &problem)) {
    std::cerr << kProgram << ": " << platform::ControlBytesVisible(problem) << "; nothing sent\n";
    return "";
  }
  const auto letter = map.LetterOf(platform::CallingAccount());
  for (const auto& user : users)
    if (letter && stores::UserLetterOf(user.data()) == *letter) return stores::UserNameOf(user.data());
  std::cerr << kProgram << ": your account (" << platform::CallingAccount()
            << ") is no user of this private network; nothing sent\n";
  return "";
}

int Post(const stores::Network& network, std::string sender, const std::vector<std::string>& recipientNames,
         const std::vector<std::string>& typed, platform::ReportScreen& clock) {
  const std::string& userDir = network.UserDir();
  std::vector<stores::UserRecord> users;
  std::string problem;
  if (!tools::ReadUserList(userDir, &users, &problem)) {
    std::cerr << kProgram << ": cannot open the user list " << platform::ControlBytesVisible(problem) << "; nothing sent\n";
    return 1;
  }
  const bool isPrivate = network.IsPrivate();
  if (isPrivate) {
    // The drop program takes the sender from the account; naming another
    // one is refused here, before anything is sent.
    const std::string own = AccountsUser(network, users);
    if (own.empty()) return 1;
    if (!sender.empty() && sender != own) {
      std::cerr << kProgram << ": in a private network you send as " << Shown(own) << ", the user of your account; "
                << "--sender " << Shown(sender) << " refused; nothing sent\n";
      return 1;
    }
    sender = own;
  }
  if (tools::FindUserByName(users, sender) == nullptr) {
    std::cerr << kProgram << ": the sender " << Shown(sender) << " is not in the user list; nothing sent\n";
    return 1;
  }
  // Every name is checked before anything is delivered: a mistyped name
  // must not leave a message sent to half of the recipients.
  std::vector<stores::UserRecord> recipients;
  bool allKnown = true;
  for (const std::string& name : recipientNames) {
    const stores::UserRecord* user = tools::FindUserByName(users, name);
    if (user == nullptr) {
      std::cerr << kProgram << ": not delivered to " << Shown(name) << ": not in the user list\n";
      allKnown = false;
      continue;
    }
    bool repeated = false;
    for (const auto& chosen : recipients) repeated = repeated || chosen == *user;
    if (!repeated) recipients.push_back(*user);  // one copy each, as the desk's marks give
  }
  if (!allKnown) {
    std::cerr << kProgram << ": nothing sent\n";
    return 1;
  }
  const stores::TypedLines lines = tools::TypedLinesOf(typed);
  int code = 0;
  for (const stores::UserRecord& user : recipients) {
    const stores::Recipient recipient{stores::UserNameOf(user.data()), stores::MessageDirOf(user.data())};
    const platform::LocalTime time = clock.Now();
    const stores::Delivery delivery = stores::Deliver(network, recipient, sender, lines, platform::DateTextOf(time),
                                                      platform::TimeTextOf(time));
    const stores::ToolReport report = stores::DeliveryReport(kProgram, Shown(recipient.Name), delivery);
    std::cout << report.out;
    std::cerr << report.err;
    if (!stores::DeliveryMade(delivery.result)) code = 1;
  }
  // Run by a member of a private network: the drops waiting for the
  // member's own store are taken in, as the member's desk does.
  if (isPrivate) {
    const stores::UserRecord* own = tools::FindUserByName(users, sender);
    const auto store = own == nullptr ? nullptr : stores::OpenStoreDirectory(userDir, stores::MessageDirOf(own->data()));
    if (store != nullptr) {
      const std::string told = stores::FoldOutcomeText(stores::FoldDrops(network.Files(), network.Sync(), *store));
      if (!told.empty()) std::cerr << kProgram << ": " << platform::ControlBytesVisible(told) << "\n";
    }
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::string userDir = ".";
  std::string sender;
  bool haveSender = false;
  const std::vector<tools::OptionSpec> optionSpecs = {
      {"--dir", true,
       [&](const std::string& value) {
         if (value.empty()) return std::string("--dir needs a directory");
         userDir = value;
         return std::string();
       }},
      {"--sender", true,
       [&](const std::string& value) {
         std::string problem;
         if (!tools::StoredTextFromUtf8(value, "the sender", &sender, &problem)) return problem;
         haveSender = true;
         return std::string();
       }},
  };
  std::vector<std::string> positional;
  std::vector<std::string> givenLines;
  bool linesGiven = false;
  if (const auto end =
          tools::ReadCommandLine(argc, argv, kProgram, kHelp, optionSpecs, &positional, &givenLines, &linesGiven))
    return *end;
  // The network once: its mode, its sync setting, its file system.
  const auto network = stores::Network::Open(platform::FileSystem::Posix(), userDir);
  if (!haveSender && !network->IsPrivate()) return Usage("needs --sender NAME");
  if (positional.empty()) return Usage("needs at least one recipient");
  std::vector<std::string> recipients;
  for (const std::string& name : positional) {
    std::string stored;
    std::string problem;
    if (!tools::StoredTextFromUtf8(name, "the recipient " + name, &stored, &problem)) return Usage(problem);
    recipients.push_back(tools::UserNameFromAnswer(stored) + (stored.size() > 16 ? stored.substr(16) : ""));
  }
  if (!linesGiven) {
    std::string line;
    for (;;) {
      if (givenLines.size() > tools::kMaxMessageLines) break;
      const platform::InputLine got = platform::ReadStandardInputLine(&line);
      if (got == platform::InputLine::kEnd) break;
      if (got == platform::InputLine::kTooLong)
        return Usage("a line of standard input is longer than " + std::to_string(platform::kMaxInputLineBytes) +
                     " bytes; a message line has at most 40 characters");
      givenLines.push_back(line);
    }
  }
  std::vector<std::string> lines;
  std::string problem;
  if (!MessageLines(givenLines, &lines, &problem)) return Usage(problem);
  // A name longer than 16 characters keeps its tail, so that it matches no
  // user rather than another one.
  const std::string senderName =
      haveSender ? tools::UserNameFromAnswer(sender) + (sender.size() > 16 ? sender.substr(16) : "") : std::string();

  if (const auto refused = tools::RefuseUnsafeSharing(kProgram, *network)) return *refused;
  keyfiles::KeyFilesInit();
  int code = 0;
  {
    platform::StderrReportScreen reportScreen;
    keyfiles::SetErrorScreen(&reportScreen);
    try {
      code = Post(*network, senderName, recipients, lines, reportScreen);
    } catch (const platform::ProgramEnd&) {
      // The engine's error report (on standard error) or Ctrl-C: not sent.
      code = 1;
    } catch (const std::exception& error) {
      std::cerr << kProgram << ": " << platform::ControlBytesVisible(error.what()) << "\n";
      code = 1;
    }
    keyfiles::SetErrorScreen(nullptr);
  }
  return code;
}

// newspost: adds one news item to a station file without the desk, as a
// broadcast does: under the station's lock, then a new change stamp, so
// that every desk tuned to the station shows it.
//
//   newspost [--sender NAME] [--remove DAY] <station file> <text>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "stores/network.h"
#include "keyfiles/engine.h"
#include "platform/checked_open.h"
#include "platform/cp437.h"
#include "platform/side_file_name.h"
#include "platform/program_end.h"
#include "platform/stderr_report_screen.h"
#include "platform/text.h"
#include "stores/result_texts.h"
#include "stores/station_file.h"
#include "tools/command_line.h"
#include "tools/news_file_maker.h"
#include "tools/shared_directory_check.h"

namespace {

constexpr char kHelp[] =
    "Usage: newspost [options] <station file> <text>\n"
    "Adds a news item to an existing station file (made by newsprep), as a\n"
    "broadcast from the desk does: under the station's lock, followed by a\n"
    "new change stamp. The text (at most 40 characters) and the sender are\n"
    "stored in upper case. Both are UTF-8; a character that the PC character\n"
    "set (code page 437) lacks is refused.\n"
    "  --sender NAME  the sender shown before the text (default DESKHALL)\n"
    "  --remove DAY   weekday on which the item is removed, 0 (Sunday) to 6\n"
    "                 (Saturday); default today's, which keeps it a week\n"
    "  --dir USERDIR  the network's user directory, whose SYNC.ON asks for\n"
    "                 syncs (default: the current directory)\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "A broadcast is made whole or not at all: when the station is busy,\n"
    "missing, damaged, or it or its directory cannot be written, nothing is\n"
    "written and the cause is printed in the system's words.\n"
    "A station that holds 32767 news items, the most a desk loads, takes no\n"
    "more until one of them is removed.\n"
    "Exit status: 0 added; 1 not added (busy, missing, damaged, full, not\n"
    "writable: the message says why); 2 usage error.\n";

int Usage(const std::string& problem) { return tools::UsageError("newspost", problem); }

}  // namespace

int main(int argc, char** argv) {
  std::string sender = "DESKHALL";
  std::string userDir = ".";
  char removeDay = 0;
  const std::vector<tools::OptionSpec> optionSpecs = {
      {"--sender", true,
       [&](const std::string& value) {
         std::string problem;
         if (!tools::StoredTextFromUtf8(value, "the sender", &sender, &problem)) return problem;
         if (sender.size() > tools::kMaxNewsSender) return std::string("a sender has at most 16 characters");
         return std::string();
       }},
      {"--dir", true,
       [&](const std::string& value) {
         if (value.empty()) return std::string("--dir needs a directory");
         userDir = value;
         return std::string();
       }},
      {"--remove", true,
       [&](const std::string& value) {
         if (value.size() != 1 || value[0] < '0' || value[0] > '6') return std::string("--remove needs a digit 0..6");
         removeDay = value[0];
         return std::string();
       }},
  };
  std::vector<std::string> positional;
  if (const auto end = tools::ReadCommandLine(argc, argv, "newspost", kHelp, optionSpecs, &positional)) return *end;
  if (positional.size() != 2) return Usage("needs <station file> and <text>");
  const std::string station = positional[0];
  std::string text;
  std::string problem;
  if (!tools::StoredTextFromUtf8(positional[1], "the text", &text, &problem)) return Usage(problem);
  if (platform::TrimRight(text).empty()) return Usage("the text is empty");
  if (text.size() > tools::kMaxNewsText) return Usage("a news text has at most 40 characters");

  keyfiles::KeyFilesInit();
  // The network once: its sync setting (SYNC.ON in the user directory).
  const auto network = stores::Network::Open(platform::FileSystem::Posix(), userDir);
  platform::StderrReportScreen reportScreen;
  keyfiles::SetErrorScreen(&reportScreen);
  if (removeDay == 0) removeDay = static_cast<char>('0' + reportScreen.Now().weekday);

  if (const auto refused = tools::RefuseUnsafeSharing("newspost", station, false)) {
    keyfiles::SetErrorScreen(nullptr);
    return *refused;
  }
  int code = 0;
  try {
    // A broadcast like the desk's: under the lock, all or nothing through
    // the journal, then the stamp. A station that is not there gets no
    // lock file beside it.
    std::string why;
    const stores::PostResult posted = stores::PostNewsItem(network->Files(), network->Sync(), station,
                                                           tools::BuildNewsItem(removeDay, sender, text), &why);
    std::cerr << stores::BroadcastReport("newspost", posted, why);
    if (posted != stores::PostResult::kPosted) code = 1;
  } catch (const platform::ProgramEnd&) {
    // The engine's error report (on standard error) or Ctrl-C: not added.
    code = 1;
  } catch (const std::exception& error) {
    std::cerr << "newspost: " << platform::ControlBytesVisible(error.what()) << "\n";
    code = 1;
  }
  keyfiles::SetErrorScreen(nullptr);
  return code;
}

// menuprep: writes a first menu file "MM.DAT" for a user.
//
//   menuprep [--name NAME] [--delay MS] [--station TITLE=PATH]... [--user-dir DIR] [--force] <menu directory>
//   menuprep --add-station TITLE=PATH... [--user-dir DIR] <menu directory>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "stores/network.h"
#include "platform/beneath.h"
#include "keyfiles/error_report.h"
#include "platform/file_system.h"
#include "platform/whole_file.h"
#include "tools/command_line.h"
#include "tools/menu_maker.h"
#include "tools/menu_station_adder.h"
#include "windows/menu_file.h"

namespace {

// The limits quoted here are enforced in code and must change with it: 0..999 in ParseDelay, 40
// characters in tools::ParseStationChoice.
constexpr char kHelp[] =
    "Usage: menuprep [options] <menu directory>\n"
    "       menuprep --add-station TITLE=PATH [--add-station ...] [--user-dir DIR]\n"
    "                <menu directory>\n"
    "Writes a first menu file MM.DAT into the menu directory (made when\n"
    "missing). The directory's last character is the user's letter (A to H).\n"
    "The menu: 0 the message center, then a shell, a Files submenu, an editor,\n"
    "the processes, a Tools submenu, date, calendar (who is logged in where\n"
    "cal is missing), disk space, and 9 the news stations. An existing MM.DAT\n"
    "is left alone unless --force is given. --add-station adds stations to the\n"
    "station list of an existing MM.DAT and changes nothing else in it.\n"
    "  --name NAME           user name in the file's header (the desk writes it)\n"
    "  --delay MS            news delay in milliseconds, 0..999 (default 60)\n"
    "  --station TITLE=PATH  a station of the station list (repeatable); PATH\n"
    "                        is the station file as the desk opens it, at\n"
    "                        most 40 characters; a relative PATH is found\n"
    "                        relative to the desk's current directory, else\n"
    "                        relative to its user directory\n"
    "  --user-dir DIR        the user directory the desk is started with, where\n"
    "                        a station missing here is looked for (a warning\n"
    "                        names a station file found in neither)\n"
    "  --force               replace an existing MM.DAT\n"
    "  --add-station TITLE=PATH  add a station to an existing MM.DAT (repeatable;\n"
    "                        while the user's desk is not running)\n"
    "  --help                show this text\n"
    "  --version             show the version\n"
    "Titles and the name are UTF-8; a character that the PC character set\n"
    "(code page 437) lacks is refused. Exit status: 0 written (or an existing\n"
    "MM.DAT left alone), 1 cannot write, 2 usage error.\n";

int Usage(const std::string& problem) { return tools::UsageError("menuprep", problem); }

// Warns of each station whose file the desk would not find; the menu is
// written all the same (the station may be made later).
void WarnOfMissingStations(const std::vector<tools::StationChoice>& stations, const std::string& userDir) {
  for (const tools::StationChoice& station : stations) {
    const std::string warning = tools::MissingStationWarning(station, userDir);
    if (!warning.empty()) std::cerr << "menuprep: " << warning << "\n";
  }
}

// Leaves *delay untouched on failure, so the plan keeps its earlier value.
bool ParseDelay(const std::string& text, std::uint16_t* delay) {
  // Three digits give at most 999, so neither the sum nor the 16-bit result can overflow.
  if (text.empty() || text.size() > 3) return false;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    // "075" runs through 0, 7 and 75; leading zeros are accepted and read as decimal.
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  *delay = static_cast<std::uint16_t>(value);
  return true;
}

// Adds the stations to the station list of the existing MM.DAT in `dir`.
int AddStations(const std::string& dir, const std::vector<tools::StationChoice>& stations,
                const std::string& userDir, bool syncs) {
  const auto held = platform::DirectoryHandle::Hold(dir);  // read and replaced through it
  platform::FileSystem& files = platform::FileSystem::Posix();
  const std::string path = windows::MenuFilePath(dir);
  std::vector<std::uint8_t> whole;
  const platform::DosCode read = platform::ReadWholeFile(files, path, &whole);
  // A failed read ends the run before anything is changed. This mode needs an existing menu and
  // does not make one.
  if (read != platform::dos::kOk) {
    std::cerr << "menuprep: cannot read " << path << ": " << keyfiles::CauseText(read)
              << "; make a menu first with: menuprep " << dir << "\n";
    return 1;
  }
  std::string bytes(whole.begin(), whole.end());
  // The stations go into the copy in memory one after another, each call walking the bytes the
  // previous one produced, so they end up in the order of the command line.
  for (const tools::StationChoice& station : stations) {
    std::string problem;
    // One refused station ends the run before the write, so the file on disk gets either all the
    // stations or none.
    if (!tools::AddStationToMenu(&bytes, station, &problem)) {
      std::cerr << "menuprep: " << problem << "\n";
      return 1;
    }
  }
  // Warned of only once every station has been accepted, and before the write, whose result does
  // not depend on it.
  WarnOfMissingStations(stations, userDir);
  const platform::DosCode written = tools::ReplaceWholeFile(files, path, bytes, syncs);
  if (written != platform::dos::kOk) {
    std::cerr << "menuprep: cannot write " << path << ": " << keyfiles::CauseText(written)
              << "; it is left as it was\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  tools::MenuPlan plan;
  // Fills in the editor, top and cal before the options are read; no option below changes these
  // fields.
  tools::FindDemoPrograms(&plan);
  bool force = false;
  std::string userDir;
  bool otherOptions = false;
  std::vector<tools::StationChoice> added;
  // The handlers capture the locals above by reference and fill them while ReadCommandLine runs.
  // Each returns the problem as text, or an empty string when the value is accepted.
  const std::vector<tools::OptionSpec> optionSpecs = {
      {"--name", true,
       [&](const std::string& value) {
         std::string problem;
         if (!tools::StoredTextFromUtf8(value, "the name", &plan.userName, &problem)) return problem;
         // Counted after the conversion to code page 437, where a character takes one byte: "José"
         // counts as 4 although it is 5 bytes in UTF-8.
         if (plan.userName.size() > 16) return std::string("a user name has at most 16 characters");
         return std::string();
       }},
      {"--delay", true,
       [&](const std::string& value) {
         return ParseDelay(value, &plan.newsDelay) ? std::string() : std::string("--delay needs a number 0..999");
       }},
      {"--station", true,
       [&](const std::string& value) {
         tools::StationChoice station;
         std::string problem;
         // The problem stays empty when parsing succeeds, so returning it below serves both
         // outcomes. Repeated options append in order, which becomes the order of the station
         // list.
         if (tools::ParseStationChoice(value, &station, &problem)) plan.stations.push_back(station);
         return problem;
       }},
      {"--user-dir", true,
       [&](const std::string& value) {
         userDir = value;
         return value.empty() ? std::string("--user-dir needs a directory") : std::string();
       }},
      {"--force", false, [&](const std::string&) { force = true; return std::string(); }},
      {"--add-station", true,
       [&](const std::string& value) {
         tools::StationChoice station;
         std::string problem;
         // Kept apart from plan.stations, because a nonempty list here is what selects the mode
         // that edits an existing menu.
         if (tools::ParseStationChoice(value, &station, &problem)) added.push_back(station);
         return problem;
       }},
  };
  std::vector<std::string> positional;
  // A result that is set is an exit code, and the program ends with it before touching any
  // directory.
  if (const auto end = tools::ReadCommandLine(argc, argv, "menuprep", kHelp, optionSpecs, &positional)) return *end;
  if (positional.size() != 1) return Usage("needs exactly one menu directory");
  // Trailing slashes are dropped below so that the last character is the user's letter:
  // "menus/A//" becomes "menus/A", while "/" alone stays.
  std::string dir = positional[0];
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // The menu directory stands for the network (menuprep is told no user
  // directory): the workstation's sync setting for the menu file's replace.
  const auto network = stores::Network::Open(platform::FileSystem::Posix(), dir);
  // Values are compared with their defaults, so --delay 60 does not count as another option.
  // --user-dir is left out on purpose of this test, since AddStations uses it for its warnings.
  otherOptions = force || !plan.userName.empty() || plan.newsDelay != tools::MenuPlan{}.newsDelay || !plan.stations.empty();
  if (!added.empty()) {
    if (otherOptions) return Usage("--add-station changes an existing MM.DAT; it goes with no other option");
    // Returns before HoldMenuDirectory, so adding a station does not create a missing menu
    // directory.
    return AddStations(dir, added, userDir, network->Sync().On());
  }

  const char letter = dir.back();
  // Only a note: the menu is still written for a directory with another last character.
  if (letter < 'A' || letter > 'H')
    std::cerr << "menuprep: note: the desk takes the user's letter from the last character of " << dir
              << ", which is not one of A to H\n";

  platform::FileSystem& files = platform::FileSystem::Posix();
  const bool syncs = network->Sync().On();
  std::string problem;
  // Comes before the check for an existing menu, so the directory is made writable by its owner
  // alone even when MM.DAT is then left as it is. The handle stays open until main returns, and
  // WriteFirstMenu works through it.
  const auto held = tools::HoldMenuDirectory(files, dir, syncs, &problem);
  if (held == nullptr) {
    std::cerr << "menuprep: " << problem << "\n";
    return 1;
  }
  const std::string path = windows::MenuFilePath(dir);
  std::unique_ptr<platform::File> existing;
  // With --force the file is not opened at all, and the write below replaces it.
  if (!force && files.OpenExisting(path, &existing) == platform::dos::kOk) {
    existing->Close();
    std::cerr << "menuprep: " << path << " exists; left as it is (use --force to replace it)\n";
    // Leaving an existing menu alone counts as success, as the help text promises, so a script can
    // run this again without an error.
    return 0;
  }
  // Written beside the old file and renamed into place: a failure leaves
  // an existing menu whole, and with syncs a power cut does too.
  WarnOfMissingStations(plan.stations, userDir);
  // The menu contents are built inside this call from the finished plan.
  const platform::DosCode written = tools::WriteFirstMenu(files, *held, plan, syncs);
  if (written != platform::dos::kOk) {
    std::cerr << "menuprep: cannot write " << path << ": " << keyfiles::CauseText(written) << "\n";
    return 1;
  }
  return 0;
}

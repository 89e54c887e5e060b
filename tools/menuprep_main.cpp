// menuprep: writes a first menu file "MM.DAT" for a user.
//
//   menuprep [--name NAME] [--delay MS] [--station TITLE=PATH]... [--force] <menu directory>
#include <iostream>
#include <string>
#include <vector>

#include "platform/directories.h"
#include "platform/file_system.h"
#include "tools/command_line.h"
#include "tools/menu_maker.h"
#include "windows/menu_file.h"

namespace {

constexpr char kHelp[] =
    "Usage: menuprep [options] <menu directory>\n"
    "Writes a first menu file MM.DAT into the menu directory (made when\n"
    "missing). The directory's last character is the user's letter (A to H).\n"
    "The menu: 0 the message center, then a shell, a Files submenu, an editor,\n"
    "the processes, a Tools submenu, date, calendar, disk space, and 9 the\n"
    "news stations. An existing MM.DAT is left alone unless --force is given.\n"
    "  --name NAME           user name in the file's header (the desk writes it)\n"
    "  --delay MS            news delay in milliseconds, 0..999 (default 60)\n"
    "  --station TITLE=PATH  a station of the station list (repeatable); PATH\n"
    "                        is the station file as the desk opens it, at\n"
    "                        most 40 characters\n"
    "  --force               replace an existing MM.DAT\n"
    "  --help                show this text\n"
    "  --version             show the version\n";

int Usage(const std::string& problem) { return tools::UsageError("menuprep", problem); }

bool ParseDelay(const std::string& text, std::uint16_t* delay) {
  if (text.empty() || text.size() > 3) return false;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  *delay = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  tools::MenuPlan plan;
  tools::FindDemoPrograms(&plan);
  bool force = false;
  const std::vector<tools::OptionSpec> optionSpecs = {
      {"--name", true,
       [&](const std::string& value) {
         if (value.size() > 16) return std::string("a user name has at most 16 characters");
         plan.userName = value;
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
         if (tools::ParseStationChoice(value, &station, &problem)) plan.stations.push_back(station);
         return problem;
       }},
      {"--force", false, [&](const std::string&) { force = true; return std::string(); }},
  };
  std::vector<std::string> positional;
  if (const auto end = tools::ReadCommandLine(argc, argv, "menuprep", kHelp, optionSpecs, &positional)) return *end;
  if (positional.size() != 1) return Usage("needs exactly one menu directory");
  std::string dir = positional[0];
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();

  const char letter = dir.back();
  if (letter < 'A' || letter > 'H')
    std::cerr << "menuprep: note: the desk takes the user's letter from the last character of " << dir
              << ", which is not one of A to H\n";

  const platform::DosCode made = platform::MakeSharedDirectories(dir);
  if (made != platform::dos::kOk) {
    std::cerr << "menuprep: cannot make the directory " << dir << " (DOS error " << made << ")\n";
    return 1;
  }
  platform::FileSystem& files = platform::FileSystem::Posix();
  const std::string path = windows::MenuFilePath(dir);
  std::unique_ptr<platform::File> existing;
  if (!force && files.OpenExisting(path, &existing) == platform::dos::kOk) {
    existing->Close();
    std::cerr << "menuprep: " << path << " exists; left as it is (use --force to replace it)\n";
    return 0;
  }
  const platform::DosCode written = windows::WriteMenuFile(files, path, tools::BuildMenuContents(plan));
  if (written != platform::dos::kOk) {
    std::cerr << "menuprep: cannot write " << path << " (DOS error " << written << ")\n";
    return 1;
  }
  return 0;
}

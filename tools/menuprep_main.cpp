// menuprep: writes a first menu file "MM.DAT" for a user.
//
//   menuprep [--name NAME] [--delay MS] [--station TITLE=PATH]... [--force] <menu directory>
#include <iostream>
#include <string>
#include <vector>

#include "platform/directories.h"
#include "platform/file_system.h"
#include "tools/menu_maker.h"
#include "tools/program_info.h"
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

int Usage(const std::string& problem) {
  std::cerr << "menuprep: " << problem << "\n" << "Try 'menuprep --help'.\n";
  return 2;
}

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
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    switch (tools::InfoRequestOf(arg)) {
      case tools::InfoRequest::kHelp: tools::PrintHelp(kHelp); return 0;
      case tools::InfoRequest::kVersion: tools::PrintVersion("menuprep"); return 0;
      case tools::InfoRequest::kNone: break;
    }
    if (arg == "--name" || arg == "--delay" || arg == "--station") {
      if (i + 1 >= argc) return Usage(arg + " needs a value");
      const std::string value = argv[++i];
      if (arg == "--name") {
        if (value.size() > 16) return Usage("a user name has at most 16 characters");
        plan.userName = value;
      } else if (arg == "--delay") {
        if (!ParseDelay(value, &plan.newsDelay)) return Usage("--delay needs a number 0..999");
      } else {
        tools::StationChoice station;
        std::string problem;
        if (!tools::ParseStationChoice(value, &station, &problem)) return Usage(problem);
        plan.stations.push_back(station);
      }
    } else if (arg == "--force") {
      force = true;
    } else if (arg == "--") {
      for (++i; i < argc; ++i) positional.emplace_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else {
      positional.push_back(arg);
    }
  }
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

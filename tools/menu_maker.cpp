#include "tools/menu_maker.h"

#include "console/console.h"
#include "keyfiles/error_report.h"
#include "platform/directories.h"
#include "platform/durable_replace.h"
#include "platform/process_launch.h"
#include "tools/command_line.h"
#include "tools/menu_station_adder.h"

namespace tools {

namespace {

constexpr std::size_t kStationFieldMax = 40;

windows::MenuEntry Main(const std::string& title, const std::string& path, const std::string& comm = "") {
  return windows::PackMenuEntry(windows::MenuFields{title, path, comm});
}

windows::SubMenuEntry Sub(char abbr, const std::string& title, const std::string& path,
                          const std::string& comm = "") {
  return windows::PackSubMenuEntry(windows::SubMenuFields{abbr, title, path, comm});
}

}  // namespace

// The fields of the station are filled before the later checks, so after a false return it may
// hold a refused title and path and must not be used.
bool ParseStationChoice(const std::string& text, StationChoice* station, std::string* problem) {
  // The first "=" splits the text, so a path may contain more of them: "News=a=b" gives title
  // "News" and path "a=b".
  const auto equals = text.find('=');
  if (equals == std::string::npos) {
    *problem = "a station is TITLE=PATH: " + text;
    return false;
  }
  // The title is text for the screen (UTF-8 in, code page 437 stored); the
  // path is a file name and stays as given.
  if (!StoredTextFromUtf8(text.substr(0, equals), "the station title", &station->title, problem)) return false;
  station->path = text.substr(equals + 1);
  if (station->title.empty() || station->path.empty()) {
    *problem = "a station needs a title and a path: " + text;
    return false;
  }
  // The title is measured as stored, so é counts as one character although it is two bytes in
  // UTF-8. The path counts its bytes as given.
  if (station->title.size() > kStationFieldMax || station->path.size() > kStationFieldMax) {
    *problem = "station title and path have at most 40 characters each: " + text;
    return false;
  }
  return true;
}

void FindDemoPrograms(MenuPlan* plan) {
  // vi is the fallback without being looked up, so the plan may name it where it is not installed.
  plan->editor = !platform::FindOnPath("nano").empty() ? "nano" : "vi";
  plan->haveTop = !platform::FindOnPath("top").empty();
  plan->haveCal = !platform::FindOnPath("cal").empty();
}

windows::MenuFileContents BuildMenuContents(const MenuPlan& plan) {
  windows::MenuFileContents contents;
  contents.UserName = plan.userName;
  contents.NewsDelay = plan.newsDelay;
  // Index 1..10; the shell shows them as 0..9.
  contents.Main = {
      Main("Message Center", ""),
      Main("Shell", "${SHELL:-/bin/sh}"),
      Main("Files", "SUBMENU"),
      Main("Editor", plan.editor, "notes.txt"),
      Main("Processes", plan.haveTop ? "top" : "ps -ef"),
      Main("Tools", "SUBMENU"),
      Main("Date and Time", "date"),
      // Each label names what its command shows.
      plan.haveCal ? Main("Calendar", "cal") : Main("Who Is Logged In", "who"),
      Main("Disk Space", "df -h"),
      Main("News Stations", "SUBMENU"),
  };
  // Lists of the main choices 2..10; a choice that runs a command has none.
  contents.Subs[3 - 2] = {
      Sub('L', "List Files", "ls -l"),
      Sub('A', "List All Files", "ls -la"),
      Sub('D', "Disk Usage of This Folder", "du -sh", "."),
      Sub('F', "Folders", "find . -maxdepth 2 -type d"),
  };
  // Lists start at main choice 2, so choice 6 is index 4 and choice 10 is index 8. The list is
  // built by appending because the calendar is optional: five entries with cal, four without.
  auto& tools = contents.Subs[6 - 2];
  tools.push_back(Sub('D', "Date and Time", "date"));
  if (plan.haveCal) tools.push_back(Sub('C', "Calendar of the Year", "cal -y"));
  tools.push_back(Sub('W', "Who Is Logged In", "who"));
  tools.push_back(Sub('U', "Uptime and Load", "uptime"));
  tools.push_back(Sub('E', "Editor", plan.editor, "notes.txt"));
  // Stations keep the order of the plan; with none, the list stays empty.
  for (const StationChoice& station : plan.stations) contents.Subs[10 - 2].push_back(StationEntry(station));
  return contents;
}

std::unique_ptr<platform::DirectoryHandle> HoldMenuDirectory(platform::FileSystem& files, const std::string& dir,
                                                             bool syncs, std::string* problem) {
  const bool missing = !platform::IsPlainDirectory(dir);
  platform::DosCode made = platform::MakeSharedDirectories(dir);
  // A directory made here reaches the disk before the menu in it.
  if (made == platform::dos::kOk && missing) made = platform::SyncEntryOf(files, dir, syncs);
  if (made != platform::dos::kOk) {
    *problem = "cannot make the directory " + dir + ": " + keyfiles::CauseText(made);
    return nullptr;
  }
  // Whatever the umask and a setgid network directory gave it.
  auto held = platform::DirectoryHandle::Hold(dir);
  if (held == nullptr || held->MakePrivate() != platform::dos::kOk) {
    *problem = "cannot make the directory " + dir + " writable by its owner alone";
    return nullptr;
  }
  return held;
}

platform::DosCode WriteFirstMenu(platform::FileSystem& files, const platform::DirectoryHandle& held,
                                 const MenuPlan& plan, bool syncs) {
  // The replacement takes the old file's permission bits, which may be the
  // group's: the old file is made the user's alone first, so that the new
  // one reaches the disk with its own bits. What took another file's place
  // (a symbolic link's) is made so afterwards.
  (void)held.MakePrivate(windows::kMenuFileName);
  const std::string path = windows::MenuFilePath(held.Name());
  const platform::DosCode written = windows::WriteMenuFile(files, path, BuildMenuContents(plan), syncs);
  if (written != platform::dos::kOk) return written;
  const platform::DosCode bits = held.MakePrivate(windows::kMenuFileName);
  return bits == platform::dos::kFileNotFound ? platform::dos::kOk : bits;  // a case-blind match was replaced
}

}  // namespace tools

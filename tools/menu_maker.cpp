#include "tools/menu_maker.h"

#include "console/console.h"
#include "platform/process_launch.h"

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

bool ParseStationChoice(const std::string& text, StationChoice* station, std::string* problem) {
  const auto equals = text.find('=');
  if (equals == std::string::npos) {
    *problem = "a station is TITLE=PATH: " + text;
    return false;
  }
  station->title = text.substr(0, equals);
  station->path = text.substr(equals + 1);
  if (station->title.empty() || station->path.empty()) {
    *problem = "a station needs a title and a path: " + text;
    return false;
  }
  if (station->title.size() > kStationFieldMax || station->path.size() > kStationFieldMax) {
    *problem = "station title and path have at most 40 characters each: " + text;
    return false;
  }
  return true;
}

void FindDemoPrograms(MenuPlan* plan) {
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
      Main("Calendar", plan.haveCal ? "cal" : "date"),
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
  contents.Subs[6 - 2] = {
      Sub('D', "Date and Time", "date"),
      Sub('C', "Calendar of the Year", plan.haveCal ? "cal -y" : "date"),
      Sub('W', "Who Is Logged In", "who"),
      Sub('U', "Uptime and Load", "uptime"),
      Sub('E', "Editor", plan.editor, "notes.txt"),
  };
  for (const StationChoice& station : plan.stations) {
    const char abbr = console::UpperCase(station.title.substr(0, 1))[0];
    contents.Subs[10 - 2].push_back(Sub(abbr, station.title, station.path));
  }
  return contents;
}

}  // namespace tools

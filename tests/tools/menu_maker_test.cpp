// menuprep's menu: what the ten choices and the lists hold, and the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bytes.h"
#include "tests/tools/tools_fixture.h"
#include "tools/menu_maker.h"
#include "windows/menu_entries.h"
#include "windows/menu_file.h"

namespace {

using tools_test::ReadAll;

tools::MenuPlan Plan() {
  tools::MenuPlan plan;
  plan.userName = "ALICE";
  plan.stations = {{"Lobby", "news/LOBBY.DAT"}, {"sport news", "news/SPORT.DAT"}};
  return plan;
}

TEST(MenuContents, TenChoicesWithSubmenusAndStations) {
  const windows::MenuFileContents c = tools::BuildMenuContents(Plan());
  ASSERT_EQ(c.Main.size(), 10u);
  EXPECT_EQ(c.UserName, "ALICE");
  for (std::size_t k = 0; k < c.Main.size(); ++k) {
    EXPECT_EQ(c.Main[k][0], 80) << k;
    const windows::MenuFields f = windows::UnpackMenuEntry(c.Main[k]);
    const bool submenu = f.Path.rfind("SUBMENU", 0) == 0;
    const std::size_t choice = k + 1;
    // A submenu choice has entries; a command choice has an empty list.
    if (choice >= 2) {
      EXPECT_EQ(c.Subs[choice - 2].empty(), !submenu) << choice;
    }
    if (choice >= 2 && choice <= 9 && !submenu) {
      EXPECT_FALSE(console::TrimRight(f.Path).empty()) << choice;
    }
  }
  EXPECT_EQ(console::TrimRight(windows::UnpackMenuEntry(c.Main[0]).Title), "Message Center");
  EXPECT_EQ(console::TrimRight(windows::UnpackMenuEntry(c.Main[9]).Path), "SUBMENU");

  const auto& stations = c.Subs[8];
  ASSERT_EQ(stations.size(), 2u);
  const windows::SubMenuFields lobby = windows::UnpackSubMenuEntry(stations[0]);
  EXPECT_EQ(lobby.Abbr, 'L');
  EXPECT_EQ(console::TrimRight(lobby.Title), "Lobby");
  EXPECT_EQ(console::TrimRight(lobby.Path), "news/LOBBY.DAT");
  EXPECT_EQ(windows::UnpackSubMenuEntry(stations[1]).Abbr, 'S');
}

TEST(MenuContents, FoundProgramsChooseTheCommands) {
  tools::MenuPlan plan = Plan();
  plan.editor = "nano";
  plan.haveTop = false;
  const windows::MenuFileContents c = tools::BuildMenuContents(plan);
  EXPECT_EQ(console::TrimRight(windows::UnpackMenuEntry(c.Main[3]).Path), "nano");
  EXPECT_EQ(console::TrimRight(windows::UnpackMenuEntry(c.Main[4]).Path), "ps -ef");
}

TEST(ParseStationChoice, Forms) {
  tools::StationChoice s;
  std::string problem;
  EXPECT_TRUE(tools::ParseStationChoice("Lobby=news/LOBBY.DAT", &s, &problem));
  EXPECT_EQ(s.title, "Lobby");
  EXPECT_EQ(s.path, "news/LOBBY.DAT");
  EXPECT_TRUE(tools::ParseStationChoice("A=B=C", &s, &problem));
  EXPECT_EQ(s.path, "B=C");
  for (const std::string& bad :
       std::vector<std::string>{"Lobby", "=x", "x=", std::string(41, 't') + "=p", "t=" + std::string(41, 'p')})
    EXPECT_FALSE(tools::ParseStationChoice(bad, &s, &problem)) << bad;
}

class MenuFileWritten : public tools_test::InTempDir {};

TEST_F(MenuFileWritten, LayoutOfTheFile) {
  ASSERT_EQ(windows::WriteMenuFile(platform::FileSystem::Posix(), "MM.DAT", tools::BuildMenuContents(Plan())), 0);
  const std::string file = ReadAll("MM.DAT");
  const windows::MenuFileContents c = tools::BuildMenuContents(Plan());
  std::size_t subEntries = 0;
  for (const auto& list : c.Subs) subEntries += list.size();
  ASSERT_EQ(file.size(), 871 + 102 * subEntries);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
  EXPECT_EQ(bytes[0], 5);
  EXPECT_EQ(file.substr(1, 5), "ALICE");
  EXPECT_EQ(file.substr(17, 4), "\x03 60");
  EXPECT_EQ(platform::LoadI16(bytes + 21), 10);
  EXPECT_EQ(platform::LoadI16(bytes + 23), 81);
  EXPECT_EQ(platform::LoadI16(bytes + 835), 0);  // choice 2 runs a command
  EXPECT_EQ(platform::LoadI16(bytes + 837), 102);
  EXPECT_EQ(platform::LoadI16(bytes + 839), static_cast<std::int16_t>(c.Subs[1].size()));  // choice 3
}

}  // namespace

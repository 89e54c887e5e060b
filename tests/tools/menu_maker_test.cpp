// menuprep's menu: what the ten choices and the lists hold, and the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bytes.h"
#include "tests/tools/tools_fixture.h"
#include "tools/menu_maker.h"
#include "tools/menu_station_adder.h"
#include "windows/menu_entries.h"
#include "windows/menu_file.h"

namespace {

using tools_test::ReadAll;

// Shared input for the tests below, which rely on its two stations: they index the first and
// second station entry and compute file offsets from 2 * 102 bytes. The members not set here keep
// their defaults, so a test that depends on a found program sets it on its own copy.
tools::MenuPlan Plan() {
  tools::MenuPlan plan;
  plan.userName = "ALICE";
  plan.stations = {{"Lobby", "news/LOBBY.DAT"}, {"sport news", "news/SPORT.DAT"}};
  return plan;
}

TEST(MenuContents, TenChoicesWithSubmenusAndStations) {
  const windows::MenuFileContents c = tools::BuildMenuContents(Plan());
  // An ASSERT, because Main[9] is read after the loop and a shorter list would be indexed past its
  // end.
  ASSERT_EQ(c.Main.size(), 10u);
  EXPECT_EQ(c.UserName, "ALICE");
  for (std::size_t k = 0; k < c.Main.size(); ++k) {
    // Byte 0 of a packed entry is its length byte, and it holds the full 80 whatever the lengths
    // of the title and path. The unpacked fields can therefore end in padding, which is why they
    // go through TrimRight before being compared.
    EXPECT_EQ(c.Main[k][0], 80) << k;
    const windows::MenuFields f = windows::UnpackMenuEntry(c.Main[k]);
    const bool submenu = f.Path.rfind("SUBMENU", 0) == 0;
    const std::size_t choice = k + 1;
    // A submenu choice has entries; a command choice has an empty list.
    if (choice >= 2) {
      // Choice 1 has no list of its own, so the lists start at choice 2: choice 2 is Subs[0] and
      // choice 10 is Subs[8].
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
  // The title is "sport news" in lower case, so this also checks that the abbreviation is the
  // first letter made upper case.
  EXPECT_EQ(windows::UnpackSubMenuEntry(stations[1]).Abbr, 'S');
}

TEST(MenuContents, FoundProgramsChooseTheCommands) {
  tools::MenuPlan plan = Plan();
  plan.editor = "nano";
  plan.haveTop = false;
  const windows::MenuFileContents c = tools::BuildMenuContents(plan);
  // Main counts from zero: Main[3] is choice 4, which takes the editor, and Main[4] is choice 5,
  // which falls back to ps when top is absent.
  EXPECT_EQ(console::TrimRight(windows::UnpackMenuEntry(c.Main[3]).Path), "nano");
  EXPECT_EQ(console::TrimRight(windows::UnpackMenuEntry(c.Main[4]).Path), "ps -ef");
}

// A label names what its command does: "Calendar" only where cal runs.
TEST(MenuContents, LabelsMatchTheirCommands) {
  for (const bool haveCal : {true, false}) {
    tools::MenuPlan plan = Plan();
    plan.haveCal = haveCal;
    const windows::MenuFileContents c = tools::BuildMenuContents(plan);
    std::vector<std::pair<std::string, std::string>> labelled;  // title, command
    for (const auto& entry : c.Main) {
      const windows::MenuFields f = windows::UnpackMenuEntry(entry);
      labelled.emplace_back(console::TrimRight(f.Title), console::TrimRight(f.Path));
    }
    // The bound stops one short of the end to leave out the last list, the stations: their paths
    // are files and their titles are free text, so the label rules do not apply to them.
    for (std::size_t k = 0; k + 1 < c.Subs.size(); ++k) {
      for (const auto& entry : c.Subs[k]) {
        const windows::SubMenuFields f = windows::UnpackSubMenuEntry(entry);
        labelled.emplace_back(console::TrimRight(f.Title), console::TrimRight(f.Path));
      }
    }
    int calendars = 0;
    for (const auto& [title, command] : labelled) {
      if (title.find("Calendar") != std::string::npos) {
        ++calendars;
        EXPECT_EQ(command.substr(0, 3), "cal") << title;
      }
      // The reverse of the check above: a command that starts with cal must also carry the
      // Calendar label, so neither side can change alone.
      if (command.rfind("cal", 0) == 0) {
        EXPECT_NE(title.find("Calendar"), std::string::npos) << command;
      }
      if (command == "date") {
        EXPECT_EQ(title, "Date and Time");
      }
      if (command == "who") {
        EXPECT_EQ(title, "Who Is Logged In");
      }
    }
    // Without this count the loop would also pass on a menu that had lost its calendar entries.
    // The two are counted over the main choices and the submenus together.
    EXPECT_EQ(calendars, haveCal ? 2 : 0);
  }
  tools::MenuPlan plan = Plan();
  plan.haveCal = false;
  // Main[7] is choice 8; without cal it still runs a command instead of being left empty.
  EXPECT_EQ(console::TrimRight(windows::UnpackMenuEntry(tools::BuildMenuContents(plan).Main[7]).Path), "who");
}

TEST(ParseStationChoice, Forms) {
  tools::StationChoice s;
  std::string problem;
  EXPECT_TRUE(tools::ParseStationChoice("Lobby=news/LOBBY.DAT", &s, &problem));
  EXPECT_EQ(s.title, "Lobby");
  EXPECT_EQ(s.path, "news/LOBBY.DAT");
  // The text is split at the first equals sign, so a path may contain more of them: here the title
  // is A and the path B=C.
  EXPECT_TRUE(tools::ParseStationChoice("A=B=C", &s, &problem));
  EXPECT_EQ(s.path, "B=C");
  for (const std::string& bad :
       std::vector<std::string>{"Lobby", "=x", "x=", std::string(41, 't') + "=p", "t=" + std::string(41, 'p')})
    EXPECT_FALSE(tools::ParseStationChoice(bad, &s, &problem)) << bad;
  // The title is UTF-8 and stored in code page 437; the path is a file
  // name and stays as given.
  EXPECT_TRUE(tools::ParseStationChoice("Caf\xC3\xA9=news/caf\xC3\xA9.DAT", &s, &problem)) << problem;
  // The two UTF-8 bytes C3 A9 become the single code page 437 byte 82, so the title shrinks from
  // five bytes to four.
  EXPECT_EQ(s.title, "Caf\x82");
  EXPECT_EQ(s.path, "news/caf\xC3\xA9.DAT");
  // The euro sign has no place in code page 437, so the choice is refused and the problem text
  // names the code point.
  EXPECT_FALSE(tools::ParseStationChoice("\xE2\x82\xAC=x", &s, &problem));
  EXPECT_NE(problem.find("U+20AC"), std::string::npos) << problem;
}

// A station added to an existing menu: the station list grows by one entry
// at the end of the file; no other byte changes.
TEST(AddStationToMenu, AppendsToTheStationListOnly) {
  tools::MenuPlan plan = Plan();
  const windows::MenuFileContents c = tools::BuildMenuContents(plan);
  tools_test::InTempDirScope scope;
  ASSERT_EQ(windows::WriteMenuFile(platform::FileSystem::Posix(), "MM.DAT", c, /*syncs=*/false), 0);
  const std::string before = ReadAll("MM.DAT");
  std::string bytes = before;
  std::string problem;
  ASSERT_TRUE(tools::AddStationToMenu(&bytes, {"weather", "news/WEATHER.DAT"}, &problem)) << problem;
  ASSERT_EQ(bytes.size(), before.size() + 102);
  // The station list is the last thing in the file: a 2-byte count, a 2-byte entry size, then the
  // entries of 102 bytes each. Stepping back over two entries and those 4 bytes gives the offset
  // of the count.
  const std::size_t stationList = before.size() - 4 - 2 * 102;  // two stations before
  // Taken after the append, since growing the string may move its buffer; the pointer is fetched
  // again further down for the same reason.
  const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
  EXPECT_EQ(platform::LoadI16(b + stationList), 3);
  EXPECT_EQ(bytes.substr(0, stationList), before.substr(0, stationList));
  // The comparison resumes 2 bytes on, just past the count, and covers the entry size and both old
  // entries.
  EXPECT_EQ(bytes.substr(stationList + 2, before.size() - stationList - 2), before.substr(stationList + 2));
  windows::SubMenuEntry entry{};
  std::copy(bytes.end() - 102, bytes.end(), entry.begin());
  const windows::SubMenuFields f = windows::UnpackSubMenuEntry(entry);
  EXPECT_EQ(f.Abbr, 'W');
  EXPECT_EQ(console::TrimRight(f.Title), "weather");
  EXPECT_EQ(console::TrimRight(f.Path), "news/WEATHER.DAT");

  // A menu without stations gets its first one.
  plan.stations.clear();
  ASSERT_EQ(windows::WriteMenuFile(platform::FileSystem::Posix(), "MM.DAT", tools::BuildMenuContents(plan), /*syncs=*/false), 0);
  bytes = ReadAll("MM.DAT");
  ASSERT_TRUE(tools::AddStationToMenu(&bytes, {"Lobby", "news/LOBBY.DAT"}, &problem)) << problem;
  b = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // The list had been a bare 4-byte header at the end of the file, so after the append the count
  // lies 4 bytes before the new entry and the entry size 2 bytes before it.
  EXPECT_EQ(platform::LoadI16(b + bytes.size() - 102 - 4), 1);
  EXPECT_EQ(platform::LoadI16(b + bytes.size() - 102 - 2), 102);

  // A file that is not whole is left alone.
  for (const std::string& damaged : {before.substr(0, before.size() - 1), before + "x", before.substr(0, 30)}) {
    // AddStationToMenu edits the string in place, so each case works on a copy that can be
    // compared afterwards. The cases are one byte short, one byte too many, and a cut inside the
    // first main entry, which starts at byte 25.
    std::string copy = damaged;
    EXPECT_FALSE(tools::AddStationToMenu(&copy, {"x", "y"}, &problem));
    EXPECT_EQ(copy, damaged);
  }
}

class MenuFileWritten : public tools_test::InTempDir {};

TEST_F(MenuFileWritten, LayoutOfTheFile) {
  ASSERT_EQ(windows::WriteMenuFile(platform::FileSystem::Posix(), "MM.DAT", tools::BuildMenuContents(Plan()), /*syncs=*/false), 0);
  const std::string file = ReadAll("MM.DAT");
  const windows::MenuFileContents c = tools::BuildMenuContents(Plan());
  std::size_t subEntries = 0;
  for (const auto& list : c.Subs) subEntries += list.size();
  // 871 is the size with every list empty: 21 bytes of leading strings, a 4-byte header, 10 main
  // entries of 81 bytes, and 9 list headers of 4 bytes (21 + 4 + 810 + 36).
  ASSERT_EQ(file.size(), 871 + 102 * subEntries);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
  EXPECT_EQ(bytes[0], 5);
  EXPECT_EQ(file.substr(1, 5), "ALICE");
  // Strings are stored as a length byte and then the text. The name takes 1 + 16 bytes whatever
  // its length, so the next string starts at 17 with its length 3.
  EXPECT_EQ(file.substr(17, 4), "\x03 60");
  EXPECT_EQ(platform::LoadI16(bytes + 21), 10);
  EXPECT_EQ(platform::LoadI16(bytes + 23), 81);
  EXPECT_EQ(platform::LoadI16(bytes + 835), 0);  // choice 2 runs a command
  EXPECT_EQ(platform::LoadI16(bytes + 837), 102);
  // This offset holds because the list of choice 2 is empty and takes just its 4-byte header, 835
  // to 838; an entry there would push this count 102 bytes further on.
  EXPECT_EQ(platform::LoadI16(bytes + 839), static_cast<std::int16_t>(c.Subs[1].size()));  // choice 3
}

}  // namespace

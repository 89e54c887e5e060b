// The main loop on the headless platform: focus between the main menu and
// the submenus, the hand-offs with their exact text, the news delay keys,
// editing and saving, Ctrl-C.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <memory>

#include "shell/about_box.h"
#include "shell/hand_off_command.h"
#include "shell/shut_down.h"
#include "keyfiles/error_report.h"
#include "tests/shell/shell_fixture.h"

namespace shell::testing {
namespace {

namespace key = console::key;

std::string Command(const std::string& path, const std::string& comm, const std::string& tail) {
  return Pad(path, 40) + Pad(comm, 20) + tail;
}

class MainLoopTest : public ShellTest {
 protected:
  // Makes the menu file look old, so that a rewrite shows in its time.
  void AgeMenuFile() {
    utimbuf times{1000000, 1000000};
    ASSERT_EQ(utime(MenuPath().c_str(), &times), 0);
  }
  bool MenuFileUntouched() {
    struct stat st {};
    EXPECT_EQ(stat(MenuPath().c_str(), &st), 0);
    return st.st_mtime == 1000000;
  }
  std::uint16_t StoredDelay() {
    const std::string bytes = ReadFileBytes(MenuPath());
    return windows::ParseNewsDelay(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 17);
  }
};

TEST_F(MainLoopTest, EscHandsOffEscAndLeavesAnUnchangedMenuFileAlone) {
  StandardNetwork();
  AgeMenuFile();
  Keys({key::kDown, key::kUp, key::kEsc});
  EXPECT_TRUE(Run());
  EXPECT_EQ(HandedOff(), "ESC");
  EXPECT_TRUE(MenuFileUntouched());
  // Shutdown leaves a cleared screen, white on black.
  EXPECT_EQ(RowText(2), std::string(80, ' '));
  EXPECT_EQ(platform_.Page().Attr(1, 1), 0x0F);
}

TEST_F(MainLoopTest, DigitOnADirectChoiceHandsOffItsCommand) {
  struct Case {
    console::KeyCode digit;
    std::uint16_t startStation;
    std::string expected;
  };
  const Case cases[] = {
      {'1', 1, Command("C:\\WP", "WP", "2 1")},
      {'3', 1, Command("/BIN/LS", "-L", "4 1")},
      {'3', 5, Command("/BIN/LS", "-L", "4 5")},
      {'3', 12, Command("/BIN/LS", "-L", "412")},
      {'3', 0, Command("/BIN/LS", "-L", "412")},    // 0 gives 255 steps: the last station
      {'3', 300, Command("/BIN/LS", "-L", "412")},  // 299 steps stop at the last station
      {'8', 2, Command("/BIN/9", "", "9 2")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.digit)) + " station " + std::to_string(c.startStation));
    StandardNetwork();
    ScriptedPlatform platform;
    console::Console console(platform);
    HandOffTarget handOff;
    platform.PushKey(c.digit);
    RunShell(console, Args(1, c.startStation), handOff, platform::FileSystem::Posix());
    ASSERT_TRUE(handOff.Text().has_value());
    EXPECT_EQ(*handOff.Text(), c.expected);
    EXPECT_EQ(handOff.Text()->size(), 63u);
  }
}

TEST_F(MainLoopTest, EnterOnASubmenuEntryOpensItAndTypedAheadKeysReachIt) {
  StandardNetwork();
  // '2' selects main entry 3 (TOOLS, a submenu) and opens it; Down and
  // Enter, typed ahead, go to the submenu in the same pass.
  Keys({'2', key::kDown, key::kEnter});
  EXPECT_TRUE(Run());
  EXPECT_EQ(HandedOff(), Command("/OPT/BETA", "-B", "3 1"));
  const auto& page = platform_.pages[3];  // at the read of Enter
  EXPECT_EQ(PageRow(page, 15, 32, 78), Pad("A - ALPHA", 47));
  EXPECT_EQ(PageRow(page, 16, 32, 78), Pad("B - BETA", 47));
  EXPECT_EQ(PageRow(page, 13, 71, 78), " 2 of  3");
}

TEST_F(MainLoopTest, ALetterInASubmenuHandsOffThatEntry) {
  StandardNetwork();
  Keys({'2', 'g'});
  EXPECT_TRUE(Run());
  EXPECT_EQ(HandedOff(), Command("/OPT/GAMMA", "", "3 1"));
}

TEST_F(MainLoopTest, EscInASubmenuReturnsToTheMainMenu) {
  StandardNetwork();
  AgeMenuFile();
  // In the submenu: Insert, plus and minus do nothing; Esc goes back; the
  // main menu then moves with Down and '1' runs its command.
  Keys({'2', key::kInsert, key::kPlus, key::kMinus, key::kEsc, key::kDown, key::kEsc});
  EXPECT_TRUE(Run());
  EXPECT_EQ(HandedOff(), "ESC");
  EXPECT_TRUE(MenuFileUntouched()) << "plus and minus in a submenu leave the delay";
  const auto& page = LastReadPage();  // at the final Esc
  EXPECT_EQ(PageRow(page, 13, 32, 43), "Menu Choices");
  EXPECT_EQ(PageRow(page, 13, 71, 78), std::string(8, ' '));
  EXPECT_EQ(PageRow(page, 15, 32, 78), std::string(47, ' '));
  // Down moved the main menu from entry 3 to entry 4.
  EXPECT_NE(page.Attr(3, 10), page.Attr(3, 8));
}

TEST_F(MainLoopTest, ChoiceOneAndTenWithoutTheirWindowsDoNothing) {
  auto menu = StandardMenu();
  menu.Main[0] = Main("MESSAGES", "SUBMENU", "");  // choice 1 with a submenu path
  menu.Main[9] = Main("NEWS", "/BIN/NEWS", "");    // choice 10 without one
  WriteUsers({{'A', "ALICE"}});
  WriteMenu(menu);
  // Enter on choice 1: the main menu keeps the keyboard, so Down moves it;
  // '9' then Enter on choice 10: nothing; Esc ends.
  Keys({key::kEnter, key::kDown, '9', key::kEnter, key::kEsc});
  EXPECT_TRUE(Run());
  EXPECT_EQ(HandedOff(), "ESC");
}

TEST_F(MainLoopTest, ShortEmptyAndDamagedMenusNeverEndTheRunByThemselves) {
  WriteUsers({{'A', "ALICE"}});
  // Four main entries: '7' finds no line and does nothing.
  auto shortMenu = StandardMenu();
  shortMenu.Main.resize(4);
  WriteMenu(shortMenu);
  Keys({'7', key::kEnter, key::kEsc});
  EXPECT_TRUE(Run());
  EXPECT_EQ(HandedOff(), "ESC");

  // No main entries and no submenus at all: Enter and digits do nothing.
  windows::MenuFileContents empty;
  empty.NewsDelay = 20;
  WriteMenu(empty);
  ScriptedPlatform platform;
  console::Console console(platform);
  HandOffTarget handOff;
  for (const auto k : {key::kEnter, console::KeyCode{'5'}, key::kDown, key::kSpace, key::kEsc}) platform.PushKey(k);
  RunShell(console, Args(), handOff, platform::FileSystem::Posix());
  EXPECT_EQ(handOff.Text().value_or(""), "ESC");
}

TEST_F(MainLoopTest, EnterOnAnEmptySubmenuHandsOffOnlyTheNumbers) {
  WriteUsers({{'A', "ALICE"}});
  auto menu = StandardMenu();
  menu.Subs[1].clear();  // choice 3 opens an empty submenu
  menu.Subs[8].clear();  // and the station list is empty
  WriteMenu(menu);
  Keys({'2', key::kEnter});
  EXPECT_TRUE(Run());
  EXPECT_EQ(HandedOff(), "3 0");
}

TEST_F(MainLoopTest, TheStationListKeepsTheKeyboardAndItsEntryGoesIntoCommands) {
  StandardNetwork();
  // '9' opens the station list; Down Down moves to station 3; Enter tunes
  // and leaves it open (Down still moves it); Esc; then choice 2.
  Keys({'9', key::kDown, key::kDown, key::kEnter, key::kDown, key::kEsc, '1'});
  EXPECT_TRUE(Run());
  EXPECT_EQ(HandedOff(), Command("C:\\WP", "WP", "2 4"));
}

TEST_F(MainLoopTest, PlusAndMinusChangeTheDelayThatIsSaved) {
  StandardNetwork(50);
  Keys({key::kMinus, key::kMinus, key::kPlus, key::kMinus, key::kEsc});
  EXPECT_TRUE(Run());
  EXPECT_EQ(HandedOff(), "ESC");
  EXPECT_EQ(StoredDelay(), 70);
  const std::string bytes = ReadFileBytes(MenuPath());
  EXPECT_EQ(bytes.substr(17, 4), std::string("\x03 70", 4));
  EXPECT_EQ(bytes.substr(0, 17), "\x10" + Pad("ALICE", 16)) << "the header carries UserName";
}

TEST_F(MainLoopTest, PlusStopsAtTenAndMinusAtTheStoredBound) {
  StandardNetwork(15);
  Keys({key::kPlus, key::kPlus, key::kEsc});
  EXPECT_TRUE(Run());
  EXPECT_EQ(StoredDelay(), 5);

  StandardNetwork(995);
  ScriptedPlatform platform;
  console::Console console(platform);
  HandOffTarget handOff;
  platform.PushKey(key::kMinus);
  platform.PushKey(key::kMinus);
  platform.PushKey(key::kEsc);
  RunShell(console, Args(), handOff, platform::FileSystem::Posix());
  EXPECT_EQ(StoredDelay(), 999);
}

TEST_F(MainLoopTest, AnEditedEntryIsSavedAndFoundByTheNextRun) {
  StandardNetwork();
  // Down to entry 2, SPACE: the title is cleared (Ctrl-Y) and typed anew,
  // path and command are left with Esc. Esc then ends the run.
  Keys({key::kDown, key::kSpace, key::kCtrlY});
  platform_.PushText("notes");
  Keys({key::kEnter, key::kEsc, key::kEsc, key::kEsc});
  EXPECT_TRUE(Run());
  EXPECT_EQ(HandedOff(), "ESC");
  const std::string bytes = ReadFileBytes(MenuPath());
  // Entry 2 of the main menu starts at 25 + 81.
  EXPECT_EQ(bytes.substr(25 + 81 + 1, 20), Pad("NOTES", 20));
  EXPECT_EQ(bytes.substr(25 + 81 + 21, 40), Pad("C:\\WP", 40));
  EXPECT_EQ(bytes.size(), 25u + 810u + 4u * 9u + 102u * 15u);

  ScriptedPlatform platform;
  console::Console console(platform);
  HandOffTarget handOff;
  platform.PushKey('1');
  RunShell(console, Args(), handOff, platform::FileSystem::Posix());
  EXPECT_EQ(PageRow(platform.pages.back(), 6, 3, 30), Pad("1 - NOTES", 28));
  EXPECT_EQ(handOff.Text().value_or(""), Command("C:\\WP", "WP", "2 1"));
}

TEST_F(MainLoopTest, CtrlCEndsWithoutHandOffAndWithoutSaving) {
  StandardNetwork();
  AgeMenuFile();
  Keys({key::kDown, key::kSpace, key::kEnter, key::kEnter, key::kEnter, key::kMinus, key::kCtrlC});
  EXPECT_FALSE(Run());
  EXPECT_FALSE(handOff_.Text().has_value());
  EXPECT_TRUE(MenuFileUntouched());
  ASSERT_EQ(platform_.KeptLines().size(), 1u);
  EXPECT_EQ(platform_.KeptLines()[0], "Program terminated by user!");
}

TEST_F(MainLoopTest, F1ShowsTheMainMenuHelpOnTheStatusLine) {
  StandardNetwork();
  // The help text scrolls until a key stops it; that key does nothing else.
  Keys({key::kF1, 'x', key::kEsc});
  EXPECT_TRUE(Run());
  // The key that stopped the text was read while the help was shown.
  const auto& page = platform_.pages[2];  // at the read of 'x'
  EXPECT_EQ(PageRow(page, 24, 3, 18), "System Message: ");
  EXPECT_EQ(PageRow(page, 24, 78, 78), "<") << "the first character of the help enters at the right";
  EXPECT_EQ(HandedOff(), "ESC");
}

TEST_F(MainLoopTest, F10ShowsTheAboutBoxUntilEsc) {
  StandardNetwork();
  Keys({key::kF10, 'x', key::kEnter, key::kEsc, key::kEsc});
  EXPECT_TRUE(Run());
  EXPECT_EQ(HandedOff(), "ESC");
  const auto& box = platform_.pages[3];  // at the read of Enter
  EXPECT_EQ(PageRow(box, 16, 60, 69), "<ESC>=Exit");
  int row = 12;
  for (const char* line : AboutLines()) {
    const std::string text(line);
    EXPECT_EQ(PageRow(box, row++, 11, 10 + static_cast<int>(text.size())), text);
  }
  // After the box: the desk as it was.
  const auto& after = LastReadPage();
  EXPECT_EQ(PageRow(after, 12, 11, 30), PageRow(platform_.pages[0], 12, 11, 30));
}

// The real files, on a disk that is full: every write fails.
class FullDiskFileSystem : public platform::FileSystem {
 public:
  platform::DosCode OpenExisting(const std::string& path, std::unique_ptr<platform::File>* file) override {
    return Wrap(platform::FileSystem::Posix().OpenExisting(path, file), file);
  }
  platform::DosCode CreateTruncate(const std::string& path, std::unique_ptr<platform::File>* file) override {
    return Wrap(platform::FileSystem::Posix().CreateTruncate(path, file), file);
  }
  platform::DosCode Replace(const std::string& from, const std::string& to) override {
    return platform::FileSystem::Posix().Replace(from, to);
  }
  platform::DosCode Remove(const std::string& path) override { return platform::FileSystem::Posix().Remove(path); }

 private:
  class FullFile : public platform::File {
   public:
    explicit FullFile(std::unique_ptr<platform::File> inner) : inner_(std::move(inner)) {}
    platform::DosCode ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* got) override {
      return inner_->ReadAt(offset, buffer, size, got);
    }
    platform::DosCode WriteAt(std::uint64_t, const void*, std::size_t, std::size_t* put) override {
      *put = 0;
      return platform::DosCodeFromErrno(ENOSPC);
    }
    platform::DosCode Size(std::uint64_t* size) override { return inner_->Size(size); }
    platform::DosCode Truncate(std::uint64_t size) override { return inner_->Truncate(size); }
    platform::DosCode Commit() override { return inner_->Commit(); }
    platform::DosCode Close() override { return inner_->Close(); }

   private:
    std::unique_ptr<platform::File> inner_;
  };
  static platform::DosCode Wrap(platform::DosCode code, std::unique_ptr<platform::File>* file) {
    if (code == platform::dos::kOk) *file = std::make_unique<FullFile>(std::move(*file));
    return code;
  }
};

// Records the status line whenever the shell pauses.
class PauseRecordingPlatform : public ScriptedPlatform {
 public:
  void PauseMs(unsigned milliseconds) override {
    if (milliseconds == kSaveFailurePauseMs) statusAtPause.push_back(RowText(24, 3, 78));
    ScriptedPlatform::PauseMs(milliseconds);
  }
  std::vector<std::string> statusAtPause;
};

TEST_F(MainLoopTest, FailedSaveIsToldOnTheStatusLineAndKeepsTheOldFile) {
  StandardNetwork();
  const std::string before = ReadFileBytes(MenuPath());
  PauseRecordingPlatform platform;
  console::Console console(platform);
  HandOffTarget handOff;
  platform.PushKey(key::kMinus);  // the delay changes: a save is due
  platform.PushKey(key::kEsc);
  FullDiskFileSystem full;
  RunShell(console, Args(), handOff, full);
  EXPECT_EQ(handOff.Text().value_or(""), "ESC");
  ASSERT_EQ(platform.statusAtPause.size(), 1u);
  const std::string told = "Menu changes not saved: " + keyfiles::ErrorText(platform::DosCodeFromErrno(ENOSPC));
  EXPECT_EQ(console::TrimRight(platform.statusAtPause[0]), "System Message: " + told);
  ASSERT_FALSE(platform.KeptLines().empty());
  EXPECT_EQ(platform.KeptLines().back(), told);
  EXPECT_EQ(ReadFileBytes(MenuPath()), before);
}

}  // namespace
}  // namespace shell::testing

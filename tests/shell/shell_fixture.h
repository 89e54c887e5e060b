// A small network in a temporary directory (a user list, one user's menu
// directory with its MM.DAT) and a run of the shell on the headless
// platform with scripted keys.
//
// The menus use a news delay of at least 10 ms: an idle pass then advances
// the headless clock, so a script that runs out of keys ends at the screen
// saver's key read (KeyScriptExhausted) instead of looping for ever.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/index_file.h"
#include "platform/bytes.h"
#include "terminal/headless_platform.h"
#include "platform/program_end.h"
#include "shell/arguments.h"
#include "shell/hand_off_target.h"
#include "shell/run_shell.h"
#include "shell/user_check.h"
#include "tests/support/temp_dir.h"
#include "windows/menu_entries.h"
#include "windows/menu_file.h"

namespace shell::testing {

inline std::string Pad(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

inline windows::MenuEntry Main(const std::string& title, const std::string& path, const std::string& comm) {
  return windows::PackMenuEntry({title, path, comm});
}
inline windows::SubMenuEntry Sub(char abbr, const std::string& title, const std::string& path,
                                 const std::string& comm) {
  return windows::PackSubMenuEntry({abbr, title, path, comm});
}

// Ten main entries: 1 messages, 2 a command, 3 a submenu, 4 a command,
// 5..9 commands, 10 the station list.
inline windows::MenuFileContents StandardMenu(std::uint16_t newsDelay = 50) {
  windows::MenuFileContents menu;
  menu.UserName = "ALICE";
  menu.NewsDelay = newsDelay;
  menu.Main = {
      Main("MESSAGES", "", ""),      Main("EDITOR", "C:\\WP", "WP"),    Main("TOOLS", "SUBMENU", ""),
      Main("LIST", "/BIN/LS", "-L"), Main("FIVE", "/BIN/5", ""),        Main("SIX", "/BIN/6", ""),
      Main("SEVEN", "/BIN/7", ""),   Main("EIGHT", "/BIN/8", ""),       Main("NINE", "/BIN/9", ""),
      Main("NEWS", "SUBMENU", ""),
  };
  menu.Subs[1] = {Sub('A', "ALPHA", "/OPT/ALPHA", "-A"), Sub('B', "BETA", "/OPT/BETA", "-B"),
                  Sub('G', "GAMMA", "/OPT/GAMMA", "")};
  for (int i = 1; i <= 12; ++i) {
    menu.Subs[8].push_back(Sub(static_cast<char>('A' + i - 1), "STATION " + std::to_string(i),
                               "STATION" + std::to_string(i) + ".DAT", ""));
  }
  return menu;
}

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The headless platform that also keeps a copy of the page at every key
// byte read (the shell clears the screen at its end), and that can hold keys
// back until the clock has reached a time: until then they are not waiting,
// as if the user had not typed them yet. A key read while only held keys
// are left takes the next one at once, as if it were pressed at that moment.
class ScriptedPlatform : public terminal::HeadlessPlatform {
 public:
  bool KeyWaiting() override {
    ReleaseDue();
    return HeadlessPlatform::KeyWaiting();
  }
  std::uint8_t ReadKeyByte() override {
    ReleaseDue();
    if (PendingBytes() == 0 && !held_.empty()) Release();
    pages.push_back(Page());
    readAtMs.push_back(ElapsedMs());
    return HeadlessPlatform::ReadKeyByte();
  }
  // Queues a key that is pressed when the clock reaches `ms`.
  void PushKeyAt(unsigned long long ms, std::uint8_t keyCode) { held_.push_back({ms, keyCode}); }

  std::vector<terminal::VideoPage> pages;
  std::vector<unsigned long long> readAtMs;

 private:
  struct HeldKey {
    unsigned long long atMs;
    std::uint8_t keyCode;
  };
  void Release() {
    PushKey(held_.front().keyCode);
    held_.pop_front();
  }
  void ReleaseDue() {
    while (!held_.empty() && held_.front().atMs <= ElapsedMs()) Release();
  }
  std::deque<HeldKey> held_;
};

inline std::string PageRow(const terminal::VideoPage& page, int row, int first = 1, int last = 80) {
  std::string text;
  for (int column = first; column <= last; ++column) text.push_back(static_cast<char>(page.Char(column, row)));
  return text;
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keyfiles::KeyFilesInit();
    menuDir_ = net_.Path() + "/menus/A";
    std::filesystem::create_directories(menuDir_);
  }

  // The user list with (letter, name) records 1, 2, ... in this order.
  void WriteUsers(const std::vector<std::pair<char, std::string>>& users) {
    keyfiles::DataFile data;
    keyfiles::IndexFile index;
    keyfiles::MakeFile(data, net_.File(kUserDataName), user_record::kSize);
    ASSERT_TRUE(keyfiles::CallOK());
    keyfiles::MakeIndex(index, net_.File(kUserIndexName), user_record::kKeyLength, 0);
    ASSERT_TRUE(keyfiles::CallOK());
    for (const auto& [letter, name] : users) {
      UserRecord record{};
      platform::StoreCountedPadded<47>(record.data() + 4, std::string(1, letter));
      platform::StoreCountedPadded<16>(record.data() + user_record::kNameOffset, name);
      platform::StoreCountedPadded<40>(record.data() + user_record::kMessageDirOffset, std::string(1, letter));
      keyfiles::DataRef ref = 0;
      keyfiles::AddRec(data, ref, record.data());
      std::string key = name + letter;
      keyfiles::AddKey(index, ref, key);
    }
    keyfiles::CloseFile(data);
    keyfiles::CloseIndex(index);
  }

  void WriteMenu(const windows::MenuFileContents& menu) {
    ASSERT_EQ(windows::WriteMenuFile(platform::FileSystem::Posix(), MenuPath(), menu, /*syncs=*/false), 0);
  }

  void StandardNetwork(std::uint16_t newsDelay = 50) {
    WriteUsers({{'A', "ALICE"}, {'B', "BOB"}});
    WriteMenu(StandardMenu(newsDelay));
  }

  std::string MenuPath() const { return menuDir_ + "/MM.DAT"; }

  Arguments Args(std::uint16_t startChoice = 1, std::uint16_t startStation = 1) const {
    Arguments arguments;
    arguments.UserDir = net_.Path();
    arguments.MenuDir = menuDir_;
    arguments.StartChoice = startChoice;
    arguments.StartStation = startStation;
    return arguments;
  }

  // Runs the shell to its end. True when it ended by returning, false when
  // it ended through ProgramEnd (a failed check, Ctrl-C, a fatal error),
  // which is then kept in end_. Every failure says why.
  bool Run(const Arguments& arguments) {
    end_.reset();
    try {
      RunShell(console_, arguments, handOff_, platform::FileSystem::Posix());
      return true;
    } catch (const platform::ProgramEnd& end) {
      end_ = end;
      EXPECT_TRUE(end.exitCode == 0 || !end.reason.empty()) << end.exitCode;
      return false;
    }
  }
  bool Run() { return Run(Args()); }

  std::string HandedOff() const { return handOff_.Text().value_or("<nothing>"); }
  std::string RowText(int row, int first = 1, int last = 80) const { return platform_.RowText(row, first, last); }
  // The page as it was when the last key byte was read.
  const terminal::VideoPage& LastReadPage() const { return platform_.pages.back(); }
  void Keys(std::initializer_list<console::KeyCode> keys) {
    for (const auto key : keys) platform_.PushKey(key);
  }

  testsupport::TempDir net_{testsupport::TempDir::Use::kEntered};
  std::string menuDir_;
  ScriptedPlatform platform_;
  console::Console console_{platform_};
  HandOffTarget handOff_;
  std::optional<platform::ProgramEnd> end_;
};

}  // namespace shell::testing

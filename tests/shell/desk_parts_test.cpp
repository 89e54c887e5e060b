// The message center and the news ticker as parts of the running shell.
#include <gtest/gtest.h>

#include <vector>

#include "tests/shell/shell_fixture.h"
#include "tests/support/msgnews_fixture.h"

namespace shell::testing {
namespace {

namespace key = console::key;

std::string Command(const std::string& path, const std::string& comm, const std::string& tail) {
  return Pad(path, 40) + Pad(comm, 20) + tail;
}

class DeskPartsTest : public ShellTest {};

TEST_F(DeskPartsTest, ChoiceOneGivesTheKeyboardToAnAssociatedMessageCenterOnly) {
  // Enter on choice 1, then '1', Esc, '3'. With a store the message center
  // takes the keyboard ('1' does nothing there), Esc gives it back and '3'
  // runs choice 4. Without a store the main menu keeps the keyboard and '1'
  // runs choice 2.
  for (const bool withStore : {true, false}) {
    SCOPED_TRACE(withStore ? "store" : "no store");
    StandardNetwork();
    std::filesystem::remove_all(net_.File("A"));
    if (withStore) msgnews::MakeStore(net_.File("A"));
    ScriptedPlatform platform;
    console::Console console(platform);
    HandOffTarget handOff;
    for (const auto k : {key::kEnter, console::KeyCode{'1'}, key::kEsc, console::KeyCode{'3'}}) platform.PushKey(k);
    RunShell(console, Args(), handOff, platform::FileSystem::Posix());
    EXPECT_EQ(handOff.Text().value_or(""),
              withStore ? Command("/BIN/LS", "-L", "4 1") : Command("C:\\WP", "WP", "2 1"));
  }
}

TEST_F(DeskPartsTest, EscInTheMessageCenterNeverEndsTheShell) {
  StandardNetwork();
  msgnews::MakeStore(net_.File("A"));
  Keys({key::kEnter, key::kEsc, key::kEnter, key::kEsc, key::kEsc});
  EXPECT_TRUE(Run());
  EXPECT_EQ(HandedOff(), "ESC");
  EXPECT_EQ(platform_.PendingBytes(), 0u) << "the last Esc was the main menu's";
}

TEST_F(DeskPartsTest, F10AndAltLWorkWhicheverWindowHasTheKeyboard) {
  struct Case {
    const char* focus;
    std::vector<console::KeyCode> reach;  // keys that give the window the keyboard
    std::vector<console::KeyCode> leave;  // keys that end the run from there
  };
  const Case cases[] = {
      {"main menu", {}, {key::kEsc}},
      {"submenu", {'2'}, {key::kEsc, key::kEsc}},
      {"station list", {'9'}, {key::kEsc, key::kEsc}},
      {"message center", {key::kEnter}, {key::kEsc, key::kEsc}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.focus);
    StandardNetwork();
    std::filesystem::remove_all(net_.File("A"));
    msgnews::MakeStore(net_.File("A"));
    ScriptedPlatform platform;
    console::Console console(platform);
    HandOffTarget handOff;
    for (const auto k : c.reach) platform.PushKey(k);
    const std::size_t before = platform.PendingBytes();
    // The about box ignores 'x' and closes on Esc; the lock is set with "p"
    // and opened again with "P".
    for (const auto k : {key::kF10, console::KeyCode{'x'}, key::kEsc, key::kAltL, console::KeyCode{'p'}, key::kEnter,
                         key::kEsc, key::kAltL, console::KeyCode{'P'}, key::kEnter})
      platform.PushKey(k);
    for (const auto k : c.leave) platform.PushKey(k);
    RunShell(console, Args(), handOff, platform::FileSystem::Posix());
    EXPECT_EQ(handOff.Text().value_or(""), "ESC") << "the focus came back to the same window";
    EXPECT_EQ(platform.PendingBytes(), 0u);
    const auto& box = platform.pages[before + 2];  // at the read of 'x'
    EXPECT_EQ(PageRow(box, 16, 60, 69), "<ESC>=Exit");
    const auto& locked = platform.pages[before + 2 + 1 + 1 + 2 + 1 + 1];  // at the read of the swallowed Esc
    EXPECT_EQ(PageRow(locked, 2, 67, 69), "\xE9\xCD\xE3");
  }
}

TEST_F(DeskPartsTest, TheTickerIsOffAtADelayOf200) {
  for (const std::uint16_t delay : {std::uint16_t{190}, std::uint16_t{200}}) {
    SCOPED_TRACE(delay);
    StandardNetwork(delay);
    ScriptedPlatform platform;
    console::Console console(platform);
    HandOffTarget handOff;
    platform.PushKeyAt(1'000, key::kEsc);
    RunShell(console, Args(), handOff, platform::FileSystem::Posix());
    const std::string ticker = PageRow(platform.pages.back(), 24, 32, 76);
    // The stations' files do not exist: a running ticker says so.
    EXPECT_EQ(ticker.find("Station Is Off!") != std::string::npos, delay >= 200) << ticker;
  }
}

}  // namespace
}  // namespace shell::testing

// The screen saver and the keyboard lock in a running shell.
#include <gtest/gtest.h>

#include "shell/keyboard_lock.h"
#include "shell/screen_saver.h"
#include "tests/shell/shell_fixture.h"

namespace shell::testing {
namespace {

namespace key = console::key;

bool ShowsSaver(const terminal::VideoPage& page) {
  return PageRow(page, 12, 10, 57) == kSaverText && page.Attr(10, 12) == 0x0F && page.Char(1, 2) == ' ';
}

class SaverTest : public ShellTest {
 protected:
  // 100 ms per idle pass: ten passes to a clock second.
  void SetUp() override {
    ShellTest::SetUp();
    StandardNetwork(100);
  }
};

TEST_F(SaverTest, TwentyNineIdleSecondsThenAKeyShowNoBlankScreenAndTheCountStartsAgain) {
  platform_.PushKeyAt(29'500, key::kDown);
  platform_.PushKeyAt(59'000, key::kEsc);
  EXPECT_TRUE(Run());
  EXPECT_EQ(HandedOff(), "ESC");
  for (const auto& page : platform_.pages) EXPECT_FALSE(ShowsSaver(page));
  EXPECT_GE(platform_.readAtMs.front(), 29'500u) << "no key was read before the first one was pressed";
}

TEST_F(SaverTest, ThirtyIdleSecondsBlankTheScreenUntilAKeyThatDoesNothingElse) {
  platform_.PushKeyAt(40'000, key::kF1);
  platform_.PushKeyAt(41'000, key::kEsc);
  EXPECT_TRUE(Run());
  EXPECT_EQ(HandedOff(), "ESC");
  ASSERT_GE(platform_.pages.size(), 3u);
  // The saver asked for its key at 30 seconds, and read F1 whole.
  EXPECT_EQ(platform_.readAtMs[0], 30'000u);
  EXPECT_TRUE(ShowsSaver(platform_.pages[0]));
  EXPECT_TRUE(ShowsSaver(platform_.pages[1]));
  // Then the desk is back, without a help line: F1 had no other effect.
  const auto& after = platform_.pages[2];  // at the read of Esc
  EXPECT_NE(PageRow(after, 2).find("DESKHALL - ALICE"), std::string::npos);
  EXPECT_EQ(PageRow(after, 24).find("System Message"), std::string::npos);
  EXPECT_EQ(platform_.pages.size(), 3u);
}

TEST_F(SaverTest, CtrlCAtTheBlankScreenOnlyRestoresIt) {
  platform_.PushKeyAt(31'000, key::kCtrlC);
  platform_.PushKeyAt(32'000, key::kEsc);
  EXPECT_TRUE(Run());
  EXPECT_EQ(HandedOff(), "ESC");
  EXPECT_TRUE(platform_.KeptLines().empty());
}

class LockTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    StandardNetwork();
  }
  void Type(const std::string& text) { platform_.PushText(text); }
};

TEST_F(LockTest, LockSwallowsEveryKeyButAltLAndUnlocksWithTheSamePasswordInAnyCase) {
  const struct {
    const char* set;
    const char* unlock;
  } cases[] = {{"secret", "SECRET"}, {"SECRET", "secret"}, {"MiXeD1", "mixed1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    ScriptedPlatform platform;
    console::Console console(platform);
    HandOffTarget handOff;
    auto type = [&](const std::string& text) { platform.PushText(text); };
    auto press = [&](std::initializer_list<console::KeyCode> keys) {
      for (auto k : keys) platform.PushKey(k);
    };
    press({key::kAltL});
    type(c.set);
    press({key::kEnter});
    // Swallowed while locked: none of these ends the run or opens anything.
    press({key::kEsc, key::kEnter, key::kF1, key::kF10, key::kCtrlC, '1', key::kSpace});
    const std::size_t lockedRead = 2 + std::string(c.set).size() + 2;  // at the Enter after Esc
    // Alt-L with nothing typed and Esc: wrong; a key; Alt-L with a wrong
    // password: wrong; a key; then the right one.
    press({key::kAltL, key::kEsc, 'y', key::kAltL});
    type("nope");
    press({key::kEnter, 'z', key::kAltL});
    type(c.unlock);
    press({key::kEnter, key::kEsc});
    RunShell(console, Args(), handOff, platform::FileSystem::Posix());
    EXPECT_EQ(handOff.Text().value_or(""), "ESC") << "only the Esc after unlocking reached the main menu";
    EXPECT_TRUE(platform.KeptLines().empty());

    const auto& locked = platform.pages[lockedRead];
    EXPECT_EQ(PageRow(locked, 2, 67, 69), kLockGlyph);
    // The read of 'y' shows the wrong password message.
    std::size_t yRead = 0;
    for (std::size_t i = 0; i < platform.pages.size(); ++i) {
      if (PageRow(platform.pages[i], 11, 24, 49) == kWrongPassword) {
        yRead = i;
        break;
      }
    }
    EXPECT_NE(yRead, 0u) << "Enter Password: Incorrect! was shown";
    // Unlocked at the end: the glyph is gone.
    EXPECT_EQ(PageRow(platform.pages.back(), 2, 67, 69), "   ");
  }
}

TEST_F(LockTest, ThePasswordIsMaskedWhileTyped) {
  Keys({key::kAltL});
  Type("abc");
  Keys({key::kEsc, key::kEsc});
  EXPECT_TRUE(Run());
  const auto& typing = platform_.pages[4];  // at the read of Esc, "abc" typed
  EXPECT_EQ(PageRow(typing, 11, 24, 39), kLockPrompt);
  const std::string field = PageRow(typing, 11, 40, 42);
  EXPECT_EQ(field.find_first_of("abcABC"), std::string::npos);
  EXPECT_EQ(field[0], field[1]);
}

TEST_F(LockTest, EscOrAnEmptyPasswordSetsNoLock) {
  // Esc at the prompt, then Enter on an empty text: no lock, no glyph; the
  // next Esc reaches the main menu.
  Keys({key::kAltL, key::kEsc, key::kAltL, key::kEnter, key::kEsc});
  EXPECT_TRUE(Run());
  EXPECT_EQ(HandedOff(), "ESC");
  for (const auto& page : platform_.pages) EXPECT_NE(PageRow(page, 2, 67, 69), kLockGlyph);
  EXPECT_EQ(PageRow(LastReadPage(), 11, 24, 39), PageRow(platform_.pages[0], 11, 24, 39)) << "screen restored";
}

TEST_F(LockTest, AltLLocksFromASubmenuToo) {
  Keys({'2', key::kAltL});
  Type("k");
  Keys({key::kEnter, key::kEnter, key::kAltL});
  Type("K");
  Keys({key::kEnter, key::kEsc, key::kEsc});
  EXPECT_TRUE(Run());
  EXPECT_EQ(HandedOff(), "ESC") << "Enter while locked did not run the submenu entry";
}

}  // namespace
}  // namespace shell::testing

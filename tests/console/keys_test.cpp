// Key codes, Ctrl-C and Terminate.
#include <gtest/gtest.h>

#include <vector>

#include "console/line_editor.h"
#include "platform/program_end.h"
#include "tests/console/console_fixture.h"

namespace console::testing {
namespace {

// Feeds scripted bytes and keys to the fixture's platform and checks what the console makes of
// them, both read directly and through EditLine. Ctrl-C leaves a checked read as a ProgramEnd
// exception, so the test process lives on and can inspect the screen and the kept lines. Locking
// the keyboard or reading raw turns the same key into a plain code.
class KeysTest : public ConsoleTest {};

TEST_F(KeysTest, BytesBecomeKeyCodes) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    KeyCode code;
  };
  const std::vector<Case> cases = {
      {{0, 59}, key::kF1},     {{0, 68}, key::kF10},   {{0, 38}, key::kAltL},  {{0, 82}, key::kInsert},
      {{0, 83}, key::kDelete}, {{0, 72}, key::kUp},    {{0, 80}, key::kDown},  {{0, 71}, key::kHome},
      {{0, 79}, key::kEnd},    {{0, 73}, key::kPgUp},  {{0, 81}, key::kPgDn},  {{0, 75}, key::kLeft},
      {{0, 77}, key::kRight},  {{13}, key::kEnter},    {{27}, key::kEsc},      {{8}, key::kBackspace},
      {{25}, key::kCtrlY},     {{'a'}, 'a'},           {{0, 200}, 200},        {{0}, 0},
  };
  for (const Case& c : cases) {
    platform_.PushBytes(c.bytes);
    EXPECT_EQ(console_.ReadKeyCode(), c.code) << "first byte " << int(c.bytes[0]);
    // Both bytes of an extended key must be used up: a leftover 59 from {0, 59} would be read as
    // the first byte of the next case.
    EXPECT_EQ(platform_.PendingBytes(), 0u);
  }
}

TEST_F(KeysTest, CtrlCEndsTheProgramWithItsMessageAtTheCursor) {
  console_.WriteAt(1, 10, Repeat('x', 80));
  console_.SetAttribute(0x1F);
  console_.GotoXY(5, 10);
  platform_.PushKey(key::kCtrlC);
  try {
    console_.ReadKeyCode();
    FAIL() << "Ctrl-C did not end the program";
  } catch (const platform::ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 0);
  }
  // Four x's survive before column 5, the message takes 27 cells, and the other 49 are blanked: 4
  // + 27 + 49 = 80.
  EXPECT_EQ(Row(10), "xxxxProgram terminated by user!" + Repeat(' ', 49));
  EXPECT_EQ(AttrRow(10, 0x1F, 5, 80), Repeat('.', 76));
  EXPECT_EQ(platform_.KeptLines(), std::vector<std::string>{"Program terminated by user!"});
}

TEST_F(KeysTest, CtrlCIsAnOrdinaryCodeWhileTheKeyboardIsLocked) {
  console_.SetKeyboardLocked(true);
  platform_.PushKey(key::kCtrlC);
  EXPECT_EQ(console_.ReadKeyCode(), key::kCtrlC);
  EXPECT_TRUE(platform_.KeptLines().empty());
}

TEST_F(KeysTest, RawReadHasNoCtrlCCheckAndReadsWholeKeys) {
  platform_.PushKey(key::kCtrlC);
  platform_.PushKey(key::kF1);
  EXPECT_EQ(console_.ReadKeyRaw(), key::kCtrlC);
  EXPECT_EQ(console_.ReadKeyRaw(), key::kF1);
  EXPECT_TRUE(platform_.KeptLines().empty());
}

TEST_F(KeysTest, CtrlCInsideTheLineEditorEndsTheProgram) {
  std::string text;
  platform_.PushText("ab");
  platform_.PushKey(key::kCtrlC);
  // Typing ab moves the cursor from column 10 to 12, so the message starts there and runs past the
  // 16-cell field.
  EXPECT_THROW(EditLine(console_, text, 10, 5, 16, {key::kEnter, key::kEsc}), platform::ProgramEnd);
  EXPECT_EQ(platform_.KeptLines(), std::vector<std::string>{"Program terminated by user!"});
  // The message is written where the editor's cursor stood.
  EXPECT_EQ(Row(5, 10, 39), "abProgram terminated by user!" + std::string(" "));
}

TEST_F(KeysTest, CtrlCInsideTheLockedLineEditorDoesNothing) {
  console_.SetKeyboardLocked(true);
  std::string text;
  platform_.PushText("ab");
  platform_.PushKey(key::kCtrlC);
  platform_.PushText("c\r");
  // The last argument masks the field, but the text handed back is still the typed one.
  EXPECT_EQ(EditLine(console_, text, 10, 5, 16, {key::kEnter, key::kEsc}, true), key::kEnter);
  EXPECT_EQ(text, "abc");
}

TEST_F(KeysTest, TerminateCutsTheMessageTo80Characters) {
  console_.GotoXY(1, 25);
  // From column 1 of row 25, 80 characters fill the last row exactly; the other ten are dropped
  // from the kept line too.
  EXPECT_THROW(console_.Terminate(Repeat('m', 90)), platform::ProgramEnd);
  EXPECT_EQ(Row(25), Repeat('m', 80));
  EXPECT_EQ(platform_.KeptLines(), std::vector<std::string>{Repeat('m', 80)});
}

}  // namespace
}  // namespace console::testing

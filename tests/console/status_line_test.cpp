// The status line: still and scrolling texts, stopping keys, and the screen
// under it.
#include "console/status_line.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "console/desk.h"
#include "tests/console/console_fixture.h"

namespace console::testing {
namespace {

// Records the message field after every pause of a scrolling text (one
// pause per frame) and can press a key after a chosen frame.
class FramePlatform : public terminal::HeadlessPlatform {
 public:
  // The frame is recorded before the key is pushed, so a key set for frame 10 is first seen by the
  // scrolling code after that frame has been shown.
  void PauseMs(unsigned milliseconds) override {
    HeadlessPlatform::PauseMs(milliseconds);
    frames.push_back(RowText(24, 19, 78));
    // The size after the push is the frame's number counted from 1, while the vector is indexed
    // from 0.
    const auto press = pressAfterFrame.find(frames.size());
    if (press != pressAfterFrame.end()) PushKey(press->second);
  }
  std::vector<std::string> frames;
  std::map<std::size_t, KeyCode> pressAfterFrame;
};

// Prepares a desk title, a text on row 24 and a known cursor position, so that closing the line
// has something to bring back. The members are declared in the order they depend on each other:
// the console is built on the platform and the line on the console.
class StatusLineTest : public ::testing::Test {
 protected:
  StatusLineTest() {
    DrawTitle(console_, "ANN");
    console_.WriteAt(3, 24, "Station 1: ticker text");
    console_.GotoXY(78, 2);
  }
  std::string Field() const { return platform_.RowText(24, 19, 78); }

  FramePlatform platform_;
  Console console_{platform_};
  // Column 19, row 24 and width 60 make the message field columns 19 to 78, the same cells Field
  // reads.
  StatusLine line_{console_, 19, 24, 60};
};

TEST_F(StatusLineTest, StillTextsAreFilledOrCutTo60) {
  line_.Open();
  // The 16 characters of the label fill columns 3 to 18, right up to the field.
  EXPECT_EQ(platform_.RowText(24, 3, 18), "System Message: ");
  // Two different halves show which end is cut: 35 a's and the first 25 b's must remain.
  const std::string seventy = Repeat('a', 35) + Repeat('b', 35);
  line_.Show(seventy, true);
  EXPECT_EQ(Field(), seventy.substr(0, 60));
  line_.Show("0123456789", true);
  EXPECT_EQ(Field(), "0123456789" + Repeat(' ', 50));
  EXPECT_TRUE(platform_.frames.empty());
  // The field stops before the box side.
  EXPECT_EQ(platform_.Page().Char(79, 24), 179);
  line_.Close();
}

TEST_F(StatusLineTest, OpenAndCloseSaveAndRestoreTheScreenOnce) {
  const auto before = platform_.Page().bytes;
  line_.Open();
  // A second Open while shown must not save again, or the single Close would leave a screen on the
  // stack.
  line_.Open();
  EXPECT_TRUE(line_.Shown);
  EXPECT_EQ(console_.SavedScreens(), 1u);
  line_.Show("BROADCASTING", true);
  line_.Close();
  EXPECT_FALSE(line_.Shown);
  EXPECT_EQ(platform_.Page().bytes, before);
  EXPECT_EQ(console_.WhereX(), 78);
  line_.Close();  // closed already: nothing
  EXPECT_EQ(console_.SavedScreens(), 0u);
}

TEST_F(StatusLineTest, AShortTextEntersFromTheRightCrossesAndLeavesToTheLeft) {
  line_.Open();
  line_.Show("HELLO", false);
  // In frame n the text starts 60 - n cells into the field: H is in the last cell at frame 1, at
  // the left edge at 60, and the last letter is gone at 65.
  ASSERT_EQ(platform_.frames.size(), 65u);  // length + 60 frames
  const std::vector<std::pair<std::size_t, std::string>> expected = {
      {1, Repeat(' ', 59) + "H"},
      {5, Repeat(' ', 55) + "HELLO"},
      {6, Repeat(' ', 54) + "HELLO "},
      {60, "HELLO" + Repeat(' ', 55)},
      {61, "ELLO" + Repeat(' ', 56)},
      {64, "O" + Repeat(' ', 59)},
      {65, Repeat(' ', 60)},
  };
  for (const auto& [frame, field] : expected) EXPECT_EQ(platform_.frames[frame - 1], field) << "frame " << frame;
  // 65 pauses of 100 ms.
  EXPECT_EQ(platform_.ElapsedMs(), 6500u);
  // Left one past the last frame when the text runs out by itself.
  EXPECT_EQ(line_.Step, 66);
  line_.Close();
}

TEST_F(StatusLineTest, ALongTextMovesThroughTheFieldAndEndsBlank) {
  std::string text;
  // Neighbouring letters differ, so a frame that is off by one character cannot match.
  for (int i = 0; i < 70; ++i) text.push_back(static_cast<char>('A' + i % 26));
  line_.Open();
  line_.Show(text, false);
  ASSERT_EQ(platform_.frames.size(), 130u);
  EXPECT_EQ(platform_.frames[59], text.substr(0, 60));
  // From frame 60 on, frame n starts at character n - 60. Index 69 is frame 70 and shows
  // characters 10 to 69, the last full field; after it blanks follow the text in.
  EXPECT_EQ(platform_.frames[60], text.substr(1, 60));
  EXPECT_EQ(platform_.frames[69], text.substr(10, 60));
  EXPECT_EQ(platform_.frames[70], text.substr(11, 59) + " ");
  EXPECT_EQ(platform_.frames[129], Repeat(' ', 60));
  line_.Close();
}

TEST_F(StatusLineTest, AnEmptyHelpTextScrollsSixtyBlankSteps) {
  const auto before = platform_.Page().bytes;
  // Help opens and closes the line itself, so the page is compared without a Close here.
  line_.Help("");
  EXPECT_EQ(platform_.frames.size(), 60u);
  for (const std::string& frame : platform_.frames) EXPECT_EQ(frame, Repeat(' ', 60));
  EXPECT_EQ(platform_.ElapsedMs(), 6000u);
  EXPECT_EQ(platform_.Page().bytes, before);
}

TEST_F(StatusLineTest, AKeyStopsTheHelpLineAtOnceAndIsConsumed) {
  for (const KeyCode key : {KeyCode{'x'}, KeyCode{key::kF1}, KeyCode{key::kEnter}}) {
    // The key is chosen by the number of recorded frames, so the count has to start again for each
    // key.
    platform_.frames.clear();
    platform_.pressAfterFrame = {{10, key}};
    const auto before = platform_.Page().bytes;
    line_.Help(Repeat('H', 119));
    // Unstopped, 119 characters would take 179 frames.
    EXPECT_EQ(platform_.frames.size(), 10u) << "key " << int(key);
    // F1 arrives as two bytes, and both have to be taken or the second would be read later as a
    // key of its own.
    EXPECT_EQ(platform_.PendingBytes(), 0u) << "key " << int(key);
    EXPECT_EQ(platform_.Page().bytes, before);
    EXPECT_FALSE(line_.Shown);
  }
}

TEST_F(StatusLineTest, ScrollingIsInDeskColours) {
  line_.Open();
  LineColours(console_, true);
  platform_.pressAfterFrame = {{3, 'q'}};
  line_.Show("ABC", false);
  // These columns take in the label as well as the field, checked as they stand after q has
  // stopped the text at frame 3.
  for (int column = 3; column <= 78; ++column) EXPECT_EQ(platform_.Page().Attr(column, 24), 0x71) << column;
  line_.Close();
}

// Told texts never wait: Tell returns at once, reads no key and pauses
// nothing; the passes' NoticeStep shows the text over the row, a short one
// still for its time, a long one frame by frame, then the next one told, and
// at the end the row is blank for its owner.
TEST_F(StatusLineTest, ToldTextsShowPassByPassWithoutWaitingOrReadingKeys) {
  platform_.PushKey('x');
  line_.Tell("SHORT ONE", 300);
  const std::string longText = Repeat('L', 70) + "END";
  line_.Tell(longText);
  EXPECT_TRUE(platform_.frames.empty()) << "no pause";
  EXPECT_TRUE(platform_.KeyWaiting()) << "the key typed meanwhile stays";
  EXPECT_FALSE(line_.Shown);
  EXPECT_EQ(console_.SavedScreens(), 0u);

  std::uint64_t now = 1000;
  EXPECT_FALSE(line_.NoticeStep(now));
  EXPECT_EQ(platform_.RowText(24, 3, 18), "System Message: ");
  EXPECT_EQ(Field(), "SHORT ONE" + Repeat(' ', 51));
  EXPECT_EQ(line_.MsUntilNoticeStep(now), 300u);
  // Something else drew on the row meanwhile (the ticker): the next step
  // draws the text again.
  console_.WriteAt(19, 24, "TICKER");
  EXPECT_FALSE(line_.NoticeStep(now + 100));
  EXPECT_EQ(Field(), "SHORT ONE" + Repeat(' ', 51));
  // Its time over, the long text enters from the right, one frame each
  // 100 ms; a late step catches up.
  EXPECT_FALSE(line_.NoticeStep(now += 300));
  EXPECT_EQ(Field(), Repeat(' ', 59) + "L");
  EXPECT_FALSE(line_.NoticeStep(now += 100));
  EXPECT_EQ(Field(), Repeat(' ', 58) + "LL");
  EXPECT_FALSE(line_.NoticeStep(now += 300));
  EXPECT_EQ(Field(), Repeat(' ', 55) + "LLLLL");
  bool sawEnd = false;
  bool ended = false;
  for (int pass = 0; pass < 500 && !ended; ++pass) {
    ended = line_.NoticeStep(now += 50);
    sawEnd = sawEnd || Field().find("LLEND") != std::string::npos;
  }
  EXPECT_TRUE(ended);
  EXPECT_TRUE(sawEnd);
  EXPECT_FALSE(line_.NoticePending());
  EXPECT_EQ(platform_.RowText(24, 3, 78), Repeat(' ', 76));
  EXPECT_FALSE(line_.NoticeStep(now += 100)) << "ended once";
  EXPECT_TRUE(platform_.frames.empty());
  EXPECT_EQ(console_.ReadKeyCode(), 'x');
}

// A text told while the line is open for something else (a broadcast's
// messages) shows once that has closed, over the restored screen.
TEST_F(StatusLineTest, ATextToldWhileOpenShowsAfterTheClose) {
  line_.Open();
  line_.Show("Connecting to Station ...", true);
  line_.Tell("Not broadcast: cannot write");
  line_.Close();
  EXPECT_EQ(platform_.RowText(24, 3, 24), "Station 1: ticker text");
  EXPECT_FALSE(line_.NoticeStep(0));
  EXPECT_EQ(Field().substr(0, 27), "Not broadcast: cannot write");
}

}  // namespace
}  // namespace console::testing

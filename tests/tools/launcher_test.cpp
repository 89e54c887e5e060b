// How deskrun reads the hand-off buffer the shell leaves.
#include <gtest/gtest.h>

#include <string>

#include "platform/hand_off.h"
#include "tools/launcher.h"

namespace {

// Feeds hand-off texts through HandOffBytes into DecodeHandOff and checks the fields that come
// out. The numbers are taken from the end of the text: the last two characters are the station,
// the one before them the choice, and what is left is the command without its trailing spaces. The
// second argument tells whether the buffer could be read; when it is false, even a good line means
// stop.
platform::HandOffBlock Block(const std::string& text) { return platform::HandOffBytes(text); }

std::string Padded(const std::string& text, std::size_t width) {
  std::string s = text;
  s.resize(width, ' ');
  return s;
}

TEST(DecodeHandOff, StopsOnEscEmptyShortOrUnreadable) {
  EXPECT_TRUE(tools::DecodeHandOff(Block("ESC"), true).stop);
  EXPECT_TRUE(tools::DecodeHandOff(Block(""), true).stop);
  EXPECT_TRUE(tools::DecodeHandOff(Block("4 1"), true).stop);  // no room for a command
  EXPECT_TRUE(tools::DecodeHandOff(Block(Padded("ls", 60) + "4 1"), false).stop);
  // Byte 0 is the length, so a zeroed block reads as an empty text.
  platform::HandOffBlock zeros{};
  EXPECT_TRUE(tools::DecodeHandOff(zeros, true).stop);
}

TEST(DecodeHandOff, FullLineGivesCommandChoiceAndStation) {
  // The shell's own example: Path C:\WP, Comm WP, main choice 4, station 1.
  const std::string line = Padded("C:\\WP", 40) + Padded("WP", 20) + "4" + " 1";
  ASSERT_EQ(line.size(), 63u);
  const tools::HandOff h = tools::DecodeHandOff(Block(line), true);
  EXPECT_FALSE(h.stop);
  // Only the end is trimmed: the padding between the 40-character path and the program name stays
  // in the command.
  EXPECT_EQ(h.command, Padded("C:\\WP", 40) + "WP");
  EXPECT_EQ(h.choice, "4");
  EXPECT_EQ(h.station, "1");

  const tools::HandOff twelve = tools::DecodeHandOff(Block(Padded("top", 60) + "5" + "12"), true);
  EXPECT_EQ(twelve.command, "top");
  EXPECT_EQ(twelve.station, "12");
}

TEST(DecodeHandOff, ShortFieldsMoveTheNumbersForward) {
  // "ls -l3 2" has 8 characters: the last three give choice 3 and station 2, the first five the
  // command.
  const tools::HandOff h = tools::DecodeHandOff(Block("ls -l" + std::string("3") + " 2"), true);
  EXPECT_FALSE(h.stop);
  EXPECT_EQ(h.command, "ls -l");
  EXPECT_EQ(h.choice, "3");
  EXPECT_EQ(h.station, "2");
}

// The stored command is code page 437; the user's shell gets UTF-8.
TEST(DecodeHandOff, CommandForTheShellIsUtf8) {
  const tools::HandOff h = tools::DecodeHandOff(Block(Padded("vi caf\x82.txt", 60) + "4" + " 1"), true);
  // The decoded command keeps its code page 437 byte 0x82; only ShellCommandOf turns it into the
  // UTF-8 pair C3 A9.
  EXPECT_EQ(h.command, "vi caf\x82.txt");
  EXPECT_EQ(tools::ShellCommandOf(h), "vi caf\xC3\xA9.txt");
}

TEST(DecodeHandOff, OddNumbersAndLengthByte) {
  const tools::HandOff h = tools::DecodeHandOff(Block(Padded("date", 60) + "x" + "?!"), true);
  EXPECT_FALSE(h.stop);
  // Characters that are no digits fall back to choice 0 and station 1 and do not stop the
  // launcher.
  EXPECT_EQ(h.choice, "0");
  EXPECT_EQ(h.station, "1");
  // A length byte above 63 reads as 63.
  platform::HandOffBlock b = Block(Padded("cal", 60) + "7" + " 3");
  // The text is 60 + 1 + 2 = 63 characters long, so a length cut to 63 finds the same fields as
  // the true one.
  b[0] = 200;
  const tools::HandOff clamped = tools::DecodeHandOff(b, true);
  EXPECT_EQ(clamped.command, "cal");
  EXPECT_EQ(clamped.choice, "7");
  EXPECT_EQ(clamped.station, "3");
}

}  // namespace

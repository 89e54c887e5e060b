/*
 * Checks the route a hand-off takes from command to receiver. CommandLine lays out at most 63
 * characters, HandOffBytes packs them behind a length byte into a 64-byte block, and HandOffTarget
 * writes that block to a descriptor or, lacking one, keeps the text for printing. The stepping
 * rules of the news delay are tested here as well.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/hand_off.h"
#include "shell/hand_off_command.h"
#include "shell/hand_off_target.h"
#include "shell/main_loop.h"
#include "tests/support/temp_dir.h"

namespace shell {
namespace {

// Reads by position, so the descriptor's own offset stays put. A short read gives a shorter string
// and an error an empty one.
std::string ReadAll(int fd, std::size_t size, off_t offset) {
  std::string bytes(size, '\0');
  const ssize_t n = pread(fd, bytes.data(), size, offset);
  bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return bytes;
}

TEST(HandOffBytes, LengthByteThenTextThenZeros) {
  const auto bytes = platform::HandOffBytes("ESC");
  ASSERT_EQ(bytes.size(), 64u);
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "ESC");
  for (std::size_t i = 4; i < 64; ++i) EXPECT_EQ(bytes[i], 0) << i;

  // One length byte leaves room for 63 characters, so of 80 the last 17 are dropped and the length
  // says 63.
  const auto cut = platform::HandOffBytes(std::string(80, 'x'));
  EXPECT_EQ(cut[0], 63);
  EXPECT_EQ(cut[63], 'x');
}

TEST(HandOffDescriptor, OnlyDescriptorsOpenForWritingCount) {
  testsupport::TempDir dir;
  const int rw = open(dir.File("buf").c_str(), O_RDWR | O_CREAT, 0600);
  const int ro = open(dir.File("buf").c_str(), O_RDONLY);
  const int wo = open(dir.File("buf").c_str(), O_WRONLY);
  ASSERT_GE(rw, 0);
  ASSERT_GE(ro, 0);
  ASSERT_GE(wo, 0);
  EXPECT_TRUE(platform::HandOffDescriptorWritable(rw));
  EXPECT_TRUE(platform::HandOffDescriptorWritable(wo));
  EXPECT_FALSE(platform::HandOffDescriptorWritable(ro));
  // Zero is refused by its value, whatever standard input is open for, because it stands for an
  // argument that was not given.
  EXPECT_FALSE(platform::HandOffDescriptorWritable(0));
  EXPECT_FALSE(platform::HandOffDescriptorWritable(-1));
  close(wo);
  // No file may be opened between the close and this check, or the number could be in use again.
  EXPECT_FALSE(platform::HandOffDescriptorWritable(wo));  // closed
  close(ro);
  close(rw);
}

TEST(HandOffTarget, WritesTheBufferAtTheOffsetAndLeavesTheRest) {
  testsupport::TempDir dir;
  const int fd = open(dir.File("buf").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  const std::string before(300, '#');
  ASSERT_EQ(pwrite(fd, before.data(), before.size(), 0), 300);

  HandOffTarget target(fd, 100);
  EXPECT_TRUE(target.HasDescriptor());
  target.Write("ESC");
  target.Write("second call is ignored");
  EXPECT_FALSE(target.PrintedText().has_value());
  ASSERT_TRUE(target.Text().has_value());
  EXPECT_EQ(*target.Text(), "ESC");

  // The block covers bytes 100 to 163: the length at 100, the text at 101 to 103, then 60 zeros
  // that clear old contents. Byte 164 onwards must survive.
  const std::string after = ReadAll(fd, 300, 0);
  EXPECT_EQ(after.substr(0, 100), before.substr(0, 100));
  EXPECT_EQ(after[100], '\x03');
  EXPECT_EQ(after.substr(101, 3), "ESC");
  EXPECT_EQ(after.substr(104, 60), std::string(60, '\0'));
  EXPECT_EQ(after.substr(164), before.substr(164));
  close(fd);
}

// A pipe cannot seek and positioned writes to it fail, so the block has to go out by a plain
// write. Asking for 100 bytes and getting 64 shows that nothing follows it.
TEST(HandOffTarget, APipeTakesTheBytesWithoutAnOffset) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  HandOffTarget target(fds[1], 0);
  target.Write("C:\\WP");
  EXPECT_FALSE(target.PrintedText().has_value());
  std::string got(100, '\0');
  const ssize_t n = read(fds[0], got.data(), got.size());
  got.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  ASSERT_EQ(got.size(), 64u);
  EXPECT_EQ(got[0], 5);
  EXPECT_EQ(got.substr(1, 5), "C:\\WP");
  close(fds[0]);
  close(fds[1]);
}

TEST(HandOffTarget, WithoutADescriptorTheTextIsPrinted) {
  HandOffTarget none;
  EXPECT_FALSE(none.PrintedText().has_value());  // nothing handed off yet
  none.Write("ESC");
  ASSERT_TRUE(none.PrintedText().has_value());
  EXPECT_EQ(*none.PrintedText(), "ESC");

  HandOffTarget zero(0, 0);  // arguments missing or 0
  EXPECT_FALSE(zero.HasDescriptor());
  zero.Write("ESC");
  EXPECT_EQ(zero.PrintedText().value_or(""), "ESC");
}

TEST(CommandLine, LaysOutPathCommChoiceAndStation) {
  const std::string path = std::string("C:\\WP") + std::string(35, ' ');
  const std::string comm = std::string("WP") + std::string(18, ' ');
  const std::string line = CommandLine(path + comm, 4, 1);
  // 40 for the path, 20 for the command, one digit of choice and two places for the station make
  // 63, exactly what the block can hold.
  ASSERT_EQ(line.size(), 63u);
  EXPECT_EQ(line, path + comm + "4 1");

  EXPECT_EQ(CommandLine(path + comm, 3, 12).substr(60), "312");
  // 100 or more keeps the first two digits.
  EXPECT_EQ(CommandLine(path + comm, 3, 123).substr(60), "312");
  // The line is far below 63 here, so the station is cut to two digits by its own rule.
  EXPECT_EQ(CommandLine("", 3, 123), "312");
  // No station list entry: the index is 0.
  EXPECT_EQ(CommandLine("", 2, 0), "2 0");
  // Short fields move the numbers forward.
  EXPECT_EQ(CommandLine("LS", 9, 7), "LS9 7");
  // The whole line is cut to 63.
  EXPECT_EQ(CommandLine(std::string(70, 'p'), 5, 1), std::string(63, 'p'));
  // 61 + 1 + 2 is 64, one too many, so the station 10 loses its 0.
  EXPECT_EQ(CommandLine(std::string(61, 'p'), 5, 10), std::string(61, 'p') + "51");
}

// Speeding up subtracts 10 only when something above 0 remains: 11 gives 1, but 10 stays 10.
// Slowing down stops at 999, so 995 moves by only 4.
TEST(NewsDelayKeys, PlusAndMinusStepByTen) {
  EXPECT_EQ(SpeedUpNews(10), 10);
  EXPECT_EQ(SpeedUpNews(15), 5);
  EXPECT_EQ(SpeedUpNews(5), 5);
  EXPECT_EQ(SpeedUpNews(0), 0);
  EXPECT_EQ(SpeedUpNews(11), 1);
  EXPECT_EQ(SlowDownNews(190), 200);
  EXPECT_EQ(SlowDownNews(0), 10);
  // Bounded at the largest delay the menu file stores.
  EXPECT_EQ(SlowDownNews(985), 995);
  EXPECT_EQ(SlowDownNews(995), 999);
  EXPECT_EQ(SlowDownNews(999), 999);
  // In 16 bits 65535 + 10 would wrap to 9; the bound has to hold for such a start too.
  EXPECT_EQ(SlowDownNews(65535), 999);
}

}  // namespace
}  // namespace shell

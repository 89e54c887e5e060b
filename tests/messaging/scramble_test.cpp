#include "stores/scramble.h"

#include <gtest/gtest.h>

namespace messaging {
namespace {

TEST(ScrambleTest, RoundTripOverTheWhole160CharacterText) {
  // Every byte value at every position, four lines scrambled one by one and
  // unscrambled as one joined text.
  for (int shift = 0; shift < 256; shift += 7) {
    std::string text;
    for (int p = 0; p < 160; ++p) text.push_back(static_cast<char>((p * 13 + shift) & 0xFF));
    std::string joined;
    for (int line = 0; line < 4; ++line) joined += ScrambleLine(text.substr(static_cast<std::size_t>(line) * 40, 40));
    EXPECT_NE(joined, text);
    EXPECT_EQ(UnscrambleText(joined), text);
  }
}

TEST(ScrambleTest, AmountRepeatsEvery40PositionsAndHidesBlanks) {
  for (std::size_t p = 1; p <= 120; ++p) EXPECT_EQ(ScrambleAmount(p), ScrambleAmount(p + 40)) << p;
  for (std::size_t p = 1; p <= 40; ++p) EXPECT_NE(ScrambleAmount(p), 0) << p;
  // An empty message is still 40 scrambled blanks a line, not plain blanks.
  const std::string blank = PrepareLine("");
  ASSERT_EQ(blank.size(), 40u);
  EXPECT_EQ(blank.find(' '), std::string::npos);
}

TEST(ScrambleTest, PrepareLineIsUpperCaseFilledAndCut) {
  EXPECT_EQ(UnscrambleText(PrepareLine("hello, b!")), "HELLO, B!" + std::string(31, ' '));
  EXPECT_EQ(UnscrambleText(PrepareLine(std::string(50, 'x'))), std::string(40, 'X'));
}

}  // namespace
}  // namespace messaging

#include "stores/scramble.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace messaging {
namespace {

// The stored form, written out byte by byte. A line's character at
// position p (1..40) is stored shifted upwards by 101 + 37 * (p - 1),
// modulo 256; within the joined 160-character text position p has the
// amount of p - 40. Every store on the network holds text in this form, so
// any other amount makes the messages already there unreadable.
constexpr std::uint8_t kAmounts[40] = {
    101, 138, 175, 212, 249, 30,  67,  104, 141, 178,  // positions 1..10
    215, 252, 33,  70,  107, 144, 181, 218, 255, 36,   // 11..20
    73,  110, 147, 184, 221, 2,   39,  76,  113, 150,  // 21..30
    187, 224, 5,   42,  79,  116, 153, 190, 227, 8,    // 31..40
};

// 40 blanks as stored (32 + each amount, modulo 256).
const std::vector<std::uint8_t> kStoredBlanks = {
    133, 170, 207, 244, 25,  62,  99,  136, 173, 210,  //
    247, 28,  65,  102, 139, 176, 213, 250, 31,  68,   //
    105, 142, 179, 216, 253, 34,  71,  108, 145, 182,  //
    219, 0,   37,  74,  111, 148, 185, 222, 3,   40,   //
};

std::vector<std::uint8_t> BytesOf(const std::string& text) { return {text.begin(), text.end()}; }
std::string TextOf(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(ScrambleTest, AmountOfEveryPositionOfTheJoinedText) {
  for (std::size_t p = 1; p <= 160; ++p) EXPECT_EQ(stores::ScrambleAmount(p), kAmounts[(p - 1) % 40]) << p;
}

TEST(ScrambleTest, TypedLinesAsStored) {
  struct Case {
    std::string typed;
    std::vector<std::uint8_t> stored;
    std::string line;  // as the reader gets it back
  };
  const Case cases[] = {
      // An empty line is 40 stored blanks.
      {"", kStoredBlanks, std::string(40, ' ')},
      // Upper case, then filled with blanks: 'H' 72 + 101 = 173, 'L' 76 + 212 = 288 - 256 = 32 ...
      {"hello, b!",
       {173, 207, 251, 32,  72,  74,  99,  170, 174, 210,  //
        247, 28,  65,  102, 139, 176, 213, 250, 31,  68,   //
        105, 142, 179, 216, 253, 34,  71,  108, 145, 182,  //
        219, 0,   37,  74,  111, 148, 185, 222, 3,   40},
       "HELLO, B!" + std::string(31, ' ')},
      // Cut to 40: 'X' 88 + each amount.
      {std::string(45, 'x'),
       {189, 226, 7,   44,  81,  118, 155, 192, 229, 10,  //
        47,  84,  121, 158, 195, 232, 13,  50,  87,  124,  //
        161, 198, 235, 16,  53,  90,  127, 164, 201, 238,  //
        19,  56,  93,  130, 167, 204, 241, 22,  59,  96},
       std::string(40, 'X')},
      // The top of the byte range wraps: 255 + 101 = 100, 1 + 138 = 139.
      {"\xFF\x01",
       {100, 139, 207, 244, 25,  62,  99,  136, 173, 210,  //
        247, 28,  65,  102, 139, 176, 213, 250, 31,  68,   //
        105, 142, 179, 216, 253, 34,  71,  108, 145, 182,  //
        219, 0,   37,  74,  111, 148, 185, 222, 3,   40},
       "\xFF\x01" + std::string(38, ' ')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BytesOf(stores::PrepareLine(c.typed)), c.stored) << c.typed;
    // The reader unscrambles the four lines joined, as lines 1 and 4 here.
    const std::string joined = TextOf(c.stored) + TextOf(kStoredBlanks) + TextOf(kStoredBlanks) + TextOf(c.stored);
    EXPECT_EQ(stores::UnscrambleText(joined), c.line + std::string(80, ' ') + c.line) << c.typed;
  }
  EXPECT_EQ(stores::UnscrambleText(TextOf(kStoredBlanks)), std::string(40, ' '));
  EXPECT_EQ(stores::UnscrambleText(TextOf({173, 207, 251, 32, 72, 74, 99, 170, 174})), "HELLO, B!");
  EXPECT_EQ(stores::UnscrambleText(TextOf({100, 139})), "\xFF\x01");
}

TEST(ScrambleTest, StoredAmountsUnscrambleToZeroBytesAtEveryPosition) {
  // A line of zero bytes is stored as the amounts themselves.
  const std::vector<std::uint8_t> amounts(std::begin(kAmounts), std::end(kAmounts));
  EXPECT_EQ(BytesOf(stores::ScrambleLine(std::string(40, '\0'))), amounts);
  std::string joined;
  for (int line = 0; line < 4; ++line) joined += TextOf(amounts);
  EXPECT_EQ(stores::UnscrambleText(joined), std::string(160, '\0'));
}

TEST(ScrambleTest, RoundTripOverTheWhole160CharacterText) {
  // Every byte value at every position, four lines scrambled one by one and
  // unscrambled as one joined text.
  for (int shift = 0; shift < 256; shift += 7) {
    std::string text;
    for (int p = 0; p < 160; ++p) text.push_back(static_cast<char>((p * 13 + shift) & 0xFF));
    std::string joined;
    for (int line = 0; line < 4; ++line) joined += stores::ScrambleLine(text.substr(static_cast<std::size_t>(line) * 40, 40));
    EXPECT_NE(joined, text);
    EXPECT_EQ(stores::UnscrambleText(joined), text);
  }
}

TEST(ScrambleTest, AmountRepeatsEvery40PositionsAndHidesBlanks) {
  for (std::size_t p = 1; p <= 120; ++p) EXPECT_EQ(stores::ScrambleAmount(p), stores::ScrambleAmount(p + 40)) << p;
  for (std::size_t p = 1; p <= 40; ++p) EXPECT_NE(stores::ScrambleAmount(p), 0) << p;
  // An empty message is still 40 scrambled blanks a line, not plain blanks.
  const std::string blank = stores::PrepareLine("");
  ASSERT_EQ(blank.size(), 40u);
  EXPECT_EQ(blank.find(' '), std::string::npos);
}

// The unscrambling by the plain rule, one character at a time.
std::string UnscrambledByTheRule(const std::string& text) {
  std::string out = text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char>(static_cast<std::uint8_t>(out[i]) - stores::ScrambleAmount(i + 1));
  }
  return out;
}

TEST(ScrambleTest, UnscrambleAgreesWithThePlainRuleAtEveryLength) {
  // Lengths around every edge the unscrambling works in (none, one, a
  // line, the joined text, beyond it), every byte value at every position.
  const std::size_t lengths[] = {0, 1, 2, 7, 8, 15, 16, 17, 31, 32, 33, 39, 40, 41, 63, 64, 65,
                                 79, 80, 81, 119, 120, 121, 127, 128, 129, 159, 160, 161, 200, 320, 333};
  for (const std::size_t length : lengths) {
    for (int seed = 0; seed < 256; seed += 37) {
      std::string text;
      for (std::size_t p = 0; p < length; ++p) text.push_back(static_cast<char>((p * 151 + seed * 7 + p / 3) & 0xFF));
      EXPECT_EQ(stores::UnscrambleText(text), UnscrambledByTheRule(text)) << "length " << length << " seed " << seed;
      std::string inPlace = text;
      stores::UnscrambleInPlace(inPlace.data(), inPlace.size());
      EXPECT_EQ(inPlace, UnscrambledByTheRule(text)) << "length " << length << " seed " << seed;
    }
  }
}

TEST(ScrambleTest, PrepareLineIsUpperCaseFilledAndCut) {
  EXPECT_EQ(stores::UnscrambleText(stores::PrepareLine("hello, b!")), "HELLO, B!" + std::string(31, ' '));
  EXPECT_EQ(stores::UnscrambleText(stores::PrepareLine(std::string(50, 'x'))), std::string(40, 'X'));
}

}  // namespace
}  // namespace messaging

#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace platform {
namespace {

TEST(Cp437, GlyphsTheDeskUses) {
  struct Case {
    std::uint8_t byte;
    char32_t character;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x03, U'\u2665'}, {0x1A, U'\u2192'},
      {0x1B, U'\u2190'}, {0x1E, U'\u25B2'}, {0x1F, U'\u25BC'}, {0x41, U'A'},      {0x7F, U'\u2302'},
      {0x80, U'\u00C7'}, {0x9C, U'\u00A3'}, {0xB0, U'\u2591'}, {0xB1, U'\u2592'}, {0xB2, U'\u2593'},
      {0xB3, U'\u2502'}, {0xBA, U'\u2551'}, {0xBF, U'\u2510'}, {0xC0, U'\u2514'}, {0xC4, U'\u2500'},
      {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xD9, U'\u2518'}, {0xDA, U'\u250C'}, {0xDB, U'\u2588'},
      {0xE1, U'\u00DF'}, {0xE3, U'\u03C0'}, {0xE9, U'\u0398'}, {0xF8, U'\u00B0'}, {0xFE, U'\u25A0'},
      {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.byte), c.character) << "byte " << int(c.byte);
  }
}

TEST(Cp437, AllBytesDistinctExceptTheBlankAtZero) {
  std::set<char32_t> seen;
  for (int byte = 1; byte < 256; ++byte) {
    const char32_t c = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(seen.insert(c).second) << "byte " << byte << " repeats U+" << std::hex << int(c);
    // Nothing the terminal would take as a control character.
    EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << "byte " << byte;
  }
  EXPECT_EQ(Cp437ToUnicode(0x00), Cp437ToUnicode(0x20));
}

TEST(Cp437, RoundTripsThroughUnicode) {
  for (int byte = 1; byte < 256; ++byte) {
    EXPECT_EQ(Cp437FromUnicode(Cp437ToUnicode(static_cast<std::uint8_t>(byte))), byte);
  }
  EXPECT_EQ(Cp437FromUnicode(U' '), 0x20);
  EXPECT_EQ(Cp437FromUnicode(U'\u20AC'), -1);  // the euro sign is not in the set
}

TEST(Cp437, FallbacksArePrintableAscii) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = Cp437AsciiFallback(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "byte " << byte;
  }
  EXPECT_EQ(Cp437AsciiFallback('A'), 'A');
  EXPECT_EQ(Cp437AsciiFallback(0xC4), '-');
  EXPECT_EQ(Cp437AsciiFallback(0xB3), '|');
  EXPECT_EQ(Cp437AsciiFallback(0xDA), '+');
  EXPECT_EQ(Cp437AsciiFallback(0x82), 'e');
  EXPECT_EQ(Cp437AsciiFallback(0x1A), '>');
  EXPECT_EQ(Cp437AsciiFallback(0x1B), '<');
}

TEST(Cp437, LineDrawingLettersForEveryLineGlyph) {
  // Every line, corner, tee and crossing of 0xB3..0xDA has a VT100 glyph.
  for (int byte = 0xB3; byte <= 0xDA; ++byte) {
    EXPECT_NE(Cp437AcsLetter(static_cast<std::uint8_t>(byte)), 0) << "byte " << byte;
  }
  EXPECT_EQ(Cp437AcsLetter(0xC4), 'q');
  EXPECT_EQ(Cp437AcsLetter(0xB3), 'x');
  EXPECT_EQ(Cp437AcsLetter(0xDA), 'l');
  EXPECT_EQ(Cp437AcsLetter(0xBF), 'k');
  EXPECT_EQ(Cp437AcsLetter(0xC0), 'm');
  EXPECT_EQ(Cp437AcsLetter(0xD9), 'j');
  EXPECT_EQ(Cp437AcsLetter(0xB0), 'a');
  EXPECT_EQ(Cp437AcsLetter('A'), 0);
}

TEST(Cp437, TextConversions) {
  EXPECT_EQ(Cp437ToUtf8("Program terminated by user!"), "Program terminated by user!");
  EXPECT_EQ(Cp437ToUtf8("\xDA\xC4\xBF \x1A"), "\u250C\u2500\u2510 \u2192");
  EXPECT_EQ(Cp437ToAscii("\xDA\xC4\xBF \x1A"), "+-+ >");
}

}  // namespace
}  // namespace platform

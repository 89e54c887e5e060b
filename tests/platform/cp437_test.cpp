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

// Characters a user types or passes to a tool, and the byte each is stored
// as; converting the byte back gives the same UTF-8 text.
TEST(Cp437, Utf8ToCp437AndBack) {
  struct Case {
    const char* utf8;
    const char* cp437;
  };
  const Case cases[] = {
      {"", ""},
      {"SMITH 42 !~", "SMITH 42 !~"},
      {"jos\u00E9", "jos\x82"},                         // é
      {"\u00F1\u00FC\u00BD\u00C7\u00FF", "\xA4\x81\xAB\x80\x98"},  // ñ ü ½ Ç ÿ
      {"\u00DF\u03C0\u00B0\u00A3\u00A5", "\xE1\xE3\xF8\x9C\x9D"},  // ß π ° £ ¥
      {"\u250C\u2500\u2510\u2591\u2588", "\xDA\xC4\xBF\xB0\xDB"},  // lines, shade, block
      {"\u263A\u2192\u2302", "\x01\x1A\x7F"},                      // glyphs of the control bytes
      {"\u00A0", "\xFF"},                                            // no-break space
  };
  for (const auto& c : cases) {
    std::string out = "left over";
    EXPECT_FALSE(Utf8ToCp437(c.utf8, out).has_value()) << c.utf8;
    EXPECT_EQ(out, c.cp437) << c.utf8;
    EXPECT_EQ(Cp437ToUtf8(out), c.utf8);
  }
  // Every byte but 0x00 (shown as a blank) survives the way out and back.
  for (int byte = 1; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    std::string back;
    EXPECT_FALSE(Utf8ToCp437(Cp437ToUtf8(one), back).has_value()) << byte;
    EXPECT_EQ(back, one) << byte;
  }
}

TEST(Cp437, Utf8ToCp437RefusesWhatTheSetLacks) {
  struct Case {
    const char* text;
    std::size_t offset;
    bool malformed;
    char32_t character;
    const char* description;
  };
  const Case cases[] = {
      {"5 \u20AC", 2, false, U'\u20AC', "\"\u20AC\" (U+20AC)"},               // euro sign
      {"na\u0107", 2, false, U'\u0107', "\"\u0107\" (U+0107)"},               // ć
      {"\u00E9\U0001F600", 2, false, U'\U0001F600', "\"\U0001F600\" (U+1F600)"},
      {"a\tb", 1, false, U'\t', "U+0009"},                                  // a control character
      {"a\x7F", 1, false, U'\x7F', "U+007F"},
      {"e\u0301", 1, false, U'\u0301',
       "U+0301, a combining accent (write the accented letter as one character)"},
      {"jos\xE9", 3, true, 0, "the byte 0xE9, which is not UTF-8"},          // Latin-1, not UTF-8
      {"\x80", 0, true, 0, "the byte 0x80, which is not UTF-8"},             // a stray continuation
      {"ab\xC3", 2, true, 0, "the byte 0xC3, which is not UTF-8"},           // cut off
      {"\xC0\xA0", 0, true, 0, "the byte 0xC0, which is not UTF-8"},         // overlong blank
      {"\xE0\x80\xA0", 0, true, 0, "the byte 0xE0, which is not UTF-8"},     // overlong
      {"\xED\xA0\x80", 0, true, 0, "the byte 0xED, which is not UTF-8"},     // a surrogate
      {"\xF4\x90\x80\x80", 0, true, 0, "the byte 0xF4, which is not UTF-8"},  // beyond U+10FFFF
  };
  for (const auto& c : cases) {
    std::string out;
    const auto refusal = Utf8ToCp437(c.text, out);
    ASSERT_TRUE(refusal.has_value()) << c.text;
    EXPECT_EQ(refusal->offset, c.offset) << c.text;
    EXPECT_EQ(refusal->malformed, c.malformed) << c.text;
    if (!c.malformed) {
      EXPECT_EQ(refusal->character, c.character) << c.text;
    }
    EXPECT_EQ(DescribeUtf8Refusal(c.text, *refusal), c.description);
  }
  std::string out;
  ASSERT_TRUE(Utf8ToCp437("caf\u00E9 \u20AC5", out).has_value());
  EXPECT_EQ(out, "caf\x82 ");  // the bytes before the refused one
}

TEST(Cp437, DecodeUtf8StepByStep) {
  char32_t c = 0;
  std::size_t length = 0;
  EXPECT_EQ(DecodeUtf8("", &c, &length), Utf8Step::kIncomplete);
  EXPECT_EQ(DecodeUtf8("\xE2\x82", &c, &length), Utf8Step::kIncomplete);  // € not yet whole
  EXPECT_EQ(DecodeUtf8("\xE2\x82\xAC!", &c, &length), Utf8Step::kChar);
  EXPECT_EQ(c, U'\u20AC');
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(DecodeUtf8("\xC3x", &c, &length), Utf8Step::kInvalid);
  EXPECT_EQ(length, 1u);  // the x after it is a character of its own
  EXPECT_EQ(DecodeUtf8("\xF0\x9F\x98\x80", &c, &length), Utf8Step::kChar);
  EXPECT_EQ(c, U'\U0001F600');
  EXPECT_EQ(length, 4u);
}

}  // namespace
}  // namespace platform

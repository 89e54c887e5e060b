/*
 * Feeds terminal input to the key decoder and checks the DOS key bytes that come out: one byte for
 * a plain key, or 0 and a scan code for an extended one. Feed takes bytes with a time in
 * milliseconds, Advance moves the clock on so that an unfinished sequence can be decided, and
 * HasKeyByte and TakeKeyByte empty the queue. The times are plain arguments, so no test sleeps.
 * Most tests go through Decode, which runs that whole cycle on a new decoder; the last ones call
 * DecodeKey directly, which judges the start of a buffer in a single step.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace platform {
namespace {

// Feeds bytes at t = 0, then lets `waitMs` pass, and returns the DOS bytes.
std::vector<int> Decode(const std::string& bytes, std::uint64_t waitMs = 100) {
  // The default wait of 100 ms is past the 50 ms limit, so a sequence still open at the end of the
  // bytes is settled before the queue is read. TakeKeyByte is called only while HasKeyByte says
  // there is something to take.
  KeyDecoder decoder;
  decoder.Feed(bytes, 1000);
  decoder.Advance(1000 + waitMs);
  std::vector<int> out;
  while (decoder.HasKeyByte()) out.push_back(decoder.TakeKeyByte());
  return out;
}

// The key code ReadKeyCode makes of DOS bytes: 0, scan -> 128 + scan.
int Code(const std::vector<int>& bytes) {
  // F1 gives {0, 59} and so 128 + 59 = 187. No bytes at all, or bytes of more than one key, give
  // -1, which no table entry expects, so a leaked or lost byte fails the case.
  if (bytes.size() == 2 && bytes[0] == 0) return 128 + bytes[1];
  if (bytes.size() == 1) return bytes[0];
  return -1;
}

// The bytes are a std::string and not a C string because one case holds a NUL and has to give its
// length. The code is what Code() returns in the key table, and the single expected byte in the
// table of unknown sequences.
struct Case {
  const char* name;
  std::string bytes;
  int code;
};

// Every key of the key code table, in the forms terminals send.
const Case kCases[] = {
    {"Backspace DEL", "\x7f", 8},      {"Backspace BS", "\x08", 8},       {"Ctrl-Y", "\x19", 25},
    {"Enter CR", "\r", 13},            {"Enter LF", "\n", 13},            {"Esc", "\x1b", 27},
    {"Space", " ", 32},                {"+", "+", 43},                    {"-", "-", 45},
    {"0", "0", 48},                    {"9", "9", 57},                    {"Ctrl-C", "\x03", 3},
    {"Alt-L", "\x1bl", 166},           {"Alt-L upper", "\x1bL", 166},     {"F1 SS3", "\x1bOP", 187},
    {"F1 CSI 11~", "\x1b[11~", 187},   {"F1 linux", "\x1b[[A", 187},      {"F1 shift", "\x1b[1;2P", 187},
    {"F2", "\x1bOQ", 188},             {"F3", "\x1bOR", 189},             {"F4", "\x1bOS", 190},
    {"F4 CSI", "\x1b[14~", 190},       {"F5", "\x1b[15~", 191},           {"F5 linux", "\x1b[[E", 191},
    {"F6", "\x1b[17~", 192},           {"F7", "\x1b[18~", 193},           {"F8", "\x1b[19~", 194},
    {"F9", "\x1b[20~", 195},           {"F10", "\x1b[21~", 196},          {"Home CSI H", "\x1b[H", 199},
    {"Home SS3", "\x1bOH", 199},       {"Home 1~", "\x1b[1~", 199},       {"Home 7~", "\x1b[7~", 199},
    {"Up", "\x1b[A", 200},             {"Up SS3", "\x1bOA", 200},         {"Ctrl-Up", "\x1b[1;5A", 200},
    {"PgUp", "\x1b[5~", 201},          {"Left", "\x1b[D", 203},           {"Left SS3", "\x1bOD", 203},
    {"Right", "\x1b[C", 205},          {"Right SS3", "\x1bOC", 205},      {"End CSI F", "\x1b[F", 207},
    {"End SS3", "\x1bOF", 207},        {"End 4~", "\x1b[4~", 207},        {"End 8~", "\x1b[8~", 207},
    {"Down", "\x1b[B", 208},           {"Down SS3", "\x1bOB", 208},       {"PgDn", "\x1b[6~", 209},
    {"PgDn ctrl rxvt", "\x1b[6^", 209}, {"Insert", "\x1b[2~", 210},       {"Delete", "\x1b[3~", 211},
    {"Delete shift", "\x1b[3;2~", 211}, {"keypad +", "\x1bOk", 43},       {"keypad -", "\x1bOm", 45},
    {"keypad Enter", "\x1bOM", 13},    {"keypad 7", "\x1bOw", '7'},       {"Alt-O after timeout", "\x1bO", 128 + 24},
    {"e acute UTF-8", "\xc3\xa9", 0x82}, {"u umlaut UTF-8", "\xc3\xbc", 0x81}, {"pi UTF-8", "\xcf\x80", 0xE3},
    {"pound UTF-8", "\xc2\xa3", 0x9C},
};

TEST(KeyDecoder, KeyTable) {
  for (const auto& c : kCases) {
    // The Alt-O entry relies on the wait in Decode: ESC O also begins the SS3 keys, so it is Alt-O
    // (128 + 24 = 152) only once nothing has followed in time.
    EXPECT_EQ(Code(Decode(c.bytes)), c.code) << c.name;
  }
}

TEST(KeyDecoder, AltLettersGiveQwertyScanCodes) {
  // The letters stand in keyboard order and share their index with the scan codes below. The codes
  // run on within a row and jump between rows: q to p are 16 to 25, a to l are 30 to 38, z to m
  // are 44 to 50.
  const std::string letters = "qwertyuiopasdfghjklzxcvbnm";
  const int scans[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32,
                       33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50};
  for (std::size_t i = 0; i < letters.size(); ++i) {
    EXPECT_EQ(Decode(std::string("\x1b") + letters[i]), (std::vector<int>{0, scans[i]})) << letters[i];
    // Subtracting 32 makes the ASCII capital, 'q' 113 becoming 'Q' 81; Shift must not change the
    // scan code.
    EXPECT_EQ(Decode(std::string("\x1b") + char(letters[i] - 32)), (std::vector<int>{0, scans[i]})) << letters[i];
  }
}

TEST(KeyDecoder, EveryPrintableAsciiByteIsItself) {
  // The loop ends before 0x7F, since DEL is Backspace and decodes to 8.
  for (int c = 0x20; c < 0x7F; ++c) EXPECT_EQ(Decode(std::string(1, char(c))), std::vector<int>{c});
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", 1000);
  EXPECT_FALSE(decoder.HasKeyByte());
  // The time left counts down from 50 at the feed to 1 at 1049. At 1050 exactly the Esc is
  // decided, and -1 then says that nothing is waiting.
  EXPECT_EQ(decoder.MsUntilDecision(1000), 50);
  decoder.Advance(1049);
  EXPECT_FALSE(decoder.HasKeyByte()) << "not a key before 50 ms";
  EXPECT_EQ(decoder.MsUntilDecision(1049), 1);
  decoder.Advance(1050);
  ASSERT_TRUE(decoder.HasKeyByte());
  EXPECT_EQ(decoder.TakeKeyByte(), 27);
  EXPECT_FALSE(decoder.HasKeyByte());
  EXPECT_EQ(decoder.MsUntilDecision(1050), -1);
}

TEST(KeyDecoder, SequenceSplitByteByByteIsOneKey) {
  for (const std::string sequence : {"\x1b[21~", "\x1bOP", "\x1b[1;5A", "\x1b[[A", "\xe2\x88\x9e"}) {
    KeyDecoder decoder;
    std::uint64_t t = 1000;
    for (const char c : sequence) {
      EXPECT_FALSE(decoder.HasKeyByte());
      decoder.Feed(std::string(1, c), t);
      // Six bytes 20 ms apart take 100 ms from first to last, twice the limit, so the wait has to
      // start anew with each byte. Counted from the ESC, the sequence would be cut in the middle.
      t += 20;  // each gap below the timeout
      decoder.Advance(t);
    }
    std::vector<int> out;
    while (decoder.HasKeyByte()) out.push_back(decoder.TakeKeyByte());
    // The escape sequences are extended keys of two bytes, 0 and scan code; the UTF-8 infinity
    // sign is one DOS character.
    EXPECT_EQ(out.size(), sequence[0] == '\x1b' ? 2u : 1u) << "sequence of " << sequence.size() << " bytes";
  }
}

TEST(KeyDecoder, EscThenLetterAfterTheTimeoutIsTwoKeys) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", 1000);
  // After 60 ms the ESC is already a key of its own. Arriving together, the same two bytes would
  // be Alt-L, {0, 38}.
  decoder.Advance(1060);
  decoder.Feed("l", 1061);
  std::vector<int> out;
  while (decoder.HasKeyByte()) out.push_back(decoder.TakeKeyByte());
  EXPECT_EQ(out, (std::vector<int>{27, 'l'}));
}

TEST(KeyDecoder, TwoEscapesAreTwoEscKeys) { EXPECT_EQ(Decode("\x1b\x1b"), (std::vector<int>{27, 27})); }

TEST(KeyDecoder, KeysInOneReadComeOutInOrder) {
  // Up is 200 - 128 = 72 and F1 is 187 - 128 = 59, each behind its 0; the plain keys around them
  // keep their places.
  EXPECT_EQ(Decode("a\x1b[Ab\x1bOP\r"), (std::vector<int>{'a', 0, 72, 'b', 0, 59, 13}));
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  // The z behind each sequence marks where it must end. Taking too few bytes leaks some of them
  // before the z, and taking too many loses the z. In the SS3 case the first z belongs to the
  // sequence and only the second is typed; in the broken UTF-8 case the lead byte goes alone.
  const Case cases[] = {
      {"CSI unknown letter", "\x1b[Xz", 'z'},        {"CSI unknown number", "\x1b[99~z", 'z'},
      {"mouse SGR", "\x1b[<0;12;5Mz", 'z'},         {"private response", "\x1b[?1;2cz", 'z'},
      {"keypad 5", "\x1b[Ez", 'z'},                 {"SS3 unknown", "\x1bOzz", 'z'},
      {"Alt-punctuation", "\x1b;z", 'z'},           {"CSI with intermediate", "\x1b[1 qz", 'z'},
      {"stray continuation", "\x80z", 'z'},         {"euro sign", "\xe2\x82\xacz", 'z'},
      {"control glyph", "\xe2\x98\xbaz", 'z'},      {"broken UTF-8", "\xc3z", 'z'},
      {"F11", "\x1b[23~z", 'z'},                   {"F12", "\x1b[24~z", 'z'},
      {"Shift-Tab", "\x1b[Zz", 'z'},               {"Alt-1", "\x1b" "1z", 'z'},
      {"Alt-Backspace", "\x1b\x7fz", 'z'},          {"Alt-e-acute", "\x1b\xc3\xa9z", 'z'},
      {"NUL", std::string("\0z", 2), 'z'},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), std::vector<int>{c.code}) << c.name;
}

TEST(KeyDecoder, IncompleteSequenceAtTheTimeoutLeaksNothing) {
  // ESC [ is dropped at the limit, neither Esc followed by a bracket nor an Alt key, unlike ESC O
  // in the key table.
  EXPECT_TRUE(Decode("\x1b[").empty());
  EXPECT_TRUE(Decode("\x1b[1;5").empty());
  EXPECT_TRUE(Decode("\x1b[[").empty());
  EXPECT_TRUE(Decode("\xe2\x88").empty());
}

TEST(KeyDecoder, EndlessSequenceIsDroppedNotBuffered) {
  KeyDecoder decoder;
  decoder.Feed("\x1b[" + std::string(100, '1'), 1000);
  // 102 bytes went in without a final byte, yet fewer than 40 may be held.
  EXPECT_LT(decoder.PendingInput(), 40u);
  decoder.Feed("~a", 1001);
  std::vector<int> out;
  while (decoder.HasKeyByte()) out.push_back(decoder.TakeKeyByte());
  EXPECT_EQ(out.back(), 'a');
}

// Random streams rich in escapes, sequence bytes and UTF-8: fed at once or
// byte by byte they decode the same, a 0 is always followed by its scan
// code, and the decoder never holds more than one sequence.
TEST(KeyDecoder, SplitReadsDecodeLikeOneRead) {
  // The trace prints the seed with a failure, so the same streams can be made again.
  const int seed = ::testing::UnitTest::GetInstance()->random_seed();
  SCOPED_TRACE("--gtest_random_seed=" + std::to_string(seed));
  std::mt19937 random(static_cast<unsigned>(seed));
  // A character listed several times is drawn more often, which makes escape sequences likely.
  static const char kAlphabet[] = "\x1b\x1b\x1b[[[OOO0123456789;;~~~ABCDHFPQRSaxl\r\x7f\x03\xc3\xa9\xe2\x96\x91\x80\xff";
  // The literal's own terminating NUL is part of the alphabet.
  const std::string alphabet(kAlphabet, sizeof kAlphabet);
  for (int round = 0; round < 300; ++round) {
    std::string stream;
    const int length = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) stream.push_back(alphabet[random() % alphabet.size()]);

    KeyDecoder whole;
    whole.Feed(stream, 1000);
    whole.Advance(1100);
    KeyDecoder split;
    std::uint64_t t = 1000;
    for (const char c : stream) {
      split.Feed(std::string(1, c), t);
      EXPECT_LE(split.PendingInput(), 32u);
      // Gaps of 10 ms stay below the limit, so no sequence is cut by time and both decoders must
      // agree.
      t += 10;
      split.Advance(t);
    }
    split.Advance(t + 100);
    std::vector<int> a, b;
    while (whole.HasKeyByte()) a.push_back(whole.TakeKeyByte());
    while (split.HasKeyByte()) b.push_back(split.TakeKeyByte());
    ASSERT_EQ(a, b) << "round " << round;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i] != 0) continue;
      ASSERT_LT(i + 1, a.size()) << "a 0 without its scan code, round " << round;
      EXPECT_NE(a[i + 1], 0);
      // Steps over the scan code, so that the next round starts at a key's first byte.
      ++i;
    }
    EXPECT_EQ(whole.PendingInput(), 0u);
  }
}

TEST(KeyDecoder, TypedCharactersNeverAliasCommandKeys) {
  // Key codes of 128 and above are shared between extended keys and typed
  // characters of the upper half: ª would be Alt-L (166), ╚ Up (200),
  // ╗ F1 (187), ╙ Delete (211).
  for (const char* typed : {"\xc2\xaa", "\xe2\x95\x9a", "\xe2\x95\x97", "\xe2\x95\x99", "\xe2\x96\x91"}) {
    // The last one, ░, is 176 in the DOS character set, the same as Alt-B (128 + 48). Such
    // characters give no key at all.
    EXPECT_TRUE(Decode(typed).empty()) << typed;
  }
  // A bare 0 would make the next key look like a scan code.
  EXPECT_EQ(Decode(std::string("\0a", 2)), std::vector<int>{'a'});
}

TEST(KeyDecoder, Latin1InputWhenTheLocaleIsNotUtf8) {
  // In UTF-8 the byte 0xE9 would open a three-byte character and wait for more; with the last
  // argument false it is a whole character at once.
  const KeyDecodeStep step = DecodeKey("\xe9", false, false);  // é in Latin-1
  ASSERT_EQ(step.kind, KeyDecodeStep::Kind::kKey);
  EXPECT_EQ(step.bytes[0], 0x82);
}

TEST(KeyDecoder, StepKinds) {
  EXPECT_EQ(DecodeKey("\x1b", false).kind, KeyDecodeStep::Kind::kNeedMore);
  EXPECT_EQ(DecodeKey("\x1b[2", false).kind, KeyDecodeStep::Kind::kNeedMore);
  // Only the second argument differs from the first call: true says that no more bytes are coming,
  // which turns the waiting ESC into a key.
  EXPECT_EQ(DecodeKey("\x1b", true).kind, KeyDecodeStep::Kind::kKey);
  const KeyDecodeStep unknown = DecodeKey("\x1b[9999~rest", false);
  EXPECT_EQ(unknown.kind, KeyDecodeStep::Kind::kNotAKey);
  // ESC, [, four digits and ~ make 7; "rest" is left for the next step.
  EXPECT_EQ(unknown.consumed, 7u);
}

}  // namespace
}  // namespace platform

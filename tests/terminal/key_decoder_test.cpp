#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace terminal {
namespace {

// Feeds bytes at t = 0, then lets `waitMs` pass, and returns the DOS bytes
// (as an edit field reads them when `editField`).
std::vector<int> Decode(const std::string& bytes, std::uint64_t waitMs = 100, bool editField = false,
                        bool utf8 = true) {
  terminal::KeyDecoder decoder(utf8);
  decoder.SetAcceptPaste(editField);
  decoder.Feed(bytes, 1000);
  decoder.Advance(1000 + waitMs);
  std::vector<int> out;
  while (decoder.HasKeyByte()) out.push_back(decoder.TakeKeyByte());
  return out;
}

// The key code ReadKeyCode makes of DOS bytes: 0, scan -> 128 + scan.
int Code(const std::vector<int>& bytes) {
  if (bytes.size() == 2 && bytes[0] == 0) return 128 + bytes[1];
  if (bytes.size() == 1) return bytes[0];
  return -1;
}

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
    // F2..F9 do nothing in the system; their codes are typed characters
    // (╝ .. ├), so they are not made.
    {"F2", "\x1bOQ", -1},              {"F3", "\x1bOR", -1},              {"F4", "\x1bOS", -1},
    {"F4 CSI", "\x1b[14~", -1},        {"F5", "\x1b[15~", -1},            {"F5 linux", "\x1b[[E", -1},
    {"F6", "\x1b[17~", -1},            {"F7", "\x1b[18~", -1},            {"F8", "\x1b[19~", -1},
    {"F9", "\x1b[20~", -1},            {"F10", "\x1b[21~", 196},          {"Home CSI H", "\x1b[H", 199},
    {"Home SS3", "\x1bOH", 199},       {"Home 1~", "\x1b[1~", 199},       {"Home 7~", "\x1b[7~", 199},
    {"Up", "\x1b[A", 200},             {"Up SS3", "\x1bOA", 200},         {"Ctrl-Up", "\x1b[1;5A", 200},
    {"PgUp", "\x1b[5~", 201},          {"Left", "\x1b[D", 203},           {"Left SS3", "\x1bOD", 203},
    {"Right", "\x1b[C", 205},          {"Right SS3", "\x1bOC", 205},      {"End CSI F", "\x1b[F", 207},
    {"End SS3", "\x1bOF", 207},        {"End 4~", "\x1b[4~", 207},        {"End 8~", "\x1b[8~", 207},
    {"Down", "\x1b[B", 208},           {"Down SS3", "\x1bOB", 208},       {"PgDn", "\x1b[6~", 209},
    {"PgDn ctrl rxvt", "\x1b[6^", 209}, {"Insert", "\x1b[2~", 210},       {"Delete", "\x1b[3~", 211},
    {"Delete shift", "\x1b[3;2~", 211}, {"keypad +", "\x1bOk", 43},       {"keypad -", "\x1bOm", 45},
    {"keypad Enter", "\x1bOM", 13},    {"keypad 7", "\x1bOw", '7'},       {"Alt-O after timeout", "\x1bO", -1},
    {"e acute UTF-8", "\xc3\xa9", 0x82}, {"u umlaut UTF-8", "\xc3\xbc", 0x81}, {"pi UTF-8", "\xcf\x80", 0xE3},
    {"pound UTF-8", "\xc2\xa3", 0x9C},
    {"n tilde UTF-8", "\xc3\xb1", 0xA4}, {"one half UTF-8", "\xc2\xbd", 0xAB}, {"shade UTF-8", "\xe2\x96\x91", 0xB0},
    {"double corner UTF-8", "\xe2\x95\x9d", 0xBC}, {"no-break space UTF-8", "\xc2\xa0", 0xFF},
};

TEST(KeyDecoder, KeyTable) {
  for (const auto& c : kCases) {
    EXPECT_EQ(Code(Decode(c.bytes)), c.code) << c.name;
  }
}

// Alt-L is the one Alt key of the system: 0, 38 (its QWERTY scan code).
// The other Alt letters would be the codes 144..178 of typed characters
// (Alt-J would type ñ), so they are swallowed.
TEST(KeyDecoder, OnlyAltLOfTheAltLettersIsMade) {
  for (const char letter : std::string("qwertyuiopasdfghjkzxcvbnm")) {
    EXPECT_TRUE(Decode(std::string("\x1b") + letter + "z") == std::vector<int>{'z'}) << letter;
    // ESC O is the start of SS3 keys.
    if (letter != 'o') {
      EXPECT_TRUE(Decode(std::string("\x1b") + char(letter - 32) + "z") == std::vector<int>{'z'}) << letter;
    }
  }
  EXPECT_EQ(Decode("\x1bl"), (std::vector<int>{0, 38}));
  EXPECT_EQ(Decode("\x1bL"), (std::vector<int>{0, 38}));
}

TEST(KeyDecoder, EveryPrintableAsciiByteIsItself) {
  for (int c = 0x20; c < 0x7F; ++c) EXPECT_EQ(Decode(std::string(1, char(c))), std::vector<int>{c});
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  terminal::KeyDecoder decoder;
  decoder.Feed("\x1b", 1000);
  EXPECT_FALSE(decoder.HasKeyByte());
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
    terminal::KeyDecoder decoder;
    std::uint64_t t = 1000;
    for (const char c : sequence) {
      EXPECT_FALSE(decoder.HasKeyByte());
      decoder.Feed(std::string(1, c), t);
      t += 20;  // each gap below the timeout
      decoder.Advance(t);
    }
    std::vector<int> out;
    while (decoder.HasKeyByte()) out.push_back(decoder.TakeKeyByte());
    EXPECT_EQ(out.size(), sequence[0] == '\x1b' ? 2u : 1u) << "sequence of " << sequence.size() << " bytes";
  }
}

TEST(KeyDecoder, EscThenLetterAfterTheTimeoutIsTwoKeys) {
  terminal::KeyDecoder decoder;
  decoder.Feed("\x1b", 1000);
  decoder.Advance(1060);
  decoder.Feed("l", 1061);
  std::vector<int> out;
  while (decoder.HasKeyByte()) out.push_back(decoder.TakeKeyByte());
  EXPECT_EQ(out, (std::vector<int>{27, 'l'}));
}

TEST(KeyDecoder, TwoEscapesAreTwoEscKeys) { EXPECT_EQ(Decode("\x1b\x1b"), (std::vector<int>{27, 27})); }

TEST(KeyDecoder, KeysInOneReadComeOutInOrder) {
  EXPECT_EQ(Decode("a\x1b[Ab\x1bOP\r"), (std::vector<int>{'a', 0, 72, 'b', 0, 59, 13}));
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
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
  EXPECT_TRUE(Decode("\x1b[").empty());
  EXPECT_TRUE(Decode("\x1b[1;5").empty());
  EXPECT_TRUE(Decode("\x1b[[").empty());
  EXPECT_TRUE(Decode("\xe2\x88").empty());
}

TEST(KeyDecoder, EndlessSequenceIsDroppedNotBuffered) {
  terminal::KeyDecoder decoder;
  decoder.Feed("\x1b[" + std::string(100, '1'), 1000);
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
  const int seed = ::testing::UnitTest::GetInstance()->random_seed();
  SCOPED_TRACE("--gtest_random_seed=" + std::to_string(seed));
  std::mt19937 random(static_cast<unsigned>(seed));
  static const char kAlphabet[] = "\x1b\x1b\x1b[[[OOO0123456789;;~~~ABCDHFPQRSaxl\r\x7f\x03\xc3\xa9\xe2\x96\x91\x80\xff";
  // The literal's own terminating NUL is part of the alphabet.
  const std::string alphabet(kAlphabet, sizeof kAlphabet);
  for (int round = 0; round < 300; ++round) {
    std::string stream;
    const int length = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) stream.push_back(alphabet[random() % alphabet.size()]);

    terminal::KeyDecoder whole;
    whole.Feed(stream, 1000);
    whole.Advance(1100);
    terminal::KeyDecoder split;
    std::uint64_t t = 1000;
    for (const char c : stream) {
      split.Feed(std::string(1, c), t);
      EXPECT_LE(split.PendingInput(), 32u);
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
      ++i;
    }
    EXPECT_EQ(whole.PendingInput(), 0u);
  }
}

TEST(KeyDecoder, TypedCharactersNeverAliasCommandKeys) {
  // Key codes of 128 and above are shared between extended keys and typed
  // characters of the upper half: the thirteen characters whose codes are
  // those of the command keys are dropped, every other one is typed.
  const std::vector<int> commandCodes = {166, 187, 196, 199, 200, 201, 203, 205, 207, 208, 209, 210, 211};
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    std::string typed;
    platform::AppendUtf8(typed, platform::Cp437ToUnicode(static_cast<std::uint8_t>(byte)));
    const bool command = std::find(commandCodes.begin(), commandCodes.end(), byte) != commandCodes.end();
    EXPECT_EQ(terminal::TypedByteAllowed(byte), !command) << byte;
    EXPECT_EQ(Decode(typed, 100, /*editField=*/true), command ? std::vector<int>{} : std::vector<int>{byte}) << byte;
  }
  // A bare 0 would make the next key look like a scan code.
  EXPECT_EQ(Decode(std::string("\0a", 2)), std::vector<int>{'a'});
}

// xterm's default Alt-L is l with the meta bit: ì (c3 ac in UTF-8, ec in
// Latin-1). Outside an edit field it is Alt-L, in one the typed ì (141);
// the other upper-half characters are typed wherever they come.
TEST(KeyDecoder, MetaFormOfAltLIsAltLUnlessAnEditFieldReads) {
  struct MetaCase {
    const char* name;
    std::string bytes;
    bool utf8;
    bool editField;
    std::vector<int> keys;
  };
  const MetaCase cases[] = {
      {"UTF-8, menu", "\xc3\xac", true, false, {0, 38}},
      {"UTF-8, edit field", "\xc3\xac", true, true, {141}},
      {"Latin-1, menu", "\xec", false, false, {0, 38}},
      {"Latin-1, edit field", "\xec", false, true, {141}},
      {"typed before and after", "a\xc3\xac" "b", true, false, {'a', 0, 38, 'b'}},
      {"other meta letter stays typed", "\xc3\xa1", true, false, {0xA0}},  // á (Alt-a)
      {"ESC form", "\x1bl", true, true, {0, 38}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.bytes, 100, c.editField, c.utf8), c.keys) << c.name;
  }
  // A pasted ì is text, never Alt-L.
  EXPECT_EQ(Decode("\x1b[200~\xc3\xac\x1b[201~", 100, /*editField=*/true), std::vector<int>{141});
  EXPECT_EQ(Decode("\x1b[200~\xc3\xac\x1b[201~", 100, /*editField=*/false), std::vector<int>{});
}

// Mouse reports come out of the decoder as reports, never as keys: SGR
// (ESC [ < b ; x ; y M, m for a release) and the older X10 form (ESC [ M and
// three bytes of value + 32). A broken report is dropped whole.
TEST(KeyDecoder, MouseReportsAreDecodedBesideTheKeys) {
  struct MouseCase {
    const char* name;
    std::string bytes;
    std::vector<MouseReport> reports;
    std::vector<int> keys;
  };
  const std::string x10 = std::string("\x1b[M") + char(32 + 0) + char(32 + 10) + char(32 + 5);
  const std::string x10Release = std::string("\x1b[M") + char(32 + 3) + char(32 + 10) + char(32 + 5);
  const MouseCase cases[] = {
      {"left press", "\x1b[<0;10;5M", {{0, 10, 5, true}}, {}},
      {"left release", "\x1b[<0;10;5m", {{0, 10, 5, false}}, {}},
      {"wheel up", "\x1b[<64;1;1M", {{64, 1, 1, true}}, {}},
      {"wheel down far out", "\x1b[<65;300;99M", {{65, 300, 99, true}}, {}},
      {"ctrl click", "\x1b[<16;2;3M", {{16, 2, 3, true}}, {}},
      {"keys around", "a\x1b[<0;1;1Mb", {{0, 1, 1, true}}, {'a', 'b'}},
      {"two numbers", "\x1b[<0;10Mx", {}, {'x'}},
      {"four numbers", "\x1b[<0;10;5;7Mx", {}, {'x'}},
      {"number too long", "\x1b[<123456;1;1Mx", {}, {'x'}},
      {"empty number", "\x1b[<0;;5Mx", {}, {'x'}},
      {"other private final", "\x1b[<0;1;1Hx", {}, {'x'}},
      {"X10 press", x10, {{0, 10, 5, true}}, {}},
      {"X10 release", x10Release, {{3, 10, 5, false}}, {}},
  };
  for (const auto& c : cases) {
    for (const bool split : {false, true}) {
      KeyDecoder decoder;
      if (split) {
        for (const char byte : c.bytes) decoder.Feed(std::string(1, byte), 1000);
      } else {
        decoder.Feed(c.bytes, 1000);
      }
      decoder.Advance(1100);
      std::vector<MouseReport> reports;
      for (MouseReport report; decoder.TakeMouse(&report);) reports.push_back(report);
      std::vector<int> keys;
      while (decoder.HasKeyByte()) keys.push_back(decoder.TakeKeyByte());
      EXPECT_EQ(reports, c.reports) << c.name << (split ? " split" : "");
      EXPECT_EQ(keys, c.keys) << c.name << (split ? " split" : "");
    }
  }
  // A flood keeps the newest reports only.
  KeyDecoder decoder;
  for (int i = 1; i <= 40; ++i) decoder.Feed("\x1b[<0;" + std::to_string(i) + ";1M", 1000);
  MouseReport first;
  ASSERT_TRUE(decoder.TakeMouse(&first));
  EXPECT_EQ(first.column, 40 - static_cast<int>(KeyDecoder::kMaxMouseReports) + 1);
  decoder.DropMouse();
  EXPECT_FALSE(decoder.MouseWaiting());
}

TEST(KeyDecoder, Latin1InputWhenTheLocaleIsNotUtf8) {
  const KeyDecodeStep step = DecodeKey("\xe9", false, false);  // é in Latin-1
  ASSERT_EQ(step.kind, KeyDecodeStep::Kind::kKey);
  EXPECT_EQ(step.bytes[0], 0x82);
}

TEST(KeyDecoder, StepKinds) {
  EXPECT_EQ(terminal::DecodeKey("\x1b", false).kind, KeyDecodeStep::Kind::kNeedMore);
  EXPECT_EQ(terminal::DecodeKey("\x1b[2", false).kind, KeyDecodeStep::Kind::kNeedMore);
  EXPECT_EQ(terminal::DecodeKey("\x1b", true).kind, KeyDecodeStep::Kind::kKey);
  const KeyDecodeStep unknown = DecodeKey("\x1b[9999~rest", false);
  EXPECT_EQ(unknown.kind, KeyDecodeStep::Kind::kNotAKey);
  EXPECT_EQ(unknown.consumed, 7u);
}

// Found by fuzzing: ESC O followed by digits grew without bound while the
// digits kept coming. Fed in pieces it must stay within one sequence and
// decode as it does at once.
TEST(KeyDecoder, Ss3DigitsAreBoundedLikeCsi) {
  const std::string stream = std::string("\x1bO") + std::string(40, '3');
  terminal::KeyDecoder whole;
  whole.Feed(stream, 1000);
  whole.Advance(2000);
  std::vector<int> expected;
  while (whole.HasKeyByte()) expected.push_back(whole.TakeKeyByte());
  EXPECT_EQ(whole.PendingInput(), 0u);
  terminal::KeyDecoder pieces;  // one byte at a time, 10 ms apart: the fuzz case 00 1B 4F 33...
  std::uint64_t t = 1000;
  for (const char c : stream) {
    pieces.Feed(std::string(1, c), t);
    EXPECT_LE(pieces.PendingInput(), terminal::kMaxSequence);
    t += 10;
    pieces.Advance(t);
  }
  pieces.Advance(t + 1000);
  std::vector<int> got;
  while (pieces.HasKeyByte()) got.push_back(pieces.TakeKeyByte());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(expected, std::vector<int>(40 - (terminal::kMaxSequence - 2), '3')) << "the digits past the bound are typed";
}

// The terminal's own key strings come first: vt100's F10 is ESC O x, which
// the built-in table reads as keypad 8; its F5 (ESC O t) is swallowed, not
// keypad 4. A prefix of one waits for the rest.
TEST(KeyDecoder, TerminalKeyStringsWin) {
  const std::vector<terminal::TerminalKey> vt100 = {{"\x1bOx", 196}, {"\x1bOt", 191}, {"\x1bOP", 187}, {"\x1bOM", 13}};
  const auto decode = [&](const std::string& bytes) {
    terminal::KeyDecoder decoder;
    decoder.SetTerminalKeys(vt100);
    decoder.Feed(bytes, 1000);
    decoder.Advance(1100);
    std::vector<int> out;
    while (decoder.HasKeyByte()) out.push_back(decoder.TakeKeyByte());
    return out;
  };
  EXPECT_EQ(decode("\x1bOx"), (std::vector<int>{0, 68}));
  EXPECT_EQ(decode("\x1bOtz"), (std::vector<int>{'z'}));
  EXPECT_EQ(decode("\x1bOP\x1bOM"), (std::vector<int>{0, 59, 13}));
  EXPECT_EQ(decode("\x1b[A"), (std::vector<int>{0, 72})) << "the built-in sequences still work";
  EXPECT_EQ(Decode("\x1bOx"), (std::vector<int>{'8'})) << "without the description: keypad 8";
  EXPECT_EQ(terminal::DecodeKey("\x1bO", false, true, vt100).kind, KeyDecodeStep::Kind::kNeedMore);
}

TEST(KeyDecoder, EscapeDelayComesFromEscdelay) {
  struct DelayCase {
    const char* value;
    unsigned delay;
  };
  for (const DelayCase c : {DelayCase{nullptr, 50}, DelayCase{"", 50}, DelayCase{"300", 300}, DelayCase{"0", 0},
                            DelayCase{"25ms", 50}, DelayCase{"-5", 50}, DelayCase{"99999999999", 10000}}) {
    EXPECT_EQ(terminal::EscapeDelayFromEnvironment(c.value), c.delay) << (c.value != nullptr ? c.value : "unset");
  }
  // An arrow split after 100 ms is an arrow with ESCDELAY=300, two keys with 50.
  for (const unsigned delay : {300u, 50u}) {
    terminal::KeyDecoder decoder(true, delay);
    decoder.Feed("\x1b", 1000);
    decoder.Advance(1100);
    decoder.Feed("[A", 1100);
    decoder.Advance(1500);
    std::vector<int> out;
    while (decoder.HasKeyByte()) out.push_back(decoder.TakeKeyByte());
    EXPECT_EQ(out, (delay == 300 ? std::vector<int>{0, 72} : std::vector<int>{27, '[', 'A'})) << delay;
  }
}

// Bracketed paste: characters marked with their paste, line ends as one
// blank between words, control bytes and Esc dropped, at most
// kMaxPasteKeys characters, and dropped whole unless accepted.
TEST(KeyDecoder, BracketedPasteIsMarkedText) {
  const auto paste = [](const std::string& bytes, bool accept, std::vector<std::uint32_t>* pastes = nullptr) {
    terminal::KeyDecoder decoder;
    decoder.SetAcceptPaste(accept);
    decoder.Feed(bytes, 1000);
    decoder.Advance(1100);
    std::string out;
    while (decoder.HasKeyByte()) {
      out.push_back(static_cast<char>(decoder.TakeKeyByte()));
      if (pastes != nullptr) pastes->push_back(decoder.LastKeyPaste());
    }
    return out;
  };
  std::vector<std::uint32_t> pastes;
  EXPECT_EQ(paste("a\x1b[200~\r\nONE\r\n\r\nTWO\tx\x03\x1b\x7f\xc3\xa9\n\x1b[201~b", true, &pastes),
            "aONE TWO x\x82" "b");
  EXPECT_EQ(pastes, (std::vector<std::uint32_t>{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(paste("\x1b[200~8\r+\x1b[201~\x1b[200~-\x1b[201~5", false), "5") << "no keys outside a field";
  pastes.clear();
  EXPECT_EQ(paste("\x1b[200~A\x1b[201~\x1b[200~B\x1b[201~", true, &pastes), "AB");
  EXPECT_EQ(pastes, (std::vector<std::uint32_t>{1, 2}));
  const std::string big = "\x1b[200~" + std::string(5000, 'x') + "\x1b[201~z";
  EXPECT_EQ(paste(big, true), std::string(terminal::KeyDecoder::kMaxPasteKeys, 'x') + "z");
  // Split anywhere, also inside the end marker, the same text.
  terminal::KeyDecoder split;
  split.SetAcceptPaste(true);
  const std::string stream = "\x1b[200~HI \xc3\xa9\x1b[201~q";
  std::uint64_t t = 1000;
  for (const char c : stream) {
    split.Feed(std::string(1, c), t);
    t += 10;
    split.Advance(t);
  }
  std::string out;
  while (split.HasKeyByte()) out.push_back(static_cast<char>(split.TakeKeyByte()));
  EXPECT_EQ(out, "HI \x82q");
}

TEST(KeyDecoder, APasteWithoutItsEndIsOverAfterASecondOfQuiet) {
  terminal::KeyDecoder decoder;
  decoder.Feed("\x1b[200~lost", 1000);
  decoder.Feed("x", 1000 + KeyDecoder::kPasteIdleEndMs);
  std::vector<int> out;
  while (decoder.HasKeyByte()) out.push_back(decoder.TakeKeyByte());
  EXPECT_EQ(out, std::vector<int>{'x'});
}

}  // namespace
}  // namespace terminal

#include "terminal/key_decoder.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"

namespace terminal {

namespace {

using Kind = KeyDecodeStep::Kind;

// What a recognised sequence yields: an extended key (0, scan) or a plain
// ASCII byte (keypad keys in application mode).
struct KeyBytes {
  std::uint8_t first;
  std::uint8_t second;
  std::size_t count;
};
constexpr KeyBytes Ext(std::uint8_t scan) { return {0, scan, 2}; }
constexpr KeyBytes Plain(char c) { return {static_cast<std::uint8_t>(c), 0, 1}; }

// PC scan codes of the extended keys.
constexpr std::uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65, kF8 = 66,
                       kF9 = 67, kF10 = 68, kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77,
                       kEnd = 79, kDown = 80, kPgDn = 81, kInsert = 82, kDelete = 83;
constexpr std::uint8_t kAltLScan = 38;
// 'l' with the meta bit: what xterm sends for Alt-L by default.
constexpr char32_t kMetaAltL = U'l' | 0x80;

// The key codes (128 + scan) of the extended keys the system acts on:
// Alt-L, F1, F10, Home, Up, PgUp, Left, Right, End, Down, PgDn, Insert,
// Delete. Only these are made; no typed character may become one of them.
constexpr std::array<int, 13> kCommandCodes = {166, 187, 196, 199, 200, 201, 203, 205, 207, 208, 209, 210, 211};
bool IsCommandCode(int code) {
  return std::find(kCommandCodes.begin(), kCommandCodes.end(), code) != kCommandCodes.end();
}

struct SequenceEntry {
  std::string_view sequence;  // after ESC, in normal form (see NormalForm)
  KeyBytes key;
};

// The sequences of xterm and its relatives (VT220, rxvt, the Linux console,
// screen/tmux), in normal form: CSI keys as "[" + final letter or
// "[" + number + "~", SS3 keys as "O" + letter, the Linux console's
// F1..F5 as "[[" + letter.
constexpr SequenceEntry kSequences[] = {
    {"[A", Ext(kUp)},      {"OA", Ext(kUp)},       {"[B", Ext(kDown)},      {"OB", Ext(kDown)},
    {"[C", Ext(kRight)},   {"OC", Ext(kRight)},    {"[D", Ext(kLeft)},      {"OD", Ext(kLeft)},
    {"[H", Ext(kHome)},    {"OH", Ext(kHome)},     {"[1~", Ext(kHome)},     {"[7~", Ext(kHome)},
    {"[F", Ext(kEnd)},     {"OF", Ext(kEnd)},      {"[4~", Ext(kEnd)},      {"[8~", Ext(kEnd)},
    {"[5~", Ext(kPgUp)},   {"[6~", Ext(kPgDn)},    {"[2~", Ext(kInsert)},   {"[3~", Ext(kDelete)},
    {"OP", Ext(kF1)},      {"OQ", Ext(kF2)},       {"OR", Ext(kF3)},        {"OS", Ext(kF4)},
    {"[P", Ext(kF1)},      {"[Q", Ext(kF2)},       {"[R", Ext(kF3)},        {"[S", Ext(kF4)},
    {"[11~", Ext(kF1)},    {"[12~", Ext(kF2)},     {"[13~", Ext(kF3)},      {"[14~", Ext(kF4)},
    {"[15~", Ext(kF5)},    {"[17~", Ext(kF6)},     {"[18~", Ext(kF7)},      {"[19~", Ext(kF8)},
    {"[20~", Ext(kF9)},    {"[21~", Ext(kF10)},
    {"[[A", Ext(kF1)},     {"[[B", Ext(kF2)},      {"[[C", Ext(kF3)},       {"[[D", Ext(kF4)},
    {"[[E", Ext(kF5)},
    // Keypad in application mode.
    {"OM", Plain('\r')},   {"Oj", Plain('*')},     {"Ok", Plain('+')},      {"Om", Plain('-')},
    {"On", Plain('.')},    {"Oo", Plain('/')},     {"OX", Plain('=')},      {"Op", Plain('0')},
    {"Oq", Plain('1')},    {"Or", Plain('2')},     {"Os", Plain('3')},      {"Ot", Plain('4')},
    {"Ou", Plain('5')},    {"Ov", Plain('6')},     {"Ow", Plain('7')},      {"Ox", Plain('8')},
    {"Oy", Plain('9')},
};

// Alt + letter (ESC then the letter): the PC scan code of the letter's
// position on a QWERTY keyboard.
constexpr std::array<std::uint8_t, 26> kLetterScan = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a..m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // n..z
};
int AltScan(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') return kLetterScan[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetterScan[c - 'A'];
  return -1;
}

KeyDecodeStep Key(std::size_t consumed, std::uint8_t byte) {
  KeyDecodeStep step;
  step.kind = Kind::kKey;
  step.consumed = consumed;
  step.bytes[0] = byte;
  step.count = 1;
  return step;
}
KeyDecodeStep Key(std::size_t consumed, const KeyBytes& key) {
  KeyDecodeStep step = Key(consumed, key.first);
  step.bytes[1] = key.second;
  step.count = key.count;
  return step;
}
KeyDecodeStep NotAKey(std::size_t consumed) {
  KeyDecodeStep step;
  step.kind = Kind::kNotAKey;
  step.consumed = consumed;
  return step;
}
KeyDecodeStep NeedMore() { return KeyDecodeStep{}; }

// An extended key that the system does not act on is swallowed: its code
// belongs to a typed character.
KeyDecodeStep KeyIfMade(std::size_t consumed, const KeyBytes& key) {
  if (key.count == 2 && !IsCommandCode(128 + key.second)) return NotAKey(consumed);
  return Key(consumed, key);
}
KeyBytes CodeBytes(std::uint8_t code) { return code < 128 ? Plain(static_cast<char>(code)) : Ext(static_cast<std::uint8_t>(code - 128)); }

// The sequence's entry, or NotAKey for the whole of it.
KeyDecodeStep Lookup(std::string_view normalForm, std::size_t consumed) {
  for (const auto& entry : kSequences) {
    if (entry.sequence == normalForm) return KeyIfMade(consumed, entry.key);
  }
  return NotAKey(consumed);
}

bool IsCsiParameter(std::uint8_t c) { return c >= 0x30 && c <= 0x3F; }
bool IsCsiIntermediate(std::uint8_t c) { return c >= 0x20 && c <= 0x2F; }
bool IsCsiFinal(std::uint8_t c) { return c >= 0x40 && c <= 0x7E; }

// One UTF-8 character (or a Latin-1 byte) as its code page 437 byte.
KeyDecodeStep DecodeHigh(std::string_view in, bool timedOut, bool utf8) {
  const auto lead = static_cast<std::uint8_t>(in[0]);
  char32_t character = lead;
  std::size_t length = 1;
  if (utf8) {
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      character = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      character = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      character = lead & 0x07;
    } else {
      return NotAKey(1);
    }
    for (std::size_t i = 1; i < length; ++i) {
      if (i >= in.size()) return timedOut ? NotAKey(in.size()) : NeedMore();
      const auto c = static_cast<std::uint8_t>(in[i]);
      if ((c & 0xC0) != 0x80) return NotAKey(i);
      character = (character << 6) | (c & 0x3F);
    }
  }
  const int byte = platform::Cp437FromUnicode(character);
  if (!TypedByteAllowed(byte)) return NotAKey(length);
  KeyDecodeStep step = Key(length, static_cast<std::uint8_t>(byte));
  step.metaL = character == kMetaAltL;
  return step;
}

KeyDecodeStep Mouse(std::size_t consumed, const MouseReport& report) {
  KeyDecodeStep step;
  step.kind = Kind::kMouse;
  step.consumed = consumed;
  step.mouse = report;
  return step;
}

// The numbers of an SGR mouse report's parameters after "<": exactly three
// decimal numbers of at most 5 digits.
bool ParseSgrMouse(std::string_view parameters, MouseReport* report) {
  int values[3] = {0, 0, 0};
  std::size_t field = 0;
  std::size_t digits = 0;
  for (const char c : parameters.substr(1)) {
    if (c == ';') {
      if (digits == 0 || ++field > 2) return false;
      digits = 0;
    } else if (c >= '0' && c <= '9' && digits < 5) {
      values[field] = values[field] * 10 + (c - '0');
      ++digits;
    } else {
      return false;
    }
  }
  if (field != 2 || digits == 0) return false;
  report->button = values[0];
  report->column = values[1];
  report->row = values[2];
  return true;
}

// X10 mouse report: ESC [ M and three bytes, each value + 32 (a terminal
// that knows no SGR reports).
KeyDecodeStep DecodeX10Mouse(std::string_view in, bool timedOut) {
  if (in.size() < 6) return timedOut ? NotAKey(in.size()) : NeedMore();
  MouseReport report;
  const int button = static_cast<std::uint8_t>(in[3]) - 32;
  report.column = static_cast<std::uint8_t>(in[4]) - 32;
  report.row = static_cast<std::uint8_t>(in[5]) - 32;
  if (button < 0 || report.column < 1 || report.row < 1) return NotAKey(6);
  // Release is button 3 in this form: which button is not told.
  report.press = (button & 3) != 3 || (button & 64) != 0;
  report.button = report.press ? button : 3;
  return Mouse(6, report);
}

// ESC [ ... : parameters, intermediates, one final byte. Modifier parameters
// (ESC [ 1 ; 5 A for Ctrl-Up) are dropped: the key is the unmodified one.
KeyDecodeStep DecodeCsi(std::string_view in, bool timedOut) {
  if (in.size() >= 3 && in[2] == '[') {  // Linux console F1..F5: ESC [ [ A..E
    if (in.size() < 4) return timedOut ? NotAKey(in.size()) : NeedMore();
    return Lookup(std::string("[[") + in[3], 4);
  }
  if (in.size() >= 3 && in[2] == 'M') return DecodeX10Mouse(in, timedOut);
  std::size_t i = 2;
  while (i < in.size() && IsCsiParameter(static_cast<std::uint8_t>(in[i]))) ++i;
  const std::size_t parametersEnd = i;
  while (i < in.size() && IsCsiIntermediate(static_cast<std::uint8_t>(in[i]))) ++i;
  // Decided at the same length however the bytes arrive, so that a split
  // read never decodes differently.
  if (i >= kMaxSequence) return NotAKey(kMaxSequence);
  if (i >= in.size()) return timedOut ? NotAKey(in.size()) : NeedMore();
  const auto final = static_cast<std::uint8_t>(in[i]);
  if (!IsCsiFinal(final)) return NotAKey(i);  // broken off: drop what came so far
  const std::size_t consumed = i + 1;
  const std::string_view parameters = in.substr(2, parametersEnd - 2);
  if (parametersEnd != i) return NotAKey(consumed);  // intermediates: no key of ours
  if (!parameters.empty() && parameters[0] == '<' && (final == 'M' || final == 'm')) {
    MouseReport report;
    if (!ParseSgrMouse(parameters, &report)) return NotAKey(consumed);
    report.press = final == 'M';
    return Mouse(consumed, report);
  }
  if (!parameters.empty() && parameters[0] >= 0x3C) return NotAKey(consumed);  // private (<, =, >, ?)
  const std::string_view first = parameters.substr(0, parameters.find(';'));
  // rxvt ends modified forms of the ~ keys with ^ (Ctrl), $ (Shift) or @.
  if (final == '~' && parameters == "200") {
    KeyDecodeStep step = NotAKey(consumed);
    step.kind = Kind::kPasteStart;
    return step;
  }
  if (final == '~' || final == '^' || final == '$' || final == '@') {
    return Lookup("[" + std::string(first) + "~", consumed);
  }
  // Letter keys carry no number, or 1 followed by a modifier.
  if (!first.empty() && first != "1") return NotAKey(consumed);
  return Lookup(std::string("[") + static_cast<char>(final), consumed);
}

// ESC O x, with an optional modifier (ESC O 2 P for Shift-F1 on some
// terminals). ESC O alone is Alt-O once the timeout has passed.
KeyDecodeStep DecodeSs3(std::string_view in, bool timedOut) {
  std::size_t i = 2;
  while (i < in.size() && in[i] >= '0' && in[i] <= '9') ++i;
  // Bounded like CSI, at the same length however the bytes arrive.
  if (i >= kMaxSequence) return NotAKey(kMaxSequence);
  if (i >= in.size()) {
    if (!timedOut) return NeedMore();
    // ESC O alone: Alt-O, which is not made.
    return NotAKey(in.size());
  }
  const auto final = static_cast<std::uint8_t>(in[i]);
  if (final < 0x40 || final > 0x7E) return NotAKey(i);
  return Lookup(std::string("O") + static_cast<char>(final), i + 1);
}

// The longest of the terminal's key strings that the input starts with;
// kNeedMore while the input is still the start of one of them; kNotAKey with
// consumed 0 when none fits.
KeyDecodeStep MatchTerminalKey(std::string_view in, bool timedOut, std::span<const TerminalKey> keys) {
  const TerminalKey* best = nullptr;
  for (const auto& key : keys) {
    const std::string_view sequence = key.sequence;
    if (sequence.empty()) continue;
    if (in.size() >= sequence.size()) {
      if (in.substr(0, sequence.size()) == sequence && (best == nullptr || sequence.size() > best->sequence.size())) {
        best = &key;
      }
    } else if (!timedOut && sequence.substr(0, in.size()) == in) {
      return NeedMore();
    }
  }
  if (best == nullptr) return NotAKey(0);
  return KeyIfMade(best->sequence.size(), CodeBytes(best->code));
}

KeyDecodeStep DecodeEscape(std::string_view in, bool timedOut, bool utf8, std::span<const TerminalKey> terminalKeys) {
  if (!terminalKeys.empty()) {
    const KeyDecodeStep own = MatchTerminalKey(in, timedOut, terminalKeys);
    if (own.kind != Kind::kNotAKey || own.consumed != 0) return own;
  }
  if (in.size() == 1) return timedOut ? Key(1, 27) : NeedMore();
  const auto next = static_cast<std::uint8_t>(in[1]);
  if (next == '[') return DecodeCsi(in, timedOut);
  if (next == 'O') return DecodeSs3(in, timedOut);
  const int scan = AltScan(next);
  if (scan >= 0) return scan == kAltLScan ? Key(2, Ext(kAltLScan)) : NotAKey(2);
  // ESC then a control byte (a second Esc, say): the Esc key, and the next
  // byte is a key of its own. ESC then other bytes: an Alt combination
  // without a use here (Alt-digit, Alt-Backspace ...).
  if (next < 0x20) return Key(1, 27);
  if (next < 0x80) return NotAKey(2);
  // Alt with a character of the upper half: the whole character goes.
  const KeyDecodeStep character = DecodeHigh(in.substr(1), timedOut, utf8);
  if (character.kind == Kind::kNeedMore) return character;
  return NotAKey(1 + character.consumed);
}

}  // namespace

bool TypedByteAllowed(int byte) { return byte >= 0x80 && byte <= 0xFF && !IsCommandCode(byte); }

unsigned EscapeDelayFromEnvironment(const char* value) {
  if (value == nullptr || *value == '\0') return KeyDecoder::kDefaultEscapeDelayMs;
  unsigned long delay = 0;
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return KeyDecoder::kDefaultEscapeDelayMs;
    delay = std::min<unsigned long>(delay * 10 + static_cast<unsigned long>(*c - '0'), KeyDecoder::kMaxEscapeDelayMs);
  }
  return static_cast<unsigned>(delay);
}

KeyDecodeStep DecodeKey(std::string_view input, bool timedOut, bool utf8, std::span<const TerminalKey> terminalKeys) {
  if (input.empty()) return NeedMore();
  const auto b = static_cast<std::uint8_t>(input[0]);
  if (b == 0x1B) return DecodeEscape(input, timedOut, utf8, terminalKeys);
  if (b == 0x7F || b == 0x08) return Key(1, 8);   // Backspace
  if (b == '\r' || b == '\n') return Key(1, 13);  // Enter
  // Ctrl-@ / Ctrl-Space: the PC gives 0, 3, whose code 131 is that of the
  // typed character â; no key of the system, so it is dropped.
  if (b == 0x00) return NotAKey(1);
  if (b < 0x80) return Key(1, b);
  return DecodeHigh(input, timedOut, utf8);
}

void KeyDecoder::Feed(std::string_view bytes, std::uint64_t nowMs) {
  if (bytes.empty()) return;
  // A paste whose end was lost must not swallow the keyboard.
  if (inPaste_ && nowMs - lastByteMs_ >= kPasteIdleEndMs) inPaste_ = false;
  pending_.append(bytes);
  lastByteMs_ = nowMs;
  Decode(false);
}

void KeyDecoder::Advance(std::uint64_t nowMs) {
  if (!pending_.empty() && nowMs - lastByteMs_ >= escapeDelayMs_) Decode(true);
}

int KeyDecoder::MsUntilDecision(std::uint64_t nowMs) const {
  if (pending_.empty()) return -1;
  const std::uint64_t elapsed = nowMs - lastByteMs_;
  return elapsed >= escapeDelayMs_ ? 0 : static_cast<int>(escapeDelayMs_ - elapsed);
}

void KeyDecoder::DropRefusedPaste() {
  if (acceptPaste_) return;
  while (!keys_.empty() && keys_.front().second != 0 && keys_.front().second != kMetaLMark) keys_.pop_front();
}

bool KeyDecoder::HasKeyByte() {
  DropRefusedPaste();
  return !keys_.empty();
}

void KeyDecoder::DropQueuedKeysButInterrupt(bool keepEsc) {
  std::deque<std::pair<std::uint8_t, std::uint32_t>> kept;
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const auto& [byte, paste] = keys_[i];
    if (paste == 0 && byte == 0) {
      ++i;  // an extended key: 0 and its scan code
      continue;
    }
    if (paste == 0 && (byte == 3 || (keepEsc && byte == 27))) kept.push_back(keys_[i]);
  }
  keys_ = std::move(kept);
}

bool KeyDecoder::TakeMouse(MouseReport* report) {
  if (mice_.empty()) return false;
  *report = mice_.front();
  mice_.pop_front();
  return true;
}

std::uint8_t KeyDecoder::TakeKeyByte() {
  DropRefusedPaste();
  if (keys_.empty()) return 0;
  const auto [byte, paste] = keys_.front();
  keys_.pop_front();
  if (paste == kMetaLMark) {
    lastPaste_ = 0;
    if (acceptPaste_) return byte;
    keys_.emplace_front(kAltLScan, 0);
    return 0;
  }
  lastPaste_ = paste;
  return byte;
}

void KeyDecoder::PushPasted(std::uint8_t byte) {
  if (pasteBlankDue_) {
    pasteBlankDue_ = false;
    if (pasteKeys_ < kMaxPasteKeys) {
      keys_.emplace_back(' ', pasteCount_);
      ++pasteKeys_;
    }
  }
  if (pasteKeys_ < kMaxPasteKeys) {
    keys_.emplace_back(byte, pasteCount_);
    ++pasteKeys_;
  }
}

bool KeyDecoder::DecodePasted(std::size_t& used, bool timedOut) {
  static constexpr std::string_view kPasteEnd = "\x1b[201~";
  const std::string_view in = std::string_view(pending_).substr(used);
  const auto b = static_cast<std::uint8_t>(in[0]);
  if (b == 0x1B) {
    if (in.size() >= kPasteEnd.size()) {
      if (in.substr(0, kPasteEnd.size()) == kPasteEnd) {
        inPaste_ = false;
        used += kPasteEnd.size();
      } else {
        used += 1;  // a stray Esc inside the text
      }
      return true;
    }
    if (kPasteEnd.substr(0, in.size()) == in) {
      if (!timedOut) return false;
      used += in.size();
      return true;
    }
    used += 1;
    return true;
  }
  if (b == '\r' || b == '\n' || b == '\t') {
    if (pasteKeys_ > 0) pasteBlankDue_ = true;
    used += 1;
    return true;
  }
  if (b < 0x20 || b == 0x7F) {
    used += 1;
    return true;
  }
  if (b < 0x80) {
    PushPasted(b);
    used += 1;
    return true;
  }
  const KeyDecodeStep step = DecodeHigh(in, timedOut, utf8_);
  if (step.kind == Kind::kNeedMore) return false;
  if (step.kind == Kind::kKey) PushPasted(step.bytes[0]);
  used += std::max<std::size_t>(step.consumed, 1);
  return true;
}

void KeyDecoder::Decode(bool timedOut) {
  std::size_t used = 0;
  while (used < pending_.size()) {
    if (inPaste_) {
      if (!DecodePasted(used, timedOut)) break;
      continue;
    }
    const KeyDecodeStep step = DecodeKey(std::string_view(pending_).substr(used), timedOut, utf8_, terminalKeys_);
    if (step.kind == Kind::kNeedMore) break;
    if (step.kind == Kind::kMouse) {
      if (mice_.size() >= kMaxMouseReports) mice_.pop_front();
      mice_.push_back(step.mouse);
    }
    if (step.kind == Kind::kPasteStart) {
      inPaste_ = true;
      ++pasteCount_;
      pasteKeys_ = 0;
      pasteBlankDue_ = false;
    }
    for (std::size_t i = 0; i < step.count; ++i) keys_.emplace_back(step.bytes[i], step.metaL ? kMetaLMark : 0);
    used += std::max<std::size_t>(step.consumed, 1);
  }
  pending_.erase(0, used);
}

}  // namespace terminal

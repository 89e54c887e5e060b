// Turns the bytes a terminal sends for key presses into the key bytes of the
// PC keyboard: one ASCII byte, or 0 followed by the scan code of an extended
// key (F1 = 0, 59; Up = 0, 72; Alt-L = 0, 38 ...).
//
// A pure parser: bytes go in together with the time they arrived, nothing
// here reads the terminal or the clock. A lone Esc cannot be told from the
// start of a sequence until no further byte has come for the escape delay
// (50 ms unless the terminal's user set ESCDELAY); only then is it the Esc
// key. Every sequence is bounded: input that would grow past kMaxSequence
// bytes without becoming a key is dropped at the same length however it
// arrives.
//
// Key codes of 128 and above are shared between extended keys and typed
// characters of the upper half of code page 437 (Alt-L is 166, ª too). So
// only the extended keys that the system acts on are made (F1, F10, Alt-L
// and the cursor block); the others (F2..F9, F11, F12, other Alt
// combinations) are swallowed, and a typed character is made unless its
// byte equals one of those thirteen codes.
//
// xterm's 8-bit meta form of Alt-L (byte ec, or c3 ac in UTF-8: ì) is
// Alt-L where no edit field reads, and the typed ì where one does.
//
// Bracketed paste: text between ESC [ 200 ~ and ESC [ 201 ~ comes out as
// typed characters marked with the number of their paste. Line ends and
// tabs become one blank between words (none at the ends), other control
// bytes are dropped, and a paste gives at most kMaxPasteKeys characters.
// Pasted characters are for edit fields only: unless SetAcceptPaste(true),
// they are dropped when they reach the front of the queue, so a paste never
// acts as keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace terminal {

// A mouse report as the terminal sends it: the button code of the xterm
// protocol (0 left, 1 middle, 2 right, 64 / 65 the wheel up / down, plus 4
// Shift, 8 Meta, 16 Ctrl, 32 motion) and the terminal cell, 1-based.
struct MouseReport {
  int button = 0;
  int column = 0;
  int row = 0;
  bool press = true;  // false: the button was released
  bool operator==(const MouseReport&) const = default;
};

struct KeyDecodeStep {
  enum class Kind {
    kKey,         // `count` DOS bytes in `bytes`, `consumed` input bytes used
    kNotAKey,     // `consumed` input bytes make no key (unknown sequence): drop them
    kNeedMore,    // the input is the start of a sequence: wait for more bytes
    kPasteStart,  // ESC [ 200 ~: the bytes that follow are pasted text
    kMouse,       // a mouse report in `mouse` (SGR: ESC [ < b ; x ; y M or m; X10: ESC [ M b x y)
  };
  Kind kind = Kind::kNeedMore;
  std::size_t consumed = 0;
  std::uint8_t bytes[2] = {0, 0};
  std::size_t count = 0;
  // The key is ì, which is also what xterm's 8-bit meta form of Alt-L
  // (l + 0x80) becomes: Alt-L unless an edit field reads it.
  bool metaL = false;
  MouseReport mouse;
};

// A key string from the terminal's description (terminfo) and the key code
// it stands for: below 128 one ASCII byte, else 0 and code - 128.
struct TerminalKey {
  std::string sequence;  // starts with ESC, at most kMaxSequence bytes
  std::uint8_t code = 0;
};

// A sequence may not grow past this; longer input is garbage.
inline constexpr std::size_t kMaxSequence = 32;

// Decodes the key at the front of `input` (not empty). `timedOut`: nothing has
// followed the input for the escape delay, so an incomplete sequence is
// decided now (kNeedMore is never returned then). `utf8`: bytes of 0x80 and
// above are UTF-8 (else Latin-1); characters code page 437 has become their
// byte, others are dropped. `terminalKeys` are matched before the sequences
// built in, so that the terminal's own description wins (vt100's F10 is
// ESC O x, which is keypad 8 elsewhere).
KeyDecodeStep DecodeKey(std::string_view input, bool timedOut, bool utf8 = true,
                        std::span<const TerminalKey> terminalKeys = {});

// True for a byte of the upper half that a typed or pasted character may
// become: not one of the codes of the extended keys the system acts on.
bool TypedByteAllowed(int byte);

// The escape delay ESCDELAY asks for (milliseconds, digits only, at most
// kMaxEscapeDelayMs), or kDefaultEscapeDelayMs when it is unset or not a
// number.
unsigned EscapeDelayFromEnvironment(const char* value);

class KeyDecoder {
 public:
  static constexpr unsigned kDefaultEscapeDelayMs = 50;
  static constexpr unsigned kMaxEscapeDelayMs = 10000;
  static constexpr std::size_t kMaxPasteKeys = 1024;
  // A paste whose end never came is over after this long without a byte.
  static constexpr unsigned kPasteIdleEndMs = 1000;

  explicit KeyDecoder(bool utf8 = true, unsigned escapeDelayMs = kDefaultEscapeDelayMs)
      : utf8_(utf8), escapeDelayMs_(escapeDelayMs) {}

  void SetTerminalKeys(std::vector<TerminalKey> keys) { terminalKeys_ = std::move(keys); }
  unsigned EscapeDelayMs() const { return escapeDelayMs_; }

  // Bytes read from the terminal at time nowMs (any monotonic milliseconds).
  void Feed(std::string_view bytes, std::uint64_t nowMs);
  // Decides an incomplete sequence once the escape delay has passed since
  // its last byte.
  void Advance(std::uint64_t nowMs);
  // Milliseconds until Advance would decide the pending bytes; -1 if none.
  int MsUntilDecision(std::uint64_t nowMs) const;

  // Whether an edit field reads now: pasted characters are keys then (else
  // dropped), and the meta form of Alt-L is the typed ì.
  void SetAcceptPaste(bool accept) { acceptPaste_ = accept; }
  bool HasKeyByte();
  std::uint8_t TakeKeyByte();
  // Drops every key queued so far (typed and pasted) but Ctrl-C (byte 3),
  // and the Esc key too when `keepEsc`: for the time the screen cannot be
  // shown, when a key would act blind.
  void DropQueuedKeysButInterrupt(bool keepEsc = false);
  // 0 when the last byte taken was typed, else the number of its paste
  // (1, 2, ... in the order the pastes came).
  std::uint32_t LastKeyPaste() const { return lastPaste_; }
  std::size_t PendingInput() const { return pending_.size(); }

  // Mouse reports, in the order they came (at most kMaxMouseReports are
  // kept, the oldest go first). They do not wait behind the keys nor keys
  // behind them: the program takes them where it listens to the mouse.
  static constexpr std::size_t kMaxMouseReports = 16;
  bool TakeMouse(MouseReport* report);
  bool MouseWaiting() const { return !mice_.empty(); }
  void DropMouse() { mice_.clear(); }

 private:
  void Decode(bool timedOut);
  // One step inside a paste; false when the bytes left must wait.
  bool DecodePasted(std::size_t& used, bool timedOut);
  void PushPasted(std::uint8_t byte);
  void DropRefusedPaste();

  bool utf8_;
  unsigned escapeDelayMs_;
  std::vector<TerminalKey> terminalKeys_;
  std::string pending_;
  std::uint64_t lastByteMs_ = 0;
  // Key bytes and the paste each came from (0: typed).
  std::deque<std::pair<std::uint8_t, std::uint32_t>> keys_;
  // The mark of a queued ì that is Alt-L unless an edit field reads it.
  static constexpr std::uint32_t kMetaLMark = 0xFFFFFFFF;
  std::deque<MouseReport> mice_;
  bool acceptPaste_ = false;
  std::uint32_t lastPaste_ = 0;
  bool inPaste_ = false;
  std::uint32_t pasteCount_ = 0;
  std::size_t pasteKeys_ = 0;
  bool pasteBlankDue_ = false;  // a line end or tab came after pasted text
};

}  // namespace terminal

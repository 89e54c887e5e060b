// Turns the bytes a terminal sends for key presses into the key bytes of the
// PC keyboard: one ASCII byte, or 0 followed by the scan code of an extended
// key (F1 = 0, 59; Up = 0, 72; Alt-L = 0, 38 ...).
//
// A pure parser: bytes go in together with the time they arrived, nothing
// here reads the terminal or the clock. A lone Esc cannot be told from the
// start of a sequence until no further byte has come for kEscapeTimeoutMs;
// only then is it the Esc key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace platform {

struct KeyDecodeStep {
  enum class Kind {
    kKey,       // `count` DOS bytes in `bytes`, `consumed` input bytes used
    kNotAKey,   // `consumed` input bytes make no key (unknown sequence): drop them
    kNeedMore,  // the input is the start of a sequence: wait for more bytes
  };
  Kind kind = Kind::kNeedMore;
  std::size_t consumed = 0;
  std::uint8_t bytes[2] = {0, 0};
  std::size_t count = 0;
};

// Decodes the key at the front of `input` (not empty). `timedOut`: nothing has
// followed the input for the escape timeout, so an incomplete sequence is
// decided now (kNeedMore is never returned then). `utf8`: bytes of 0x80 and
// above are UTF-8 (else Latin-1); characters code page 437 has become their
// byte, others are dropped.
KeyDecodeStep DecodeKey(std::string_view input, bool timedOut, bool utf8 = true);

class KeyDecoder {
 public:
  static constexpr unsigned kEscapeTimeoutMs = 50;

  explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

  // Bytes read from the terminal at time nowMs (any monotonic milliseconds).
  void Feed(std::string_view bytes, std::uint64_t nowMs);
  // Decides an incomplete sequence once kEscapeTimeoutMs have passed since
  // its last byte.
  void Advance(std::uint64_t nowMs);
  // Milliseconds until Advance would decide the pending bytes; -1 if none.
  int MsUntilDecision(std::uint64_t nowMs) const;

  bool HasKeyByte() const { return !keys_.empty(); }
  std::uint8_t TakeKeyByte();
  std::size_t PendingInput() const { return pending_.size(); }

 private:
  void Decode(bool timedOut);

  bool utf8_;
  std::string pending_;
  std::uint64_t lastByteMs_ = 0;
  std::deque<std::uint8_t> keys_;
};

}  // namespace platform

// Fuzzes the key decoder with arbitrary terminal bytes, fed in chunks at
// times the input chooses. It must never crash, never hold more than one
// sequence, always follow a 0 with its scan code, and decode a stream the
// same whether it comes at once or in pieces (when no piece waits past the
// escape timeout).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/key_decoder.h"

namespace {

std::vector<std::uint8_t> Drain(terminal::KeyDecoder& decoder) {
  std::vector<std::uint8_t> out;
  while (decoder.HasKeyByte()) out.push_back(decoder.TakeKeyByte());
  return out;
}

void CheckPairs(const std::vector<std::uint8_t>& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != 0) continue;
    if (i + 1 >= keys.size() || keys[i + 1] == 0) __builtin_trap();
    ++i;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t chunking = data[0];
  const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);

  terminal::KeyDecoder whole;
  whole.Feed(stream, 1000);
  whole.Advance(2000);
  const std::vector<std::uint8_t> expected = Drain(whole);
  CheckPairs(expected);
  if (whole.PendingInput() != 0) __builtin_trap();

  // Pieces of 1..8 bytes, 10 ms apart: below the timeout, so the same keys.
  terminal::KeyDecoder pieces;
  std::uint64_t t = 1000;
  const std::size_t step = 1 + chunking % 8;
  for (std::size_t at = 0; at < stream.size(); at += step) {
    pieces.Feed(std::string_view(stream).substr(at, step), t);
    if (pieces.PendingInput() > 40) __builtin_trap();
    t += 10;
    pieces.Advance(t);
  }
  pieces.Advance(t + 1000);
  if (Drain(pieces) != expected) __builtin_trap();

  // Pieces with long gaps: other keys, but the same rules.
  terminal::KeyDecoder slow;
  t = 1000;
  for (std::size_t at = 0; at < stream.size(); at += step) {
    slow.Feed(std::string_view(stream).substr(at, step), t);
    t += 60;
    slow.Advance(t);
  }
  slow.Advance(t + 1000);
  CheckPairs(Drain(slow));
  return 0;
}

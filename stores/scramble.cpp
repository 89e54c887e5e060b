#include "stores/scramble.h"

#include <array>

#include "platform/text.h"

namespace stores {

namespace {

// The shift of position k (0..39) within a line; 37 is odd, so the 40
// amounts are distinct, and none of them is 0.
constexpr std::uint8_t AmountWithinLine(std::size_t k) { return static_cast<std::uint8_t>(k * 37 + 101); }

// The amounts of the 160 positions of a joined text (four times the 40 of
// a line), so that unscrambling subtracts a table entry from each byte: no
// division and no branch per character, and a whole text in one pass the
// compiler makes wide.
constexpr std::array<std::uint8_t, kTextLength> kTextAmounts = [] {
  std::array<std::uint8_t, kTextLength> amounts{};
  for (std::size_t p = 0; p < kTextLength; ++p) amounts[p] = AmountWithinLine(p % kLineLength);
  return amounts;
}();
static_assert(kTextLength % kLineLength == 0);

void Subtract(char* text, std::size_t n) {
  for (std::size_t p = 0; p < n; ++p) {
    text[p] = static_cast<char>(static_cast<std::uint8_t>(text[p]) - kTextAmounts[p]);
  }
}

}  // namespace

std::uint8_t ScrambleAmount(std::size_t position) { return AmountWithinLine((position - 1) % kLineLength); }

std::string ScrambleLine(const std::string& line) {
  std::string out = line;
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char>(static_cast<std::uint8_t>(out[i]) + ScrambleAmount(i + 1));
  }
  return out;
}

void UnscrambleInPlace(char* text, std::size_t size) {
  // 160 characters at a time (longer texts repeat the amounts as well).
  std::size_t start = 0;
  for (; size - start >= kTextLength; start += kTextLength) Subtract(text + start, kTextLength);
  Subtract(text + start, size - start);
}

std::string UnscrambleText(const std::string& text) {
  std::string out = text;
  UnscrambleInPlace(out.data(), out.size());
  return out;
}

std::string PrepareLine(const std::string& typed) {
  return ScrambleLine(platform::PadRight(platform::UpperCase(typed), kLineLength));
}

}  // namespace stores

#include "stores/scramble.h"

#include "platform/text.h"

namespace messaging {

std::uint8_t ScrambleAmount(std::size_t position) {
  // Position within the line, 0..39; 37 is odd, so the 40 amounts are
  // distinct, and none of them is 0.
  const std::size_t k = (position - 1) % kLineLength;
  return static_cast<std::uint8_t>(k * 37 + 101);
}

std::string ScrambleLine(const std::string& line) {
  std::string out = line;
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char>(static_cast<std::uint8_t>(out[i]) + ScrambleAmount(i + 1));
  }
  return out;
}

std::string UnscrambleText(const std::string& text) {
  std::string out = text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char>(static_cast<std::uint8_t>(out[i]) - ScrambleAmount(i + 1));
  }
  return out;
}

std::string PrepareLine(const std::string& typed) {
  return ScrambleLine(platform::PadRight(platform::UpperCase(typed), kLineLength));
}

}  // namespace messaging

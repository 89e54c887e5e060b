#include "shell/arguments.h"

namespace shell {

namespace {

// -1 marks a character outside the chosen base; ReadNumber then gives up the whole text, so "12x"
// is 0, not 12.
int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::uint16_t ReadNumber(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  }
  if (i == text.size()) return 0;  // no digits at all
  // Unsigned 16-bit arithmetic wraps, which keeps exactly the low 16 bits
  // of the value however long the digit string is.
  const unsigned base = hex ? 16 : 10;
  std::uint16_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], hex);
    if (digit < 0) return 0;
    // "$1F" goes 1, then 1 * 16 + 15 = 31; "65537" reaches 6553, then 65537, which wraps to 1.
    value = static_cast<std::uint16_t>(value * base + static_cast<unsigned>(digit));
  }
  return negative ? static_cast<std::uint16_t>(0u - value) : value;
}

Arguments ReadArguments(const std::vector<std::string>& args) {
  const auto arg = [&args](std::size_t n) -> std::string { return n <= args.size() ? args[n - 1] : std::string(); };
  Arguments result;
  // Paths are used whole: a cut one would name another directory.
  result.UserDir = arg(1);
  result.MenuDir = arg(2);
  result.BufferSegment = ReadNumber(arg(3));
  result.BufferOffset = ReadNumber(arg(4));
  result.StartChoice = ReadNumber(arg(5));
  result.StartStation = ReadNumber(arg(6));
  return result;
}

char UserLetterOf(const std::string& menuDir) { return menuDir.empty() ? '\0' : menuDir.back(); }

std::string JoinPath(const std::string& dir, const std::string& name) { return dir + "/" + name; }

DisplayOptions TakeDisplayOptions(std::vector<std::string>* args) {
  DisplayOptions options;
  std::size_t taken = 0;
  for (; taken < args->size(); ++taken) {
    const std::string& arg = (*args)[taken];
    if (arg == kTopLeftOption) {
      options.topLeft = true;
    } else if (arg == kNoMouseOption) {
      options.noMouse = true;
    } else {
      break;
    }
  }
  args->erase(args->begin(), args->begin() + static_cast<std::ptrdiff_t>(taken));
  return options;
}

}  // namespace shell

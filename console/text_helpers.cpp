// Small text helpers over CP437 byte strings.
#include <algorithm>

#include "console/console.h"

namespace console {

std::string TrimRight(const std::string& text) {
  std::size_t length = text.size();
  while (length > 0 && text[length - 1] == ' ') --length;
  return text.substr(0, length);
}

// Only a..z change; digits, punctuation and the bytes above 127 stay.
std::string UpperCase(const std::string& text) {
  std::string result = text;
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string FillText(char c, int count) {
  return std::string(static_cast<std::size_t>(std::clamp(count, 0, 255)), c);
}

std::string PadRight(const std::string& text, std::size_t width) {
  std::string result = text.substr(0, std::min(text.size(), width));
  result.resize(width, ' ');
  return result;
}

}  // namespace console

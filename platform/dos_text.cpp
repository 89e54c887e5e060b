#include "platform/dos_text.h"

#include <string_view>

namespace platform {

namespace {

struct CodeText {
  int code;
  std::string_view text;
};

constexpr CodeText kTexts[] = {
    {1, "Invalid DOS function code"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Not enough memory"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {33, "Lock lost, change stopped"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
};

}  // namespace

std::string DosCodeText(DosCode code) {
  for (const auto& e : kTexts)
    if (e.code == code) return std::string(e.text);
  return "";
}

std::string UnknownCodeText(int code) { return "error " + std::to_string(code); }

std::string CauseText(DosCode code) {
  std::string text = ErrnoTextOf(code);
  if (text.empty()) text = DosCodeText(code);
  if (text.empty()) text = UnknownCodeText(code);
  return text;
}

}  // namespace platform

// Console: construction, the keyboard and ending the program.
#include "console/console.h"

#include "platform/program_end.h"

namespace console {

Console::Console(terminal::Platform& platform) : platform_(platform) {
  screenStack_.reserve(kScreenStackCapacity);
  cursorShape_ = platform_.Page().cursorShape;
}

KeyCode Console::ReadKeyRaw() {
  // A 0 byte announces an extended key whose scan code follows at once; a 0
  // with nothing behind it stays 0, and a second byte of 128 or more is
  // taken as it is.
  KeyCode code = platform_.ReadKeyByte();
  if (code == 0 && platform_.KeyWaiting()) {
    code = platform_.ReadKeyByte();
    if (code < 128) code = static_cast<KeyCode>(code + 128);
  }
  return code;
}

KeyCode Console::ReadKeyCode() {
  const KeyCode code = ReadKeyRaw();
  if (code == key::kCtrlC && !keyboardLocked_) Terminate("Program terminated by user!");
  return code;
}

std::optional<KeyCode> Console::ReadKeyOrMouse(terminal::MouseEvent* mouse) {
  // The waits of the platform keep the mouse; a blocking key read would
  // drop it. Each wait is short, so the loop also ends once the terminal
  // reports no mouse any more.
  constexpr unsigned kWaitMs = 250;
  for (;;) {
    if (platform_.TakeMouse(mouse)) return std::nullopt;
    if (platform_.KeyWaiting() || !platform_.MouseReported()) return ReadKeyCode();
    platform_.WaitForKeyMs(kWaitMs);
  }
}

void Console::Terminate(const std::string& message) {
  const std::string shown = message.substr(0, 80);
  // A message that ends on the last cell of the page leaves no rest of a
  // line to clear (the cursor cannot move past that cell).
  const int startCell = (WhereY() - 1) * terminal::VideoPage::kColumns + (WhereX() - 1);
  const bool reachesPageEnd =
      startCell + static_cast<int>(shown.size()) >= terminal::VideoPage::kColumns * terminal::VideoPage::kRows;
  Write(shown);
  if (!reachesPageEnd) ClrEol();
  platform_.KeepAfterExit(shown);
  platform::EndProgram(0);
}

}  // namespace console

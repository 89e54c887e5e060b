// The screen and keyboard primitives of the shell and the tools: key codes,
// text output at a position in the current colours, single-line boxes, the
// saved-screen stack, the cursor shape, the bell, and the clock and date
// texts. Everything draws into the platform's VideoPage.
//
// Screen positions are column 1..80 and row 1..25; texts are CP437 bytes in
// std::string.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/key_codes.h"
#include "terminal/platform.h"
#include "platform/text.h"

namespace console {

class Console {
 public:
  explicit Console(terminal::Platform& platform);

  terminal::Platform& Platform() { return platform_; }
  terminal::VideoPage& Page() { return platform_.Page(); }

  // --- keyboard ---
  // Waits for a key and returns its KeyCode (128 + scan code for extended
  // keys). Ctrl-C ends the program with "Program terminated by user!"
  // unless the keyboard lock is on.
  KeyCode ReadKeyCode();
  // The platform's own key read of one whole key, without the Ctrl-C check.
  KeyCode ReadKeyRaw();
  bool KeyWaiting() { return platform_.KeyWaiting(); }
  // For a list that also takes the mouse: waits for a key (as ReadKeyCode)
  // or a use of the mouse; nullopt and *mouse set for the mouse.
  std::optional<KeyCode> ReadKeyOrMouse(terminal::MouseEvent* mouse);
  void SetKeyboardLocked(bool locked) { keyboardLocked_ = locked; }
  bool KeyboardLocked() const { return keyboardLocked_; }

  // Writes the message at the cursor, clears the rest of the line, keeps
  // it readable after the end and ends the program with exit code 0.
  [[noreturn]] void Terminate(const std::string& message);

  // --- text output (current colours) ---
  // Writes the text (cut to 80 characters) from (column, row); the cursor
  // is left after the text.
  void WriteAt(int column, int row, const std::string& text);
  // Writes at the cursor and moves it. Every byte is a glyph (no control
  // characters); past column 80 the text goes on at column 1 of the next
  // row; the page never scrolls: what would run past its last cell is
  // dropped and the cursor rests on that cell.
  void Write(const std::string& text);
  // Positions off the page are brought to its nearest edge.
  void GotoXY(int column, int row);
  int WhereX() const;
  int WhereY() const;
  void ClrScr();
  void ClrEol();
  void TextColor(int colour);       // 0..15
  void TextBackground(int colour);  // 0..7
  std::uint8_t Attribute() const { return attribute_; }
  void SetAttribute(std::uint8_t attribute) { attribute_ = attribute; }

  // --- lines and boxes (bytes 196, 179, 218, 191, 192, 217) ---
  void DrawHLine(int x1, int y, int x2);
  void DrawVLine(int x, int y1, int y2);
  void ClearInside(int x1, int y1, int x2, int y2);
  void DrawBox(int x1, int y1, int x2, int y2);

  bool IsColour() const { return platform_.IsColour(); }

  // --- saved-screen stack: 4096 page bytes, cursor column, cursor row ---
  static constexpr std::size_t kSavedScreenBytes = 4098;
  static constexpr std::size_t kScreenStackCapacity = 8;
  // Saving on a full stack and restoring from an empty one do nothing.
  void SaveScreen();
  void RestoreScreen();
  std::size_t SavedScreens() const { return screenStack_.size(); }

  // --- cursor shape ---
  void ReadCursorShape();
  void SetCursorShape(int start, int end);
  void NormalCursor();
  const terminal::CursorShape& CursorShape() const { return cursorShape_; }

  void Beep() { platform_.Bell(); }
  void PauseMs(unsigned milliseconds) { platform_.PauseMs(milliseconds); }

  // --- clock and date texts ---
  void RefreshTime();
  void RefreshDate();
  const std::string& TimeText() const { return timeText_; }  // hh:mm:ss
  const std::string& DateText() const { return dateText_; }  // yy.mm.dd Weekday

 private:
  void PutChar(std::uint8_t c);

  terminal::Platform& platform_;
  std::uint8_t attribute_ = 0x07;
  bool keyboardLocked_ = false;
  std::vector<std::array<std::uint8_t, kSavedScreenBytes>> screenStack_;
  terminal::CursorShape cursorShape_;
  std::string timeText_;
  std::string dateText_;
};

// The small text helpers, under the console's name too.
using platform::FillText;
using platform::PadRight;
using platform::TrimRight;
using platform::UpperCase;

}  // namespace console

/*
 * Both menu windows draw an entry's line and the edit box's frame through the window's own console
 * here, and hand their arrow keys to its cursor moves.
 */
#include "windows/menu_window_parts.h"

namespace windows {

bool CurrentLineShown(const ListWindow& window) {
  return window.CursorLine != 0 && window.CursorLine <= window.PageLines;
}

void WriteEntryLine(ListWindow& window, char label, const std::string& title) {
  std::string text;
  // The std::string around the label matters: a bare char plus a literal would be pointer
  // arithmetic.
  if (window.Count > 0) text = std::string(1, label) + " - " + title;
  window.Screen().WriteAt(window.Left, window.Top + (window.CursorLine - 1) * window.LineHeight,
                          console::PadRight(text, window.Width));
}

void OpenEditBox(ListWindow& window, int bottom, const std::vector<std::string>& lines) {
  console::Console& screen = window.Screen();
  screen.SaveScreen();
  // Set on opening, so an edit left with Esc still counts as modified.
  window.Modified = true;
  window.HighlightColours();
  screen.DrawBox(15, 10, 65, bottom);
  int row = 11;
  for (const std::string& line : lines) screen.WriteAt(16, row++, line);
}

bool MoveByArrow(ListWindow& window, console::KeyCode key) {
  if (key == console::key::kUp) {
    window.CursorUp();
  } else if (key == console::key::kDown) {
    window.CursorDown();
  } else {
    return false;
  }
  return true;
}

}  // namespace windows

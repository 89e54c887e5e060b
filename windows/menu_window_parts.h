// What the main menu and the submenu windows draw and do alike: the line of
// an entry, the frame of the edit box, and the arrow keys.
#pragma once

#include <string>
#include <vector>

#include "console/key_codes.h"
#include "windows/list_window.h"

namespace windows {

// Whether the current item has a page line to be drawn on: before the first
// ShowPage there is none.
bool CurrentLineShown(const ListWindow& window);

// "<label> - <title>" (blanks when the list is empty), filled with blanks or
// cut to the window's width, on the current item's line in the colours set.
void WriteEntryLine(ListWindow& window, char label, const std::string& title);

// The start of an edit: saves the screen, marks the window modified and
// draws, in the highlight colours, the box from (15, 10) to (65, `bottom`)
// with `lines` at column 16 from row 11 down. The caller edits, then puts
// the item back and restores the screen.
void OpenEditBox(ListWindow& window, int bottom, const std::vector<std::string>& lines);

// Up and Down move the highlight; true when `key` was one of them.
bool MoveByArrow(ListWindow& window, console::KeyCode key);

}  // namespace windows

// MainMenuWindow: the column of ten numbered choices on the left of the desk,
// the window that has the keyboard when the shell starts.
//
//   index  shown as  role
//   1      0         opens the message center; not editable
//   2-9    1-8       a command for the launcher, or (path "SUBMENU...") the
//                    submenu of that index; editable with SPACE
//   10     9         with path "SUBMENU...", the station list; not editable
//
// The items are MenuEntry records (windows/menu_entries.h); the fields below
// hold the unpacked copy of the current entry.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "windows/list_window.h"
#include "windows/menu_entries.h"

namespace windows {

class MainMenuWindow : public ListWindow {
 public:
  // Init with left 3, top 4, width 28, line height 2, page lines 10, active.
  explicit MainMenuWindow(console::Console& console);

  // LoadItems with item size 81; the caller calls GoFirst afterwards. The
  // window is stored with StoreItems.
  void LoadEntries(FileStream& stream);

  void GetItem(const std::uint8_t* item) override;
  void PutItem(std::uint8_t* item) override;
  // "d - Title" padded to 28 columns, d = CursorLine - 1.
  void DrawCurrent(bool highlight) override;
  // Slot 13: the edit box over Title, Path and Comm (entries 2-9).
  virtual void Edit();

  std::uint16_t CurrentIndex() const { return CurIndex; }
  // True when Path begins with "SUBMENU".
  bool IsSubmenu() const;
  // Path followed by Comm (60 characters when both are full).
  std::string CommandText() const { return Path + Comm; }

  // Reads one key and acts on it. Results for the main loop:
  //   13  Enter, or a digit that selected a shown line
  //   27  Esc
  //   43 / 45  the plus / minus key
  //   63 ('?')  handled here (Up, Down, SPACE, a digit for no line), or the
  //       window is not active (no key is read then)
  //   any other key unchanged (F1, F10, Alt-L, PgUp, PgDn, ...)
  console::KeyCode HandleKey();

  // The unpacked current entry (note the order of the fields here).
  std::string Title;
  std::string Comm;
  std::string Path;

 private:
  // Moves the highlight to the page line shown as `digit`; false when no
  // such line is shown.
  bool SelectByDigit(console::KeyCode digit);
};

}  // namespace windows

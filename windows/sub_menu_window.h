// SubMenuWindow: the submenu of one main choice (2..10), shown in the lower
// right part of the desk under the caption "Menu Choices". All nine windows
// share that area; only one is shown at a time. The submenu of choice 10 is
// the StationList: its entries' paths name station files and their titles
// are the stations' captions.
//
// The items are SubMenuEntry records (windows/menu_entries.h); the fields
// below hold the unpacked copy of the current entry.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "windows/list_window.h"
#include "windows/menu_entries.h"

namespace windows {

class SubMenuWindow : public ListWindow {
 public:
  // Init with left 32, top 15, width 47, line height 1, page lines 8, not
  // active.
  explicit SubMenuWindow(console::Console& console);

  // LoadItems with item size 102; the caller calls GoFirst afterwards. The
  // window is stored with StoreItems.
  void LoadEntries(FileStream& stream);

  // Clears the list area and writes the caption "Menu Choices".
  void DrawFrame() override;
  void GetItem(const std::uint8_t* item) override;
  void PutItem(std::uint8_t* item) override;
  // "A - Title" padded to 47 columns; with the highlight also the page
  // indicator " 3 of 12" above the list's right part.
  void DrawCurrent(bool highlight) override;
  // Slot 13: the edit box over Abbr, Title, Path and Comm.
  virtual void Edit();

  std::uint16_t CurrentIndex() const { return CurIndex; }
  // Path followed by Comm (60 characters when both are full).
  std::string CommandText() const { return Path + Comm; }
  // Erases the page indicator and clears the list area; the caption stays.
  void Leave();

  // Reads one key and acts on it. Results for the main loop:
  //   13   Enter, or a letter that found an entry
  //   27   Esc
  //   210  Insert
  //   63 ('?')  handled here (moves, SPACE, a letter that found nothing), or
  //        the window is not active (no key is read then)
  //   any other key unchanged (+, -, F1, F10, Alt-L, digits, ...)
  console::KeyCode HandleKey();

  // The unpacked current entry.
  char Abbr = ' ';
  std::string Title;
  std::string Path;
  std::string Comm;

 private:
  // Highlights the first entry, counted from entry 1, whose Abbr is the
  // letter in upper case; true when one was found. When none is, the page
  // and the highlight stay as they were.
  bool FindByAbbr(console::KeyCode letter);
  // Fills the list area with spaces in the normal colours.
  void ClearArea();
};

}  // namespace windows

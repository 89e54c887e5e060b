/*
 * Shows the main menu's entries as numbered lines and turns keys into results for the caller.
 * ListWindow moves through the items and calls GetItem and PutItem, which convert between a packed
 * record and Title, Path and Comm; drawing, editing and the submenu test work on those fields.
 * HandleKey tries digits first, then arrows, then the remaining keys. SelectByDigit needs a page
 * already drawn by ShowPage, because it checks LinesShown.
 */
#include "windows/main_menu_window.h"

#include <cstring>

#include "console/line_editor.h"
#include "windows/entry_editor.h"
#include "windows/file_stream.h"
#include "windows/menu_window_parts.h"

namespace windows {

namespace {
// Ten lines of two rows starting at row 4 end at row 23, and ten is also as many lines as one
// digit can number.
constexpr std::uint16_t kLeft = 3, kTop = 4, kWidth = 28, kLineHeight = 2, kPageLines = 10;
// Entries 2..9 (shown as 1..8) are editable.
constexpr std::uint16_t kFirstEditable = 2, kLastEditable = 9;
// IsSubmenu compares exactly 7 characters, the length of this text, so the two must change
// together.
constexpr char kSubmenuMarker[] = "SUBMENU";
}  // namespace

MainMenuWindow::MainMenuWindow(console::Console& console)
    : ListWindow(console, kLeft, kTop, kWidth, kLineHeight, kPageLines, true) {}

void MainMenuWindow::LoadEntries(FileStream& stream) { LoadItems(menu_entry::kSize, stream); }

void MainMenuWindow::GetItem(const std::uint8_t* item) {
  MenuEntry entry;
  // Reads a full 81 bytes; for shorter stored items FetchCurrent passes a filled-up copy.
  std::memcpy(entry.data(), item, entry.size());
  MenuFields fields = UnpackMenuEntry(entry);
  Title = std::move(fields.Title);
  Path = std::move(fields.Path);
  Comm = std::move(fields.Comm);
}

void MainMenuWindow::PutItem(std::uint8_t* item) {
  // The initializer follows the order of MenuFields, which differs from the order in which this
  // class declares the members.
  const MenuEntry entry = PackEditedMenuEntry(MenuFields{Title, Path, Comm});
  std::memcpy(item, entry.data(), entry.size());
}

void MainMenuWindow::DrawCurrent(bool highlight) {
  if (!CurrentLineShown(*this)) return;
  if (highlight) {
    HighlightColours();
  } else {
    NormalColours();
  }
  WriteEntryLine(*this, static_cast<char>('0' + (CursorLine - 1) % 10), Title);
}

bool MainMenuWindow::IsSubmenu() const { return Path.compare(0, 7, kSubmenuMarker) == 0; }

void MainMenuWindow::Edit() {
  OpenEditBox(*this, 14, {"Title: " + Title, "Path : " + Path, "Comm : " + Comm});
  EditEntryFields(console_, {{&Title, EntryField::kTitle, 11, static_cast<int>(menu_entry::kTitleSize)},
                             {&Path, EntryField::kPath, 12, static_cast<int>(menu_entry::kPathSize)},
                             {&Comm, EntryField::kCommand, 13, static_cast<int>(menu_entry::kCommSize)}});
  // Packs the edited fields into the item and unpacks them again, so the line drawn afterwards
  // shows what was stored.
  PutCurrent();
  console_.RestoreScreen();
}

bool MainMenuWindow::SelectByDigit(console::KeyCode digit) {
  // The digit shown on a line is its page line minus 1, so the digit picks
  // that line of the page shown. A digit for a line that is not shown (a
  // menu of fewer than ten entries) selects nothing rather than the last
  // entry.
  const int line = digit - '0' + 1;
  if (Count <= 0 || line > LinesShown) return false;
  DrawCurrent(false);
  while (CursorLine < line) {
    GoNext();
    ++CursorLine;
  }
  while (CursorLine > line) {
    GoPrev();
    --CursorLine;
  }
  DrawCurrent(true);
  return true;
}

console::KeyCode MainMenuWindow::HandleKey() {
  if (!Active) return console::key::kQuestion;
  const console::KeyCode key = console_.ReadKeyCode();
  if (key >= '0' && key <= '9') {
    return SelectByDigit(key) ? console::key::kEnter : console::key::kQuestion;
  }
  if (MoveByArrow(*this, key)) return console::key::kQuestion;
  switch (key) {
    case console::key::kPlus:
    case console::key::kMinus:
      return key;
    case console::key::kSpace:
      if (CurIndex >= kFirstEditable && CurIndex <= kLastEditable) {
        Edit();
        DrawCurrent(true);
      }
      return console::key::kQuestion;
    case console::key::kEsc:
      return console::key::kEsc;
    case console::key::kEnter:
      return console::key::kEnter;
    default:
      return key;
  }
}

}  // namespace windows

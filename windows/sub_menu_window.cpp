/*
 * Keys drive a submenu: HandleKey reads one, moves the highlight, searches by letter or opens the
 * edit box, and returns either a code for the main loop or kQuestion when there is nothing to pass
 * on. Abbr, Title, Path and Comm hold the current entry unpacked; GetItem fills them, drawing and
 * editing work on them, and PutItem packs them back into the item's bytes. An entry therefore has
 * to be fetched before it is drawn, compared or edited.
 */
#include "windows/sub_menu_window.h"

#include <cstdio>
#include <cstring>

#include "console/line_editor.h"
#include "windows/entry_editor.h"
#include "windows/file_stream.h"
#include "windows/menu_window_parts.h"

namespace windows {

namespace {
constexpr std::uint16_t kLeft = 32, kTop = 15, kWidth = 47, kLineHeight = 1, kPageLines = 8;
// The caption and the page indicator stand two rows above the list; the
// indicator " 3 of 12" starts 39 columns right of the list's left edge.
constexpr int kCaptionRowsAbove = 2;
constexpr int kIndicatorColumnOffset = 39;
// Two columns, " of " and two columns make 2 + 4 + 2 = 8, which from offset 39 ends flush with the
// 47 wide list.
constexpr int kIndicatorWidth = 8;

// A number right-aligned in two characters (wider numbers keep all digits).
std::string TwoColumns(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%2d", value);
  return text;
}

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsLetter(console::KeyCode key) { return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z'); }
}  // namespace

SubMenuWindow::SubMenuWindow(console::Console& console)
    : ListWindow(console, kLeft, kTop, kWidth, kLineHeight, kPageLines, false) {}

void SubMenuWindow::LoadEntries(FileStream& stream) { LoadItems(sub_menu_entry::kSize, stream); }

void SubMenuWindow::ClearArea() {
  NormalColours();
  console_.ClearInside(Left - 1, Top - 1, Left + Width, Top + PageLines * LineHeight);
}

void SubMenuWindow::DrawFrame() {
  ClearArea();
  FrameColours();
  console_.WriteAt(Left, Top - kCaptionRowsAbove, "Menu Choices");
}

// The indicator stands above the area that ClearArea blanks, so it is overwritten on its own; the
// caption stays.
void SubMenuWindow::Leave() {
  FrameColours();
  console_.WriteAt(Left + kIndicatorColumnOffset, Top - kCaptionRowsAbove, std::string(kIndicatorWidth, ' '));
  ClearArea();
}

void SubMenuWindow::GetItem(const std::uint8_t* item) {
  SubMenuEntry entry;
  std::memcpy(entry.data(), item, entry.size());
  SubMenuFields fields = UnpackSubMenuEntry(entry);
  Abbr = fields.Abbr;
  Title = std::move(fields.Title);
  Path = std::move(fields.Path);
  Comm = std::move(fields.Comm);
}

void SubMenuWindow::PutItem(std::uint8_t* item) {
  const SubMenuEntry entry = PackEditedSubMenuEntry(SubMenuFields{Abbr, Title, Path, Comm});
  std::memcpy(item, entry.data(), entry.size());
}

void SubMenuWindow::DrawCurrent(bool highlight) {
  if (!CurrentLineShown(*this)) return;
  if (highlight) {
    FrameColours();
    console_.WriteAt(Left + kIndicatorColumnOffset, Top - kCaptionRowsAbove,
                     TwoColumns(CurIndex) + " of " + TwoColumns(Count));
    // WriteEntryLine draws in the colours set last, so this has to follow the indicator, which
    // uses the frame colours.
    HighlightColours();
  } else {
    NormalColours();
  }
  WriteEntryLine(*this, Abbr, Title);
}

void SubMenuWindow::Edit() {
  OpenEditBox(*this, 15, {std::string("Abbr : ") + Abbr, "Title: " + Title, "Path : " + Path, "Comm : " + Comm});
  const std::set<console::KeyCode> terminators{console::key::kEnter, console::key::kEsc};

  // Edited in a copy, so Esc leaves Abbr alone. Column 23 is 16 plus the seven characters of "Abbr
  // : ".
  std::string abbr(1, Abbr);
  if (console::EditLine(console_, abbr, 23, 11, 1, terminators) == console::key::kEnter) {
    // An emptied text keeps the previous letter, in upper case.
    Abbr = UpperLetter(abbr.empty() ? Abbr : abbr[0]);
  }
  EditEntryFields(console_, {{&Title, EntryField::kTitle, 12, static_cast<int>(sub_menu_entry::kTitleSize)},
                             {&Path, EntryField::kPath, 13, static_cast<int>(sub_menu_entry::kPathSize)},
                             {&Comm, EntryField::kCommand, 14, static_cast<int>(sub_menu_entry::kCommSize)}});
  PutCurrent();
  console_.RestoreScreen();
}

bool SubMenuWindow::FindByAbbr(console::KeyCode letter) {
  if (Count <= 0) return false;
  const char wanted = UpperLetter(static_cast<char>(letter));
  // The page shown now, to come back to when nothing is found.
  ItemNode* shownTop = TopItem;
  std::uint16_t shownLine = CursorLine;
  if (shownTop == nullptr || shownLine == 0 || shownLine > CurIndex) {
    // No page shown yet: the current entry counts as the page's top.
    shownTop = Current;
    shownLine = 1;
  }
  const std::uint16_t shownTopIndex = static_cast<std::uint16_t>(CurIndex - shownLine + 1);

  GoFirst();
  TopIndex = CurIndex;
  TopItem = Current;
  std::uint16_t line = 1;
  bool found = Abbr == wanted;
  while (!found && CurIndex < Count) {
    GoNext();
    ++line;
    if ((CurIndex - 1) % PageLines == 0) {  // the entry starts a page
      TopIndex = CurIndex;
      TopItem = Current;
      line = 1;
    }
    found = Abbr == wanted;
  }
  if (found) {
    // ShowPage is given the page's top as the current entry, not the match itself; the line number
    // picks out the match.
    Current = TopItem;
    CurIndex = TopIndex;
    CursorLine = line;
  } else {
    Current = shownTop;
    CurIndex = shownTopIndex;
    CursorLine = shownLine;
  }
  // Current was set directly, so the fields still hold the last entry scanned.
  FetchCurrent();
  ShowPage(CursorLine);
  return found;
}

console::KeyCode SubMenuWindow::HandleKey() {
  if (!Active) return console::key::kQuestion;
  console::KeyCode key = console_.ReadKeyCode();
  // A letter that is found returns Enter, so one key both selects and chooses the entry.
  if (IsLetter(key)) return FindByAbbr(key) ? console::key::kEnter : console::key::kQuestion;
  if (MoveByArrow(*this, key)) return console::key::kQuestion;
  switch (key) {
    case console::key::kPgDn:
      PageDown();
      return console::key::kQuestion;
    case console::key::kPgUp:
      PageUp();
      return console::key::kQuestion;
    case console::key::kSpace:
      if (Count > 0) {
        Edit();
        // The restored screen still shows the line as it was before the edit.
        DrawCurrent(true);
      }
      return console::key::kQuestion;
    default:
      // Enter, Esc, Insert, plus, minus, F1, F10 and every other key go back
      // to the main loop unchanged.
      return key;
  }
}

}  // namespace windows

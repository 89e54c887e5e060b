#include "windows/list_window.h"

#include <algorithm>
#include <cstring>

#include "console/desk.h"
#include "windows/file_stream.h"

namespace windows {

ListWindow::ListWindow(console::Console& console, std::uint16_t left, std::uint16_t top,
                       std::uint16_t width, std::uint16_t lineHeight, std::uint16_t pageLines,
                       bool active)
    : Active(active),
      Left(left),
      Top(top),
      Width(width),
      LineHeight(lineHeight),
      PageLines(pageLines),
      console_(console) {}

ListWindow::~ListWindow() {
  if (StampWatch != 0) console_.Platform().UnwatchFile(StampWatch);
}

void ListWindow::LoadItems(std::uint16_t itemSize, FileStream& stream) {
  ItemSize = itemSize;
  ItemList::Load(stream);
  // Load may have replaced ItemSize with the stored size, so the size the derived class expects is
  // kept apart. It must be set before AdoptItems, which already unpacks an item.
  viewSize_ = itemSize;
  AdoptItems();
}

void ListWindow::StoreItems(FileStream& stream) {
  GoFirst();
  ItemList::Store(stream);
}

void ListWindow::FrameColours() { console::DeskColours(console_); }
void ListWindow::NormalColours() { console::LineColours(console_, false); }
void ListWindow::HighlightColours() { console::LineColours(console_, true); }

std::uint8_t* ListWindow::FilledUpCopy() {
  if (viewSize_ <= ItemSize) return nullptr;
  if (scratch_ == nullptr || scratchSize_ != viewSize_) {
    scratch_ = std::make_unique<std::uint8_t[]>(viewSize_);
    scratchSize_ = viewSize_;
  }
  // The stored bytes, then blanks; the length byte is 0 if even that is
  // missing.
  std::memset(scratch_.get(), ' ', viewSize_);
  scratch_[0] = 0;
  if (ItemSize > 0) std::memcpy(scratch_.get(), CurrentItem(), ItemSize);
  return scratch_.get();
}

void ListWindow::FetchCurrent() {
  if (Current == nullptr) return;
  std::uint8_t* copy = FilledUpCopy();
  GetItem(copy != nullptr ? copy : CurrentItem());
}

void ListWindow::PutCurrent() {
  if (Current == nullptr) return;
  std::uint8_t* copy = FilledUpCopy();
  if (copy == nullptr) {
    PutItem(CurrentItem());
    return;
  }
  PutItem(copy);
  if (ItemSize > 0) std::memcpy(CurrentItem(), copy, ItemSize);
  // The fields now show what the item really holds.
  FetchCurrent();
}

void ListWindow::AdoptItems() {
  if (Count > 0 && Current != nullptr) {
    FirstItem = Current;
    TopItem = Current;
    CurIndex = 1;
    FetchCurrent();
  } else {
    Current = nullptr;
    FirstItem = nullptr;
    TopItem = nullptr;
    CurIndex = 0;
  }
}

void ListWindow::ClearItems() {
  Clear();
  FirstItem = nullptr;
  TopItem = nullptr;
  CurIndex = 0;
  TopIndex = 0;
  LinesShown = 0;
  CursorLine = 0;
}

void ListWindow::GoFirst() {
  if (Count > 0) {
    Current = FirstItem;
    CurIndex = 1;
    FetchCurrent();
  } else {
    Current = nullptr;
    CurIndex = 0;
  }
}

void ListWindow::GoNext() {
  // The nodes form a ring, so the index is what ends the walk. Index 0 passes as well, which
  // RemoveCurrent needs after deleting item 1.
  if (CurIndex < Count) {
    Next();
    ++CurIndex;
    FetchCurrent();
  }
}

void ListWindow::GoPrev() {
  if (CurIndex > 1) {
    Prev();
    --CurIndex;
    FetchCurrent();
  }
}

void ListWindow::ShowPage(std::uint16_t cursorLine) {
  HighlightShown = cursorLine != 0;
  if (Count <= 0 || Current == nullptr) {
    LinesShown = 0;
    CursorLine = 1;
    DrawCurrent(cursorLine != 0);
    return;
  }
  CursorLine = 1;
  TopIndex = CurIndex;
  TopItem = Current;
  DrawCurrent(false);
  while (CursorLine < PageLines && CurIndex < Count) {
    GoNext();
    ++CursorLine;
    DrawCurrent(false);
  }
  LinesShown = CursorLine;
  for (std::uint16_t k = static_cast<std::uint16_t>(LinesShown + 1); k <= PageLines; ++k) ClearLine(k);
  Current = TopItem;
  FetchCurrent();
  CurIndex = TopIndex;
  CursorLine = 1;
  if (cursorLine == 0) return;
  const std::uint16_t target = std::min(cursorLine, LinesShown);
  for (std::uint16_t i = 1; i < target; ++i) {
    GoNext();
    ++CursorLine;
  }
  DrawCurrent(true);
}

void ListWindow::ClearLine(std::uint16_t k) {
  NormalColours();
  const int firstRow = Top + (k - 1) * LineHeight;
  const int lastRow = Top + k * LineHeight - 1;
  // The bounds passed lie one cell outside the area: with Top 4, LineHeight 2 and k 3, rows 8 and
  // 9 are cleared by passing 7 and 10.
  console_.ClearInside(Left - 1, firstRow - 1, Left + Width, lastRow + 1);
}

void ListWindow::CursorDown() {
  if (CursorLine < LinesShown) {
    DrawCurrent(false);
    GoNext();
    ++CursorLine;
    DrawCurrent(true);
    HighlightShown = true;
  } else {
    PageDown();
  }
}

void ListWindow::CursorUp() {
  if (CursorLine > 1) {
    DrawCurrent(false);
    GoPrev();
    --CursorLine;
    DrawCurrent(true);
    HighlightShown = true;
  } else {
    PageUp();
  }
}

void ListWindow::PageDown() {
  // Only when an item follows the page and the page is full.
  if (!(CurIndex + PageLines - CursorLine < Count && LinesShown == PageLines)) return;
  for (int i = PageLines - CursorLine + 1; i > 0; --i) GoNext();
  ShowPage(1);
}

void ListWindow::PageUp() {
  if (CurIndex <= PageLines) return;
  for (int i = PageLines + CursorLine - 1; i > 0; --i) GoPrev();
  ShowPage(PageLines);
}

std::uint16_t ListWindow::LineAt(int column, int row) const {
  if (LineHeight == 0 || column < Left || column >= Left + Width || row < Top) return 0;
  const int k = (row - Top) / LineHeight + 1;
  return k <= LinesShown ? static_cast<std::uint16_t>(k) : 0;
}

void ListWindow::MoveToLine(std::uint16_t k) {
  if (k < 1 || k > LinesShown || CurIndex == 0) return;
  DrawCurrent(false);
  while (CursorLine < k && CurIndex < Count) {
    GoNext();
    ++CursorLine;
  }
  while (CursorLine > k && CurIndex > 1) {
    GoPrev();
    --CursorLine;
  }
  DrawCurrent(true);
  HighlightShown = true;
}

void ListWindow::RemoveCurrent() {
  if (Count <= 0 || Current == nullptr) return;
  if (CursorLine == 0) {
    // No page was shown yet: count the current item as the page's top.
    CursorLine = 1;
    TopItem = Current;
  }
  Delete();
  --CurIndex;
  --CursorLine;
  if (CursorLine == 0) {
    if (CurIndex < Count) {
      // Items follow: the one after the removed item takes its index. With
      // item 1 removed, Current is the ring's last node (index 0 in this
      // counting) and GoNext reaches the new item 1.
      GoNext();
      CursorLine = 1;
    } else if (CurIndex > 0) {
      // The removed item stood alone on the last page. With ten lines per page and item 21 of 21
      // removed, CurIndex is 20 and nine steps back reach item 11, so ShowPage(10) highlights item
      // 20.
      for (int i = PageLines - 1; i > 0; --i) GoPrev();
      CursorLine = PageLines;
    } else {
      CursorLine = 1;
    }
    TopItem = Current;
    if (CurIndex == 1) FirstItem = Current;
    if (Count > 0) {
      FetchCurrent();
    } else {
      Current = nullptr;
      FirstItem = nullptr;
      TopItem = nullptr;
    }
  } else {
    Current = TopItem;
    CurIndex = static_cast<std::uint16_t>(CurIndex - (CursorLine - 1));
    ++CursorLine;
    FetchCurrent();
  }
}

}  // namespace windows

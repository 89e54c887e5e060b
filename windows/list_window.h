// ListWindow: the base of every window of the shell. A rectangle of text
// lines shows one page of the items of the window's ItemList with one current
// item marked by the highlight bar. The base owns the geometry, the paging
// arithmetic, the cursor movement and the bookkeeping of the current item;
// derived classes decide how an item unpacks into fields (GetItem/PutItem),
// how a line looks (DrawCurrent), what the frame shows and which keys do what.
//
// Page line k (1..PageLines) covers rows Top + (k-1)*LineHeight up to
// Top + k*LineHeight - 1 and columns Left .. Left + Width - 1; a derived class
// writes its line at column Left, row Top + (k-1)*LineHeight.
//
// Invariants while the window is in use:
//   - CurIndex is 0 exactly when the list is empty; otherwise
//     1 <= CurIndex <= Count and Current is item CurIndex counted from
//     FirstItem along Next.
//   - CurIndex = TopIndex + CursorLine - 1 for the page shown, and TopItem is
//     the node with index TopIndex.
//   - Pages start at items 1, PageLines + 1, 2*PageLines + 1, ...
//   - The derived class's own fields hold the unpacked copy of the current
//     item: every change of Current is followed by GetItem.
//
// The fields are public: the main loop, the change-stamp polling and the
// owners that fill a window through the ItemList operations read and set
// them. An owner that fills the list itself calls AdoptItems afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "console/console.h"
#include "windows/item_list.h"

namespace windows {

class StampPollTurns;

class ListWindow : public ItemList {
 public:
  // Init: stores the geometry and Active; the list is empty and every other
  // field starts at 0.
  ListWindow(console::Console& console, std::uint16_t left, std::uint16_t top, std::uint16_t width,
             std::uint16_t lineHeight, std::uint16_t pageLines, bool active);

  // --- virtual operations, in slot order ---
  ~ListWindow() override;  // slot 0, Done: frees all items
  // Slot 1: fills the list from a stream; the stream's item size replaces
  // `itemSize`. `itemSize` is the size the derived class's GetItem/PutItem
  // work on: when the stored size is smaller, they see a copy of the item
  // filled up to `itemSize` (length byte 0 if even that is missing, blanks
  // after the stored bytes), and PutItem changes only the bytes the item
  // really has, so nothing is read or written past an item.
  virtual void LoadItems(std::uint16_t itemSize, FileStream& stream) final;
  // Slot 2: GoFirst, then Store of ItemList.
  virtual void StoreItems(FileStream& stream) final;
  virtual void FrameColours();      // slot 3: the desk colours
  virtual void NormalColours();     // slot 4: plain line colours
  virtual void HighlightColours();  // slot 5: the highlight bar
  virtual void DrawFrame() {}       // slot 6
  virtual void GetItem(const std::uint8_t* item) { (void)item; }  // slot 7
  virtual void PutItem(std::uint8_t* item) { (void)item; }        // slot 8
  virtual void GoFirst() final;     // slot 9: item 1 current
  virtual void GoNext() final;      // slot 10: stops at the last item
  virtual void GoPrev() final;      // slot 11: stops at the first item
  virtual void DrawCurrent(bool highlight) { (void)highlight; }  // slot 12

  // --- paging and movement ---
  // Draws the page whose first line is the current item and puts the
  // highlight on `cursorLine` (limited to the lines shown; 0 = none).
  void ShowPage(std::uint16_t cursorLine);
  // NormalColours, then page line k filled with spaces.
  void ClearLine(std::uint16_t k);
  void CursorUp();
  void CursorDown();
  void PageDown();
  void PageUp();
  // Deletes the current item and sets Current and CursorLine up for the
  // caller's ShowPage(CursorLine).
  void RemoveCurrent();

  // --- the mouse ---
  // The page line (1..LinesShown) whose rows and columns hold the screen
  // cell (column, row); 0 when the cell is outside the lines shown.
  std::uint16_t LineAt(int column, int row) const;
  // Moves the highlight to page line k (1..LinesShown) of the page shown,
  // as the cursor keys would; nothing for another k.
  void MoveToLine(std::uint16_t k);
  // The highlight bar is on the screen: a page shown with a highlight, or
  // moved since (a page shown without one, ShowPage(0), has none yet).
  bool HighlightShown = false;

  void SetActive(bool active) { Active = active; }
  bool IsActive() const { return Active; }
  bool IsModified() const { return Modified; }

  // For owners that filled the list through Insert: makes the current node
  // item 1 (FirstItem, TopItem, CurIndex 1, GetItem), as LoadItems does
  // after reading; an empty list gets CurIndex 0 and no nodes.
  void AdoptItems();
  // Frees every item and resets the paging fields (Current, FirstItem,
  // TopItem none; CurIndex, TopIndex, LinesShown, CursorLine 0, as after the
  // constructor), keeping
  // the geometry, the flags and the poll fields. Used by windows that are
  // emptied and built again from their files.
  void ClearItems();

  console::Console& Screen() { return console_; }

  // --- fields, after Current, Count and ItemSize of ItemList ---
  bool Associated = false;  // shared data files open and loaded (polling)
  bool Modified = false;    // an entry was edited; never reset
  bool Active = false;      // the window receives the keys
  std::uint16_t Left = 0;
  std::uint16_t Top = 0;
  std::uint16_t Width = 0;
  std::uint16_t LineHeight = 0;
  std::uint16_t PageLines = 0;
  std::uint16_t LinesShown = 0;  // lines filled on the page shown; 0 when empty
  std::uint16_t CursorLine = 0;  // page line (1-based) of the current item
  std::int32_t CurIndex = 0;     // index (1-based) of Current; 0 when empty
  std::int32_t TopIndex = 0;     // index of the item on the page's first line
  ItemNode* FirstItem = nullptr;
  ItemNode* TopItem = nullptr;
  std::uint16_t PollCount = 0;   // change-stamp polling counter
  std::uint16_t PollPeriod = 0;  // change-stamp polling period
  std::uint64_t KnownStamp = 0;  // stamp identity seen last
  std::uint64_t LastStamp = 0;   // stamp identity read last
  // The poll's clock and watch (windows/stamp_poll.h): when PollCount was
  // last brought up to date, and the platform's watch on the stamp (0:
  // none) with the stamp's name. The clock's largest value: not yet set;
  // a time ahead of now: nothing is counted before it (the other stamps'
  // turns).
  std::uint64_t PollClockMs = ~std::uint64_t{0};
  int StampWatch = 0;
  std::string WatchedStamp;
  // A second stamp some windows watch beside their own (a private store's
  // drop folder): its watch, name and the value seen last.
  int DropWatch = 0;
  std::string WatchedDropStamp;
  std::uint64_t KnownDropStamp = 0;
  // The desk's windows whose stamps take turns (windows/stamp_poll.h
  // StampPollTurns); none: the window polls alone.
  StampPollTurns* PollTurns = nullptr;

 protected:
  // GetItem on the current item, through a filled-up copy when the stored
  // items are shorter than the derived class's item size.
  void FetchCurrent();
  // PutItem on the current item; only the bytes the item has are changed,
  // and the fields are unpacked again from what it holds.
  void PutCurrent();

  console::Console& console_;

 private:
  // The current item filled up to viewSize_, or none when it is long enough.
  std::uint8_t* FilledUpCopy();

  // The size GetItem/PutItem expect (from LoadItems); 0 = the stored size.
  std::uint16_t viewSize_ = 0;
  std::unique_ptr<std::uint8_t[]> scratch_;
  std::uint16_t scratchSize_ = 0;
};

}  // namespace windows

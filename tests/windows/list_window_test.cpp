// Paging and cursor movement of the window base, on a window whose items are
// numbers and whose lines show them, with the geometry of a submenu (8 lines
// of 1 row from row 15).
#include "windows/list_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "terminal/headless_platform.h"
#include "tests/windows/memory_file_system.h"
#include "windows/file_stream.h"

namespace {

using windows::ItemNode;
using windows::ListWindow;

// A minimal window whose one-byte items are their own numbers, so the screen shows which items a
// page holds. It also records each highlighted draw, which lets a test tell a move that did
// nothing from one that redrew the same line.
class NumberWindow : public ListWindow {
 public:
  // Column 32 and width 47 end at column 78, and 8 lines of one row from row 15 end at row 22;
  // Lines() reads this same area.
  explicit NumberWindow(console::Console& console) : ListWindow(console, 32, 15, 47, 1, 8, true) {}

  // DrawCurrent shows this copy and not the item itself, so a move that skips GetItem would draw
  // the number of the item before.
  void GetItem(const std::uint8_t* item) override { value = item[0]; }
  void DrawCurrent(bool highlight) override {
    const std::string text = Count > 0 ? std::to_string(value) : std::string();
    console_.WriteAt(Left, Top + (CursorLine - 1) * LineHeight, console::PadRight(text, Width));
    if (highlight) {
      ++highlights;
      highlightLine = CursorLine;
      highlightValue = Count > 0 ? value : 0;
    }
  }

  // Items 1..n, item 1 current, as an owner fills a window.
  void Fill(int n) {
    ItemSize = 1;
    for (int i = 1; i <= n; ++i) {
      Insert();
      CurrentItem()[0] = static_cast<std::uint8_t>(i);
    }
    // Insert links after the current node and leaves item n current; one step round the ring
    // brings item 1 back. This has to come before AdoptItems, because the paging counts from the
    // node that is current then.
    Next();
    AdoptItems();
  }

  int value = 0;
  int highlights = 0;
  int highlightLine = 0;
  int highlightValue = 0;
};

class ListWindowTest : public ::testing::Test {
 protected:
  // The eight page lines as shown, trailing blanks removed.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (int row = 15; row < 23; ++row) lines.push_back(console::TrimRight(platform_.RowText(row, 32, 78)));
    return lines;
  }
  // The expected page for items first to last, filled up with empty strings to 8 lines, so a
  // comparison also proves that the unused lines were cleared.
  static std::vector<std::string> Numbers(int first, int last) {
    std::vector<std::string> lines;
    for (int i = first; i <= last; ++i) lines.push_back(std::to_string(i));
    while (lines.size() < 8) lines.push_back("");
    return lines;
  }
  // The paging invariants, checked by walking the ring from FirstItem.
  void ExpectConsistent() {
    if (window_.Count == 0) {
      EXPECT_EQ(window_.CurIndex, 0);
      EXPECT_EQ(window_.Current, nullptr);
      return;
    }
    EXPECT_EQ(window_.CurIndex, window_.TopIndex + window_.CursorLine - 1);
    EXPECT_EQ(window_.value, window_.CurrentItem()[0]);  // GetItem kept up
    ItemNode* node = window_.FirstItem;
    // FirstItem has index 1, so reaching index n takes n - 1 steps.
    for (int i = 1; i < window_.CurIndex; ++i) node = node->Next;
    EXPECT_EQ(node, window_.Current);
    node = window_.FirstItem;
    for (int i = 1; i < window_.TopIndex; ++i) node = node->Next;
    EXPECT_EQ(node, window_.TopItem);
    // Pages start at fixed places, 1, 9, 17 and so on for 8 lines; the window never scrolls by
    // single lines.
    EXPECT_EQ((window_.TopIndex - 1) % window_.PageLines, 0);
  }

  // The order of these members counts: the console is built on the platform and the window on the
  // console, and members are built in the order they are declared.
  terminal::HeadlessPlatform platform_;
  console::Console console_{platform_};
  NumberWindow window_{console_};
};

TEST_F(ListWindowTest, TwentyEntriesPageAndCursorAcrossPages) {
  window_.Fill(20);
  window_.ShowPage(1);
  EXPECT_EQ(Lines(), Numbers(1, 8));
  for (int i = 0; i < 7; ++i) window_.CursorDown();
  EXPECT_EQ(window_.highlightValue, 8);

  window_.CursorDown();  // from line 8 of page 1
  EXPECT_EQ(Lines(), Numbers(9, 16));
  EXPECT_EQ(window_.highlightLine, 1);
  EXPECT_EQ(window_.highlightValue, 9);
  ExpectConsistent();

  window_.PageDown();
  EXPECT_EQ(Lines(), Numbers(17, 20));  // lines 5-8 cleared
  EXPECT_EQ(window_.highlightValue, 17);
  EXPECT_EQ(window_.LinesShown, 4);
  ExpectConsistent();

  // An unchanged highlight count shows that the key drew no new bar, which CurIndex alone would
  // not tell.
  const int before = window_.highlights;
  window_.PageDown();  // no entry follows the page
  EXPECT_EQ(window_.highlights, before);
  EXPECT_EQ(window_.CurIndex, 17);

  window_.CursorDown();
  EXPECT_EQ(window_.CurIndex, 18);
  window_.PageUp();
  EXPECT_EQ(Lines(), Numbers(9, 16));
  EXPECT_EQ(window_.highlightLine, 8);
  EXPECT_EQ(window_.highlightValue, 16);
  ExpectConsistent();
}

TEST_F(ListWindowTest, MovesStopAtBothEnds) {
  window_.Fill(3);
  window_.ShowPage(1);
  const int before = window_.highlights;
  window_.CursorUp();  // first line of the first page
  EXPECT_EQ(window_.highlights, before);
  EXPECT_EQ(window_.CurIndex, 1);
  window_.CursorDown();
  window_.CursorDown();
  EXPECT_EQ(window_.CurIndex, 3);
  const int atLast = window_.highlights;
  window_.CursorDown();  // the last item
  EXPECT_EQ(window_.highlights, atLast);
  EXPECT_EQ(window_.CurIndex, 3);
  // On the first page PageUp does not jump to the top: the cursor stays on entry 3.
  window_.PageUp();
  EXPECT_EQ(window_.CurIndex, 3);
  ExpectConsistent();
}

TEST_F(ListWindowTest, ExactlyOnePageDoesNotPageDown) {
  window_.Fill(8);
  window_.ShowPage(1);
  for (int i = 0; i < 7; ++i) window_.CursorDown();
  const int before = window_.highlights;
  // With 8 items on 8 lines there is no item 9, so neither key may open an empty second page.
  window_.PageDown();
  window_.CursorDown();
  EXPECT_EQ(window_.highlights, before);
  EXPECT_EQ(window_.CurIndex, 8);
  EXPECT_EQ(Lines(), Numbers(1, 8));
}

TEST_F(ListWindowTest, ShowPageLimitsTheHighlightToTheLinesShown) {
  window_.Fill(3);
  window_.ShowPage(5);
  EXPECT_EQ(window_.highlightLine, 3);
  EXPECT_EQ(window_.CurIndex, 3);
  ExpectConsistent();

  window_.GoFirst();
  const int before = window_.highlights;
  window_.ShowPage(0);
  EXPECT_EQ(window_.highlights, before);
  EXPECT_EQ(window_.CursorLine, 1);
  EXPECT_EQ(Lines(), Numbers(1, 3));
}

TEST_F(ListWindowTest, EmptyListDrawsOneBarAndLeavesOtherLines) {
  window_.ShowPage(1);
  EXPECT_EQ(window_.LinesShown, 0);
  EXPECT_EQ(window_.CursorLine, 1);
  EXPECT_EQ(window_.highlights, 1);
  window_.CursorDown();
  window_.CursorUp();
  window_.PageDown();
  window_.PageUp();
  // RemoveCurrent must cope with an empty list too, as there is no current node to unlink.
  window_.RemoveCurrent();
  EXPECT_EQ(window_.CurIndex, 0);
}

TEST_F(ListWindowTest, RemovingTheLastEntryAloneOnItsPageShowsThePreviousPage) {
  window_.Fill(9);
  window_.ShowPage(1);
  window_.PageDown();
  ASSERT_EQ(window_.CurIndex, 9);
  window_.RemoveCurrent();
  window_.ShowPage(window_.CursorLine);
  EXPECT_EQ(Lines(), Numbers(1, 8));
  EXPECT_EQ(window_.highlightLine, 8);
  EXPECT_EQ(window_.highlightValue, 8);
  EXPECT_EQ(window_.Count, 8);
  ExpectConsistent();
}

TEST_F(ListWindowTest, RemovingTheFirstEntryMovesFirstItem) {
  window_.Fill(5);
  window_.ShowPage(1);
  // The ring's own Delete makes the previous node current, which for entry 1 is entry 5 at the far
  // end. The window must end on entry 2 instead and make it the new FirstItem.
  window_.RemoveCurrent();
  window_.ShowPage(window_.CursorLine);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"2", "3", "4", "5", "", "", "", ""}));
  EXPECT_EQ(window_.highlightLine, 1);
  EXPECT_EQ(window_.CurIndex, 1);
  EXPECT_EQ(window_.FirstItem, window_.Current);
  EXPECT_EQ(window_.value, 2);
}

TEST_F(ListWindowTest, RemovingLowerOnThePageKeepsTheLine) {
  window_.Fill(12);
  window_.ShowPage(1);
  window_.PageDown();  // 9..12
  window_.CursorDown();
  window_.CursorDown();  // entry 11 on line 3
  window_.RemoveCurrent();
  window_.ShowPage(window_.CursorLine);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"9", "10", "12", "", "", "", "", ""}));
  EXPECT_EQ(window_.highlightLine, 3);
  EXPECT_EQ(window_.highlightValue, 12);
  // The last entry of a page: the highlight goes to the new last line.
  window_.RemoveCurrent();
  window_.ShowPage(window_.CursorLine);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"9", "10", "", "", "", "", "", ""}));
  EXPECT_EQ(window_.highlightLine, 2);
  EXPECT_EQ(window_.highlightValue, 10);
}

TEST_F(ListWindowTest, RemovingTheOnlyEntryEmptiesTheWindow) {
  window_.Fill(1);
  window_.ShowPage(1);
  window_.RemoveCurrent();
  EXPECT_EQ(window_.CurIndex, 0);
  EXPECT_EQ(window_.Current, nullptr);
  EXPECT_EQ(window_.CursorLine, 1);
  EXPECT_EQ(window_.Count, 0);
  window_.ShowPage(window_.CursorLine);
  EXPECT_EQ(window_.LinesShown, 0);
}

TEST_F(ListWindowTest, RemovingEveryEntryOneByOneKeepsThePagesConsistent) {
  window_.Fill(20);
  window_.ShowPage(1);
  window_.PageDown();
  window_.CursorDown();  // entry 10
  while (window_.Count > 0) {
    window_.RemoveCurrent();
    window_.ShowPage(window_.CursorLine);
    ExpectConsistent();
  }
  EXPECT_EQ(window_.CursorLine, 1);
}

TEST_F(ListWindowTest, InitStartsEmptyWithTheGivenGeometry) {
  EXPECT_EQ(window_.Count, 0);
  EXPECT_EQ(window_.Current, nullptr);
  EXPECT_FALSE(window_.Modified);
  EXPECT_FALSE(window_.Associated);
  EXPECT_TRUE(window_.IsActive());
  EXPECT_EQ(window_.KnownStamp, 0u);
  EXPECT_EQ(window_.LastStamp, 0u);
  // No line is chosen until the first ShowPage, hence 0 here.
  EXPECT_EQ(window_.CursorLine, 0);
  window_.SetActive(false);
  EXPECT_FALSE(window_.IsActive());
}

// A window whose records are 4 bytes, loaded from a list stored with 2-byte
// items: it sees a filled-up copy and its PutItem changes only stored bytes.
class WideWindow : public ListWindow {
 public:
  explicit WideWindow(console::Console& console) : ListWindow(console, 1, 1, 10, 1, 4, true) {}
  // Reads 4 bytes even when the stored item has 2, so the window must hand over a copy of full
  // record size, not the node's own bytes.
  void GetItem(const std::uint8_t* item) override { seen.assign(item, item + 4); }
  void PutItem(std::uint8_t* item) override {
    for (int i = 0; i < 4; ++i) item[i] = 'x';
  }
  void Edit() { PutCurrent(); }
  std::vector<std::uint8_t> seen;
};

TEST_F(ListWindowTest, ShortStoredItemsAreSeenFilledUpAndChangedOnlyWhereStored) {
  windowstest::MemoryFileSystem fs;
  // Two little-endian words, count 2 and item size 2, then the items "ab" and "cd".
  fs.Put("/l", {2, 0, 2, 0, 'a', 'b', 'c', 'd'});
  WideWindow wide(console_);
  {
    windows::FileStream stream(fs, "/l", windows::FileStream::ModeOpen, 1024);
    // The 4 is the record size GetItem and PutItem work with; ItemSize still comes from the stream
    // and stays 2.
    wide.LoadItems(4, stream);
  }
  EXPECT_EQ(wide.ItemSize, 2);
  EXPECT_EQ(wide.seen, (std::vector<std::uint8_t>{'a', 'b', ' ', ' '}));
  wide.Edit();
  wide.GoNext();
  EXPECT_EQ(wide.seen, (std::vector<std::uint8_t>{'c', 'd', ' ', ' '}));
  {
    windows::FileStream stream(fs, "/l", windows::FileStream::ModeCreate, 1024);
    wide.StoreItems(stream);
  }
  // PutItem wrote four x's but two went back into the item. The neighbour "cd" is untouched and
  // the filling blanks never reach the file.
  EXPECT_EQ(fs.Bytes("/l"), (std::vector<std::uint8_t>{2, 0, 2, 0, 'x', 'x', 'c', 'd'}));
}

}  // namespace

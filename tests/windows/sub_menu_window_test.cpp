// The submenus: letter search, the page indicator, Leave, the edit box and
// the codes that HandleKey hands to the main loop.
#include "windows/sub_menu_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_codes.h"
#include "tests/windows/menu_test_support.h"

namespace {

using console::KeyCode;
namespace key = console::key;
using windows::SubMenuEntry;
using windows::SubMenuWindow;
using windowstest::Sub;

// The desk is a base class, so its platform and console are built before the member menu_ that
// draws on them and outlive it. Each test gets a fresh desk, key queue and window.
class SubMenuWindowTest : public ::testing::Test, public windowstest::HeadlessDesk {
 protected:
  void Open(const std::vector<SubMenuEntry>& entries) {
    windowstest::FillWindow(menu_, entries);
    menu_.DrawFrame();
    menu_.SetActive(true);
    menu_.GoFirst();
    menu_.ShowPage(1);
  }
  // Twenty entries with the letters A..T and titles ENTRY 1..20.
  void OpenTwenty() {
    std::vector<SubMenuEntry> entries;
    for (int i = 1; i <= 20; ++i) entries.push_back(Sub(static_cast<char>('A' + i - 1), "ENTRY " + std::to_string(i)));
    Open(entries);
  }
  // Queues one key and handles it at once. A key that opens the edit box on an entry needs the
  // box's own keys queued as well, or HandleKey throws KeyScriptExhausted; such tests push their
  // keys themselves.
  KeyCode Press(KeyCode k) {
    platform.PushKey(k);
    return menu_.HandleKey();
  }
  // Eight cells on the caption's row: two columns for the entry number, " of " and two for the
  // count, as in " 1 of  3".
  std::string Indicator() { return Row(13, 71, 78); }
  // Entry line k, counted from 1, is screen row 14 + k, so the eight lines of a page are rows 15
  // to 22. Columns 32 to 78 make the 47 characters that the expected texts are padded to.
  std::string Line(int k) { return Row(14 + k, 32, 78); }

  SubMenuWindow menu_{console};
};

TEST_F(SubMenuWindowTest, FrameLinesAndPageIndicator) {
  Open({Sub('A', "ALPHA"), Sub('B', "BRAVO"), Sub('C', "CHARLIE")});
  EXPECT_EQ(Row(13, 32, 43), "Menu Choices");
  EXPECT_EQ(Indicator(), " 1 of  3");
  EXPECT_EQ(Line(1), console::PadRight("A - ALPHA", 47));
  EXPECT_EQ(Line(3), console::PadRight("C - CHARLIE", 47));
  EXPECT_EQ(Line(4), std::string(47, ' '));
  EXPECT_EQ(Attr(32, 15), windowstest::kHighlightAttr);
  EXPECT_EQ(Attr(78, 15), windowstest::kHighlightAttr);
  EXPECT_EQ(Attr(32, 16), windowstest::kNormalAttr);
  // kQuestion is the result for a key the window has dealt with itself, leaving nothing for the
  // main loop to act on.
  EXPECT_EQ(Press(key::kDown), key::kQuestion);
  EXPECT_EQ(Indicator(), " 2 of  3");
}

TEST_F(SubMenuWindowTest, EmptySubmenuShowsZeroOfZeroAndABlankBar) {
  Open({});
  EXPECT_EQ(Indicator(), " 0 of  0");
  EXPECT_EQ(Line(1), std::string(47, ' '));
  EXPECT_EQ(Attr(32, 15), windowstest::kHighlightAttr);
  EXPECT_EQ(Press(key::kSpace), key::kQuestion);  // nothing to edit
  // Only the space was queued and HandleKey did not throw, so no box waited for a key, and no
  // saved screen is left behind.
  EXPECT_EQ(console.SavedScreens(), 0u);
  EXPECT_FALSE(menu_.IsModified());
  EXPECT_EQ(Press('a'), key::kQuestion);
  EXPECT_EQ(Press(key::kEnter), key::kEnter);
  EXPECT_EQ(menu_.CommandText(), "");
}

// The search starts at the first entry, not at the current one, and ignores case: from entry 4,
// itself a B, 'b' goes back to entry 2. Pressing it again stays there instead of moving on to the
// next B.
TEST_F(SubMenuWindowTest, LetterPicksTheFirstEntryWithIt) {
  Open({Sub('A', "ONE"), Sub('B', "TWO"), Sub('C', "THREE"), Sub('B', "FOUR")});
  menu_.CursorDown();
  menu_.CursorDown();
  menu_.CursorDown();  // on the fourth entry, also a B
  EXPECT_EQ(Press('b'), key::kEnter);
  EXPECT_EQ(menu_.CurrentIndex(), 2);
  EXPECT_EQ(menu_.CursorLine, 2);
  EXPECT_EQ(menu_.Title, console::PadRight("TWO", 40));
  EXPECT_EQ(Attr(32, 16), windowstest::kHighlightAttr);
  EXPECT_EQ(Attr(32, 18), windowstest::kNormalAttr);
  EXPECT_EQ(Press('B'), key::kEnter);
  EXPECT_EQ(menu_.CurrentIndex(), 2);
}

TEST_F(SubMenuWindowTest, LetterOnALaterPageShowsThatPage) {
  OpenTwenty();
  EXPECT_EQ(Press('l'), key::kEnter);  // entry 12
  EXPECT_EQ(menu_.CurrentIndex(), 12);
  EXPECT_EQ(menu_.CursorLine, 4);
  EXPECT_EQ(menu_.TopIndex, 9);
  EXPECT_EQ(Line(1), console::PadRight("I - ENTRY 9", 47));
  EXPECT_EQ(Line(8), console::PadRight("P - ENTRY 16", 47));
  EXPECT_EQ(Indicator(), "12 of 20");
  EXPECT_EQ(Attr(32, 18), windowstest::kHighlightAttr);
  EXPECT_EQ(Press('t'), key::kEnter);  // entry 20, alone with 17..19 on page 3
  EXPECT_EQ(menu_.CursorLine, 4);
  // Page 3 holds only entries 17 to 20, so the lines below them must be blanked or they would
  // still show page 2.
  EXPECT_EQ(Line(5), std::string(47, ' '));
}

TEST_F(SubMenuWindowTest, LetterThatNoEntryHasLeavesEverythingAsItWas) {
  OpenTwenty();
  menu_.PageDown();
  menu_.CursorDown();
  menu_.CursorDown();  // entry 11, line 3 of page 2
  // A copy of the whole page, so that a redraw which changes anything on it is noticed, not just a
  // moved bar.
  const auto screen = platform.Page().bytes;
  EXPECT_EQ(Press('z'), key::kQuestion);
  EXPECT_EQ(menu_.CurrentIndex(), 11);
  EXPECT_EQ(menu_.CursorLine, 3);
  EXPECT_EQ(menu_.TopIndex, 9);
  EXPECT_EQ(platform.Page().bytes, screen);
}

// The cases run in order on one window, so each indexAfter builds on the row before it: Down 1 to
// 2, PgDn to 9, PgUp to 8 (the last entry of page 1, not its first), Up to 7. Moving or adding a
// row changes the indexes expected after it.
TEST_F(SubMenuWindowTest, HandleKeyResults) {
  OpenTwenty();
  struct Case {
    KeyCode key;
    KeyCode result;
    int indexAfter;
  };
  const Case cases[] = {
      {key::kDown, key::kQuestion, 2},   {key::kPgDn, key::kQuestion, 9}, {key::kPgUp, key::kQuestion, 8},
      {key::kUp, key::kQuestion, 7},     {key::kPlus, key::kPlus, 7},      {key::kMinus, key::kMinus, 7},
      {key::kF1, key::kF1, 7},           {key::kF10, key::kF10, 7},        {key::kInsert, key::kInsert, 7},
      {key::kAltL, key::kAltL, 7},       {'5', '5', 7},                    {'!', '!', 7},
      {key::kEnter, key::kEnter, 7},     {key::kEsc, key::kEsc, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    EXPECT_EQ(Press(c.key), c.result);
    EXPECT_EQ(menu_.CurrentIndex(), c.indexAfter);
  }
  // An inactive window answers kQuestion without reading, so the key is still pending for whoever
  // reads next.
  menu_.SetActive(false);
  platform.PushKey('a');
  EXPECT_EQ(menu_.HandleKey(), key::kQuestion);
  EXPECT_EQ(platform.PendingBytes(), 1u);
}

TEST_F(SubMenuWindowTest, LeaveErasesIndicatorAndLinesButKeepsTheCaption) {
  Open({Sub('A', "ALPHA"), Sub('B', "BRAVO")});
  menu_.Leave();
  EXPECT_EQ(Row(13, 32, 43), "Menu Choices");
  EXPECT_EQ(Indicator(), std::string(8, ' '));
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(Line(k), std::string(47, ' '));
  EXPECT_EQ(Attr(32, 15), windowstest::kNormalAttr);
}

TEST_F(SubMenuWindowTest, EditStoresUpperCaseLetterAndTitleAndPaddedFields) {
  Open({Sub('x', "old title", "old\\path", "old")});
  platform.PushKey(key::kSpace);
  // One Enter for each of the four fields; the last one closes the box.
  for (int i = 0; i < 4; ++i) platform.PushKey(key::kEnter);
  EXPECT_EQ(menu_.HandleKey(), key::kQuestion);
  EXPECT_TRUE(menu_.IsModified());
  EXPECT_EQ(menu_.Abbr, 'X');
  const SubMenuEntry entry = windowstest::CurrentEntry<SubMenuEntry>(menu_);
  // The length byte counts what follows it: 1 for the letter, 40 for the title, 40 for the path
  // and 20 for the command make 101. The fields therefore start at bytes 1, 2, 42 and 82.
  EXPECT_EQ(entry[0], 101);
  EXPECT_EQ(entry[1], 'X');
  EXPECT_EQ(std::string(entry.begin() + 2, entry.begin() + 42), console::PadRight("OLD TITLE", 40));
  // Paths and commands keep their case: Linux names are case-sensitive.
  EXPECT_EQ(std::string(entry.begin() + 42, entry.begin() + 82), console::PadRight("old\\path", 40));
  EXPECT_EQ(std::string(entry.begin() + 82, entry.end()), console::PadRight("old", 20));
  EXPECT_EQ(console.SavedScreens(), 0u);
  EXPECT_EQ(Line(1), console::PadRight("X - OLD TITLE", 47));
  // The search finds the entry by the letter just stored.
  EXPECT_EQ(Press('x'), key::kEnter);
}

TEST_F(SubMenuWindowTest, EditBoxShowsTheFourFields) {
  Open({Sub('Q', "QUIT", "Q.EXE", "-Y")});
  platform.PushKey(key::kSpace);
  // The queue runs dry while the box waits on its first field, and the exception leaves the box on
  // the screen, where its rows can be read.
  EXPECT_THROW(menu_.HandleKey(), terminal::KeyScriptExhausted);
  // The top left and bottom right corners of a single-line frame in code page 437 fix the box at
  // columns 15 to 65, rows 10 to 15.
  EXPECT_EQ(Row(10, 15, 15), "\xDA");
  EXPECT_EQ(Row(15, 65, 65), "\xD9");
  EXPECT_EQ(Row(11, 16, 23), "Abbr : Q");
  EXPECT_EQ(Row(12, 16, 26), "Title: QUIT");
  EXPECT_EQ(Row(13, 16, 27), "Path : Q.EXE");
  EXPECT_EQ(Row(14, 16, 24), "Comm : -Y");
}

// Upper-casing belongs to Enter: an emptied field confirmed with Enter turns 'm' into 'M', while
// Esc leaves the 'm' untouched.
TEST_F(SubMenuWindowTest, AbbreviationEditCases) {
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;  // on the abbreviation field
    char abbr;
  };
  const Case cases[] = {
      {"a letter typed replaces it", {'k', key::kEnter}, 'K'},
      {"an emptied field keeps the letter", {key::kCtrlY, key::kEnter}, 'M'},
      {"Esc keeps the letter as it was", {'k', key::kEsc}, 'm'},
      {"a digit is stored as typed", {'7', key::kEnter}, '7'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open({Sub('m', "T")});
    platform.PushKey(key::kSpace);
    for (KeyCode k : c.keys) platform.PushKey(k);
    // Esc passes over title, path and command, so only the abbreviation can differ afterwards.
    for (int i = 0; i < 3; ++i) platform.PushKey(key::kEsc);
    menu_.HandleKey();
    EXPECT_EQ(menu_.Abbr, c.abbr);
    EXPECT_EQ(windowstest::CurrentEntry<SubMenuEntry>(menu_)[1], static_cast<std::uint8_t>(c.abbr));
  }
  // The digit is never found: digits do not start the letter search.
  EXPECT_EQ(Press('7'), '7');
}

TEST_F(SubMenuWindowTest, AbbreviationIsTakenEvenWithLengthZero) {
  SubMenuEntry entry = Sub('Z', "TITLE", "PATH");
  // A length of 0 leaves title and path empty although their bytes are filled in, but the letter
  // is read from byte 1 whatever the length says.
  entry[0] = 0;
  Open({entry});
  EXPECT_EQ(menu_.Abbr, 'Z');
  EXPECT_EQ(menu_.Title, "");
  EXPECT_EQ(menu_.Path, "");
  EXPECT_EQ(Press('z'), key::kEnter);
}

TEST_F(SubMenuWindowTest, EscOnlyEditOfAShortCommandKeepsItShort) {
  SubMenuEntry entry = Sub('A', "T", "PROG.EXE", "/Q");
  // 1 + 40 + 40 + 2 = 83: the length ends the command after two characters, and the padding behind
  // it does not count. Going through the box with Esc marks the list modified but must not stretch
  // the length to 101.
  entry[0] = 83;  // the command is "/Q"
  Open({entry});
  platform.PushKey(key::kSpace);
  for (int i = 0; i < 4; ++i) platform.PushKey(key::kEsc);
  menu_.HandleKey();
  EXPECT_TRUE(menu_.IsModified());
  EXPECT_EQ(windowstest::CurrentEntry<SubMenuEntry>(menu_)[0], 83);
  EXPECT_EQ(menu_.CommandText(), console::PadRight("PROG.EXE", 40) + "/Q");
}

TEST_F(SubMenuWindowTest, CommandTextIsPathThenCommand) {
  Open({Sub('A', "T", "PROG.EXE", "/Q")});
  EXPECT_EQ(menu_.CommandText(), console::PadRight("PROG.EXE", 40) + console::PadRight("/Q", 20));
}

}  // namespace

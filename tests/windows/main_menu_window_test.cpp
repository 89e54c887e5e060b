// The main menu: its lines, digit selection, the edit box and the codes that
// HandleKey hands to the main loop.
#include "windows/main_menu_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_codes.h"
#include "tests/windows/menu_test_support.h"

namespace {

using console::KeyCode;
namespace key = console::key;
using windows::MainMenuWindow;
using windows::MenuEntry;
using windowstest::Main;

// HeadlessDesk supplies the platform and the console. As a base class it is built before menu_,
// which takes that console in its constructor.
class MainMenuWindowTest : public ::testing::Test, public windowstest::HeadlessDesk {
 protected:
  // Ten entries fill exactly one page, one for each digit 0 to 9.
  void SetUpTen() {
    std::vector<MenuEntry> entries;
    for (int i = 1; i <= 10; ++i) entries.push_back(Main("CHOICE " + std::to_string(i), "PROG" + std::to_string(i)));
    windowstest::FillWindow(menu_, entries);
    menu_.ShowPage(1);
  }
  KeyCode Press(KeyCode k) {
    // The key is queued first because HandleKey reads it from the platform; the result is the code
    // the main loop would get.
    platform.PushKey(k);
    return menu_.HandleKey();
  }
  // The row of page line k.
  std::string Line(int k) { return Row(4 + (k - 1) * 2, 3, 30); }

  MainMenuWindow menu_{console};
};

TEST_F(MainMenuWindowTest, LinesShowTheDigitTitleAndHighlight) {
  SetUpTen();
  EXPECT_EQ(Line(1), console::PadRight("0 - CHOICE 1", 28));
  EXPECT_EQ(Line(10), console::PadRight("9 - CHOICE 10", 28));
  EXPECT_EQ(Attr(3, 4), windowstest::kHighlightAttr);
  EXPECT_EQ(Attr(30, 4), windowstest::kHighlightAttr);
  EXPECT_EQ(Attr(3, 6), windowstest::kNormalAttr);
}

TEST_F(MainMenuWindowTest, DigitSelectsTheLineShownWithIt) {
  SetUpTen();
  EXPECT_EQ(Press('3'), key::kEnter);
  EXPECT_EQ(menu_.CurrentIndex(), 4);
  EXPECT_EQ(menu_.CursorLine, 4);
  EXPECT_EQ(menu_.Title, console::PadRight("CHOICE 4", 20));
  EXPECT_EQ(Attr(3, 10), windowstest::kHighlightAttr);
  EXPECT_EQ(Attr(3, 4), windowstest::kNormalAttr);
  EXPECT_EQ(Press('0'), key::kEnter);
  EXPECT_EQ(menu_.CurrentIndex(), 1);
  EXPECT_EQ(Press('9'), key::kEnter);
  EXPECT_EQ(menu_.CurrentIndex(), 10);
  EXPECT_EQ(menu_.TopIndex + menu_.CursorLine - 1, menu_.CurIndex);
}

TEST_F(MainMenuWindowTest, DigitForALineNotShownSelectsNothing) {
  windowstest::FillWindow(menu_, std::vector<MenuEntry>{Main("A"), Main("B"), Main("C")});
  menu_.ShowPage(1);
  EXPECT_EQ(Press('7'), key::kQuestion);
  EXPECT_EQ(menu_.CurrentIndex(), 1);
  EXPECT_EQ(menu_.CursorLine, 1);
  EXPECT_EQ(Press('2'), key::kEnter);
  EXPECT_EQ(menu_.CurrentIndex(), 3);
}

TEST_F(MainMenuWindowTest, DigitsOnASecondPageOfADamagedMenuPickItsLines) {
  std::vector<MenuEntry> entries;
  for (int i = 1; i <= 13; ++i) entries.push_back(Main("E" + std::to_string(i)));
  windowstest::FillWindow(menu_, entries);
  menu_.ShowPage(1);
  // Puts the bar on entry 10, the last line of page 1, so that the next Down crosses to page 2.
  Press('9');
  EXPECT_EQ(Press(key::kDown), key::kQuestion);  // onto page 2: entries 11..13
  EXPECT_EQ(menu_.CurrentIndex(), 11);
  EXPECT_EQ(Line(1), console::PadRight("0 - E11", 28));
  // Digits count from the top of the page shown: page 2 starts at entry 11, so digit 2 picks 11 +
  // 2 = 13.
  EXPECT_EQ(Press('2'), key::kEnter);
  EXPECT_EQ(menu_.CurrentIndex(), 13);
  EXPECT_EQ(Press('5'), key::kQuestion);  // no sixth line on this page
  EXPECT_EQ(Press('0'), key::kEnter);
  EXPECT_EQ(menu_.CurrentIndex(), 11);
  EXPECT_EQ(menu_.TopIndex + menu_.CursorLine - 1, menu_.CurIndex);
}

TEST_F(MainMenuWindowTest, HandleKeyResults) {
  SetUpTen();
  struct Case {
    KeyCode key;
    KeyCode result;
    int indexAfter;
  };
  // The cases run in order on one menu, so each index builds on the one before: Down, Down, Up
  // ends on 2 and the rest stay there. Up and Down are used up here; the other keys go back to the
  // caller unchanged, PgUp and PgDn included.
  const Case cases[] = {
      {key::kPlus, key::kPlus, 1},   {key::kMinus, key::kMinus, 1}, {key::kDown, key::kQuestion, 2},
      {key::kDown, key::kQuestion, 3}, {key::kUp, key::kQuestion, 2}, {key::kEsc, key::kEsc, 2},
      {key::kEnter, key::kEnter, 2}, {key::kF1, key::kF1, 2},       {key::kF10, key::kF10, 2},
      {key::kAltL, key::kAltL, 2},   {key::kPgDn, key::kPgDn, 2},   {key::kPgUp, key::kPgUp, 2},
      {'x', 'x', 2},                 {key::kInsert, key::kInsert, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    EXPECT_EQ(Press(c.key), c.result);
    EXPECT_EQ(menu_.CurrentIndex(), c.indexAfter);
  }
}

TEST_F(MainMenuWindowTest, InactiveWindowReadsNoKey) {
  SetUpTen();
  menu_.SetActive(false);
  platform.PushKey('3');
  EXPECT_EQ(menu_.HandleKey(), key::kQuestion);
  // The key is still queued, so an inactive window leaves it for whoever reads next.
  EXPECT_EQ(platform.PendingBytes(), 1u);
  EXPECT_EQ(menu_.CurrentIndex(), 1);
}

TEST_F(MainMenuWindowTest, SpaceOnTheFirstAndLastEntryOpensNoBox) {
  SetUpTen();
  // The whole page is compared, so even a box drawn and left standing elsewhere would show. No
  // further key is queued either: an opened box would run out of keys and throw.
  const auto onFirst = platform.Page().bytes;
  EXPECT_EQ(Press(key::kSpace), key::kQuestion);
  EXPECT_EQ(platform.Page().bytes, onFirst);
  // Entry 10 is the one meant by the last entry. Being last in a shorter menu does not count:
  // tests below edit entry 2 of two.
  Press('9');
  const auto onLast = platform.Page().bytes;
  EXPECT_EQ(Press(key::kSpace), key::kQuestion);
  EXPECT_EQ(platform.Page().bytes, onLast);
  EXPECT_FALSE(menu_.IsModified());
  EXPECT_EQ(platform.PendingBytes(), 0u);
}

TEST_F(MainMenuWindowTest, EditBoxShowsTheThreeFields) {
  SetUpTen();
  Press('4');  // entry 5
  platform.PushKey(key::kSpace);
  // With no key left after the space, the exception breaks off the edit while the box is still on
  // the screen, where the checks below can read it.
  EXPECT_THROW(menu_.HandleKey(), terminal::KeyScriptExhausted);  // waiting in the title field
  EXPECT_EQ(Row(10, 15, 15), "\xDA");
  EXPECT_EQ(Row(14, 65, 65), "\xD9");
  EXPECT_EQ(Row(11, 16, 22), "Title: ");
  EXPECT_EQ(Row(12, 16, 29), "Path : PROG5  ");
  EXPECT_EQ(Row(13, 16, 22), "Comm : ");
  EXPECT_EQ(Attr(16, 11), windowstest::kHighlightAttr);
}

TEST_F(MainMenuWindowTest, EscOnEveryFieldChangesNothingButSetsModified) {
  SetUpTen();
  Press('4');
  const MenuEntry before = windowstest::CurrentEntry<MenuEntry>(menu_);
  const auto screen = platform.Page().bytes;
  platform.PushKey(key::kSpace);
  // One Esc for each field: Esc keeps that field's text and goes on to the next, it does not leave
  // the box.
  for (int i = 0; i < 3; ++i) platform.PushKey(key::kEsc);
  EXPECT_EQ(menu_.HandleKey(), key::kQuestion);
  // Modified is set by going through the box, not by comparing the texts, so an edit without
  // changes still counts as one.
  EXPECT_TRUE(menu_.IsModified());
  EXPECT_EQ(windowstest::CurrentEntry<MenuEntry>(menu_), before);
  // The box saves the screen before it is drawn; a count of 0 shows the saved copy was taken back.
  EXPECT_EQ(console.SavedScreens(), 0u);
  EXPECT_EQ(platform.Page().bytes, screen);  // box gone, line redrawn highlighted
}

TEST_F(MainMenuWindowTest, TypedPathIsStoredInUpperCaseAndPadded) {
  SetUpTen();
  Press('1');  // entry 2
  platform.PushKey(key::kSpace);
  platform.PushKey(key::kEsc);         // title kept
  platform.PushKey(key::kCtrlY);       // path emptied
  platform.PushText("submenu");
  platform.PushKey(key::kEnter);
  platform.PushKey(key::kEsc);         // command kept
  EXPECT_EQ(menu_.HandleKey(), key::kQuestion);
  EXPECT_EQ(menu_.Path, "SUBMENU" + std::string(33, ' '));
  EXPECT_TRUE(menu_.IsSubmenu());
  const MenuEntry entry = windowstest::CurrentEntry<MenuEntry>(menu_);
  // Byte 0 is the length of the text: 20 for the title, 40 for the path and 20 for the command.
  // The title therefore fills bytes 1 to 20, the path 21 to 60 and the command 61 to 80.
  EXPECT_EQ(entry[0], 80);
  EXPECT_EQ(std::string(entry.begin() + 21, entry.begin() + 61), "SUBMENU" + std::string(33, ' '));
  EXPECT_EQ(std::string(entry.begin() + 1, entry.begin() + 21), console::PadRight("CHOICE 2", 20));
  EXPECT_EQ(Line(2), console::PadRight("1 - CHOICE 2", 28));
  EXPECT_EQ(Attr(3, 6), windowstest::kHighlightAttr);
}

TEST_F(MainMenuWindowTest, IsSubmenuLooksAtTheFirstSevenCharacters) {
  struct Case {
    const char* path;
    bool submenu;
  };
  // The test is on capitals and at the very start, and what follows does not matter, so SUBMENUX
  // counts. Path is set directly here; text typed in the edit box would have had the marker turned
  // into capitals.
  const Case cases[] = {{"SUBMENU", true},  {"SUBMENU MORE", true}, {"SUBMENUX", true},
                        {"SUBMEN", false},  {"submenu", false},     {" SUBMENU", false},
                        {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    menu_.Path = c.path;
    EXPECT_EQ(menu_.IsSubmenu(), c.submenu);
  }
}

TEST_F(MainMenuWindowTest, CommandTextIsTheFullPathThenTheCommand) {
  SetUpTen();
  Press('2');  // entry 3
  platform.PushKey(key::kSpace);
  platform.PushKey(key::kEsc);
  platform.PushKey(key::kCtrlY);
  platform.PushText("c:\\bin\\ed.ex");  // 12 characters
  platform.PushKey(key::kEnter);
  platform.PushText("-x");
  platform.PushKey(key::kEnter);
  menu_.HandleKey();
  // The path keeps its padding, 12 + 28 = 40, so the command always starts at the same place; 2 +
  // 18 = 20 follow. The path also keeps its lower case.
  const std::string expected = "c:\\bin\\ed.ex" + std::string(28, ' ') + "-x" + std::string(18, ' ');
  EXPECT_EQ(menu_.CommandText(), expected);
  EXPECT_EQ(menu_.CommandText().size(), 60u);
}

TEST_F(MainMenuWindowTest, ShortEntryTextYieldsShortFields) {
  MenuEntry entry = Main("TWENTY CHARS TITLE..", "PATHPATH", "COMM");
  // The length byte decides what is read: after 20 for the title, 5 characters are left for the
  // path and none for the command, although the bytes behind them are filled.
  entry[0] = 25;  // title and five characters of the path
  windowstest::FillWindow(menu_, std::vector<MenuEntry>{entry});
  EXPECT_EQ(menu_.Title, "TWENTY CHARS TITLE..");
  EXPECT_EQ(menu_.Path, "PATHP");
  EXPECT_EQ(menu_.Comm, "");
  entry[0] = 0;
  windowstest::FillWindow(menu_, std::vector<MenuEntry>{entry});
  EXPECT_EQ(menu_.Title, "");
}

TEST_F(MainMenuWindowTest, EditingAShortEntryKeepsEveryFieldInItsPlace) {
  MenuEntry entry = Main("T", "P", "C");
  entry[0] = 25;
  // The first entry opens no edit box, so a filler goes before the entry to be edited.
  windowstest::FillWindow(menu_, std::vector<MenuEntry>{Main("M"), entry});
  menu_.ShowPage(1);
  Press('1');
  platform.PushKey(key::kSpace);
  platform.PushKey(key::kEsc);
  platform.PushKey(key::kEsc);
  platform.PushText("new");
  platform.PushKey(key::kEnter);
  menu_.HandleKey();
  menu_.GoFirst();
  menu_.GoNext();  // unpack the stored entry again
  // The path was read as 5 characters. Had it been joined to the command without filling it to 40,
  // "new" would be stored inside the path's place.
  EXPECT_EQ(menu_.Comm, console::PadRight("new", 20));
  EXPECT_EQ(menu_.Path, console::PadRight("P", 40));
}

// An edit with Esc on every field keeps a short command short: the text
// ends where Comm ends, so the command handed off is the path and the
// command as read (40 + 3 here, not 60). Title and Path are still filled to
// their widths, so no field moves.
TEST_F(MainMenuWindowTest, EscOnlyEditOfAShortCommandKeepsItShort) {
  struct Case {
    std::uint8_t length;  // of the stored text
    std::size_t commandText;
    std::uint8_t storedLength;
  };
  // Length 63 leaves 3 characters of command, giving 40 + 3 = 43. Length 30 cuts the path to 10
  // characters and leaves no command; the path is filled up again, so the entry grows to 20 + 40 =
  // 60.
  for (const Case c : {Case{60, 40, 60}, Case{63, 43, 63}, Case{80, 60, 80}, Case{30, 40, 60}}) {
    SCOPED_TRACE(static_cast<int>(c.length));
    MenuEntry entry = Main("TITLE", "PROG.EXE", "ABC");
    entry[0] = c.length;
    windowstest::FillWindow(menu_, std::vector<MenuEntry>{Main("M"), entry});
    menu_.ShowPage(1);
    Press('1');
    for (int i = 0; i < 4; ++i) platform.PushKey(i == 0 ? key::kSpace : key::kEsc);
    menu_.HandleKey();
    EXPECT_TRUE(menu_.IsModified());
    const MenuEntry stored = windowstest::CurrentEntry<MenuEntry>(menu_);
    EXPECT_EQ(stored[0], c.storedLength);
    menu_.GoFirst();
    menu_.GoNext();  // unpack the stored entry again
    EXPECT_EQ(menu_.CommandText().size(), c.commandText);
    EXPECT_EQ(menu_.CommandText().substr(0, 40), console::PadRight(c.length > 28 ? "PROG.EXE" : "", 40));
  }
  // Comm ended with Enter is padded: the full text.
  windowstest::FillWindow(menu_, std::vector<MenuEntry>{Main("M"), Main("T", "P", "")});
  menu_.ShowPage(1);
  Press('1');
  platform.PushKey(key::kSpace);
  platform.PushKey(key::kEsc);
  platform.PushKey(key::kEsc);
  platform.PushText("x");
  platform.PushKey(key::kEnter);
  menu_.HandleKey();
  // Enter fills the one typed character to 20, so the length is 80 and not 61.
  EXPECT_EQ(windowstest::CurrentEntry<MenuEntry>(menu_)[0], 80);
  EXPECT_EQ(menu_.CommandText().size(), 60u);
}

TEST_F(MainMenuWindowTest, EmptyMenuShowsABlankBarAndIgnoresDigitsAndSpace) {
  menu_.ShowPage(1);
  EXPECT_EQ(Line(1), std::string(28, ' '));
  EXPECT_EQ(Press('5'), key::kQuestion);
  // No key is queued after the space, so the window must see that there is no entry before it
  // opens a box.
  EXPECT_EQ(Press(key::kSpace), key::kQuestion);
  EXPECT_EQ(Press(key::kDown), key::kQuestion);
  EXPECT_EQ(menu_.CurrentIndex(), 0);
  EXPECT_FALSE(menu_.IsModified());
}

}  // namespace

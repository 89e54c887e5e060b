// EditLine: a table of key sequences and what they leave behind.
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <vector>

#include "tests/console/console_fixture.h"

namespace console::testing {
namespace {

// The field starts at column 10 so that the row has cells on both sides of it. The widest case,
// 16, ends at column 25, and both sides are checked for stray writes.
constexpr int kColumn = 10;
constexpr int kRow = 5;
// Stands where a key code would, so it must differ from every terminator. It is the value `result`
// keeps when EditLine throws instead of returning.
constexpr int kStillEditing = -1;

struct EditCase {
  const char* name;
  std::string text;  // text passed in
  int width;
  bool masked;
  // Queued in full before the call. Without a terminator among them the script runs dry inside the
  // editor, which is how a row looks at a field that is still open.
  std::vector<KeyCode> keys;
  // Expected: the text; the field on screen ('#' = fill glyph); the result
  // key, or kStillEditing when the keys run out inside the editor (the
  // field then shows the state during editing); the cursor offset within
  // the field while still editing; the bells.
  std::string text_out;
  std::string field;
  int result;
  // Compared only when result is kStillEditing; the rows that end with a key carry a 0 here that
  // nothing reads.
  int cursor;
  int bells;
};

// Goes through plain char, so where char is signed a byte from 128 up arrives as a negative
// number. The row for the upper half therefore lists its codes as integers.
std::vector<KeyCode> Keys(const std::string& typed) { return {typed.begin(), typed.end()}; }
std::vector<KeyCode> Keys(std::initializer_list<KeyCode> keys) { return keys; }
std::vector<KeyCode> operator+(std::vector<KeyCode> a, const std::vector<KeyCode>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

using namespace key;

// Every row starts in insert mode with the cursor at offset 0. The unused part of the field shows
// fill while editing and blanks once a terminator has ended it: AB in width 4 is "AB##", then "AB
// ". In a full field the cursor decides what happens: X typed at 0 into ABCD pushes out the D and
// gives XABC, but E typed at offset 4, behind the last cell, changes nothing and beeps.
const std::vector<EditCase> kCases = {
    {"empty field of 16 shows 16 fill glyphs", "", 16, false, {}, "", Repeat('#', 16), kStillEditing, 0, 0},
    {"abc then Enter leaves abc and 13 blanks", "", 16, false, Keys("abc\r"), "abc", "abc" + Repeat(' ', 13), kEnter,
     0, 0},
    {"text passed in is shown with fill behind it", "AB", 5, false, {}, "AB", "AB###", kStillEditing, 0, 0},
    {"masked typing shows one mask per character", "", 16, true, Keys("Secret\r"), "Secret",
     "******" + Repeat(' ', 10), kEnter, 0, 0},
    {"masked while editing", "", 8, true, Keys("ab"), "ab", "**######", kStillEditing, 2, 0},
    {"masked text passed in and backspace", "XYZ", 6, true, Keys({kEnd, kBackspace}), "XY", "**####", kStillEditing,
     2, 0},
    {"Esc keeps the text as far as edited", "HELLO", 10, false, Keys({kEnd}) + Keys("!\x1b"), "HELLO!",
     "HELLO!    ", kEsc, 0, 0},
    {"insert into a full field at 0 drops the last character", "ABCD", 4, false, Keys("X\r"), "XABC", "XABC", kEnter,
     0, 0},
    {"insert in the middle moves the rest right", "ABCD", 6, false, Keys({kRight, kRight}) + Keys("X"), "ABXCD",
     "ABXCD#", kStillEditing, 3, 0},
    {"insert at the end of a full field beeps", "ABCD", 4, false, Keys({kEnd}) + Keys("E"), "ABCD", "ABCD",
     kStillEditing, 4, 1},
    {"overtype replaces", "ABCD", 4, false, Keys({kInsert}) + Keys("xy\r"), "xyCD", "xyCD", kEnter, 0, 0},
    {"overtype at the end appends", "AB", 4, false, Keys({kInsert, kEnd}) + Keys("C"), "ABC", "ABC#", kStillEditing,
     3, 0},
    {"overtype at position = width beeps", "AB", 4, false, Keys({kInsert, kEnd}) + Keys("CDE\r"), "ABCD", "ABCD",
     kEnter, 0, 1},
    {"Insert twice is insert again", "ABCD", 6, false, Keys({kInsert, kInsert}) + Keys("X"), "XABCD", "XABCD#",
     kStillEditing, 1, 0},
    {"Ctrl-Y at 0 empties the field", "ABCD", 6, false, Keys({kCtrlY}), "", "######", kStillEditing, 0, 0},
    {"Ctrl-Y in the middle cuts the rest", "ABCD", 6, false, Keys({kRight, kRight, kCtrlY}), "AB", "AB####",
     kStillEditing, 2, 0},
    {"Ctrl-Y at the end changes nothing", "ABCD", 6, false, Keys({kEnd, kCtrlY}), "ABCD", "ABCD##", kStillEditing, 4,
     0},
    {"Backspace at 3 of ABCD leaves ABD on D", "ABCD", 6, false, Keys({kRight, kRight, kRight, kBackspace}), "ABD",
     "ABD###", kStillEditing, 2, 0},
    {"Backspace at the end of a full field", "ABCD", 4, false, Keys({kEnd, kBackspace}), "ABC", "ABC#",
     kStillEditing, 3, 0},
    {"Backspace at 0 beeps", "AB", 4, false, Keys({kBackspace, kEnter}), "AB", "AB  ", kEnter, 0, 1},
    {"Left at 0 and Right at the end beep", "AB", 4, false, Keys({kLeft, kEnd, kRight, kEnter}), "AB", "AB  ",
     kEnter, 0, 2},
    {"Left and Right move within the text", "ABC", 5, false, Keys({kRight, kRight, kLeft}), "ABC", "ABC##",
     kStillEditing, 1, 0},
    {"Home and End", "ABC", 5, false, Keys({kEnd}) + Keys("X") + Keys({kHome}) + Keys("Y\r"), "YABCX", "YABCX",
     kEnter, 0, 0},
    {"Delete removes the character under the cursor", "ABCD", 6, false, Keys({kRight, kDelete}), "ACD", "ACD###",
     kStillEditing, 1, 0},
    {"Delete in a full field", "ABCD", 4, false, Keys({kDelete}), "BCD", "BCD#", kStillEditing, 0, 0},
    {"Delete at the end does nothing and does not beep", "AB", 4, false, Keys({kEnd, kDelete, kEnter}), "AB", "AB  ",
     kEnter, 0, 0},
    {"width 1: the first character replaces, a second beeps", "X", 1, false, Keys("YZ\r"), "Y", "Y", kEnter, 0, 1},
    {"width 1 in overtype", "X", 1, false, Keys({kInsert}) + Keys("YZ\r"), "Y", "Y", kEnter, 0, 1},
    {"width 1 empty", "", 1, false, Keys("5\r"), "5", "5", kEnter, 0, 0},
    {"other keys do nothing", "AB", 4, false, Keys({kF1, kUp, kPgDn, 9, 127, kAltL, kF10, kEnter}), "AB",
     "AB  ", kEnter, 0, 0},
    {"characters of the upper half are typed", "", 6, false, Keys({0x82, 0xA4, 0x81, 0xAB, 0xE3, kEnter}),
     "\x82\xA4\x81\xAB\xE3", "\x82\xA4\x81\xAB\xE3 ", kEnter, 0, 0},
    {"the codes of command keys act as those keys", "AB", 4, false, Keys({kEnd, kLeft, kDelete}) + Keys("\r"), "A",
     "A   ", kEnter, 0, 0},
    {"a text longer than the field is cut to it", "ABCDEF", 4, false, Keys({kEnter}), "ABCD", "ABCD", kEnter, 0, 0},
};

class LineEditorTest : public ConsoleTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(LineEditorTest, KeysLeaveTextScreenAndResult) {
  const EditCase& c = GetParam();
  // Two different attributes, so that a field cell the editor failed to redraw keeps 0x1E and
  // shows up in the attribute check below. The dots do the same for text written outside the
  // field.
  console_.SetAttribute(0x1E);
  console_.WriteAt(1, kRow, Repeat('.', 80));
  console_.SetAttribute(0x34);
  for (const KeyCode k : c.keys) platform_.PushKey(k);
  std::string text = c.text;
  int result = kStillEditing;
  // The text is passed by reference and checked even after the exception, so EditLine must have
  // stored the edits made so far when it is left this way.
  try {
    result = EditLine(console_, text, kColumn, kRow, c.width, {kEnter, kEsc}, c.masked);
  } catch (const terminal::KeyScriptExhausted&) {
  }
  EXPECT_EQ(text, c.text_out);
  // The last column is inclusive: width 4 reads columns 10 to 13. Row turns byte 176 back into
  // '#'; the upper-half bytes in the table are none of the box glyphs it maps, so they come
  // through unchanged.
  EXPECT_EQ(Row(kRow, kColumn, kColumn + c.width - 1), c.field);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(platform_.Bells(), c.bells);
  // The offset may equal the width: offset 4 in a field of 4 puts the cursor at column 14, one
  // cell behind the field.
  if (c.result == kStillEditing) {
    EXPECT_EQ(console_.WhereX(), kColumn + c.cursor);
    EXPECT_EQ(console_.WhereY(), kRow);
  }
  // Nothing outside the field is touched, and the field is in the colours
  // in force.
  EXPECT_EQ(Row(kRow, 1, kColumn - 1), Repeat('.', kColumn - 1));
  // For width 4 this is columns 14 to 80, which makes 80 - 10 - 4 + 1 = 67 dots.
  EXPECT_EQ(Row(kRow, kColumn + c.width, 80), Repeat('.', 80 - kColumn - c.width + 1));
  EXPECT_EQ(AttrRow(kRow, 0x34, kColumn, kColumn + c.width - 1), Repeat('.', c.width));
}

INSTANTIATE_TEST_SUITE_P(Keys, LineEditorTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EditCase>& param) {
                           // GoogleTest takes only letters, digits and underscores in a parameter
                           // name, and the names must be unique. Two rows whose names differ just
                           // in blanks or punctuation would collide here.
                           std::string name;
                           for (const char ch : std::string(param.param.name)) {
                             // The cast matters because isalnum is undefined for negative values
                             // other than EOF.
                             if (std::isalnum(static_cast<unsigned char>(ch))) name.push_back(ch);
                           }
                           return name;
                         });

class LineEditorCursorTest : public ConsoleTest {
 protected:
  // Runs the editor until the keys run out and returns the shape then.
  terminal::CursorShape ShapeWhileEditing(const std::vector<KeyCode>& keys) {
    for (const KeyCode k : keys) platform_.PushKey(k);
    std::string text = "ABC";
    // Leaving by exception does not restore the cursor, so the shape read afterwards is the one in
    // force at the last key.
    EXPECT_THROW(EditLine(console_, text, kColumn, kRow, 10, {kEnter, kEsc}), terminal::KeyScriptExhausted);
    return platform_.Page().cursorShape;
  }
};

TEST_F(LineEditorCursorTest, ColourOvertypeIsABlockAndInsertReturnsTheUnderlineAtOnce) {
  platform_.SetColour(true);
  EXPECT_EQ(ShapeWhileEditing({kInsert}), (terminal::CursorShape{0, 7, 0}));
  // The call before left the block on the page, so the underline seen here was really set by the
  // second Insert.
  EXPECT_EQ(ShapeWhileEditing({kInsert, kInsert}), (terminal::CursorShape{6, 7, 0}));
}

TEST_F(LineEditorCursorTest, MonochromeKeepsTheBlockUntilTheEditingEnds) {
  platform_.SetColour(false);
  EXPECT_EQ(ShapeWhileEditing({kInsert}), (terminal::CursorShape{0, 13, 0}));
  EXPECT_EQ(ShapeWhileEditing({kInsert, kInsert}), (terminal::CursorShape{0, 13, 0}));
  platform_.PushKey(kInsert);
  platform_.PushKey(kEnter);
  std::string text;
  EditLine(console_, text, kColumn, kRow, 10, {kEnter, kEsc});
  EXPECT_EQ(platform_.Page().cursorShape, (terminal::CursorShape{11, 12, 0}));
}

TEST_F(LineEditorCursorTest, EveryCallStartsInInsertModeAndEndsWithTheNormalCursor) {
  std::string text = "AB";
  platform_.PushKey(kInsert);
  platform_.PushKey(kEsc);
  EditLine(console_, text, kColumn, kRow, 4, {kEnter, kEsc});
  EXPECT_EQ(platform_.Page().cursorShape, (terminal::CursorShape{6, 7, 0}));
  // Overtype carried over from the first call would give XB; XAB shows that the mode was reset.
  platform_.PushText("X\r");
  EditLine(console_, text, kColumn, kRow, 4, {kEnter, kEsc});
  EXPECT_EQ(text, "XAB");
}

TEST_F(LineEditorCursorTest, AnyTerminatorEndsTheEditingAfterItsAction) {
  std::string text = "AB";
  platform_.PushText("C");
  platform_.PushKey(kUp);
  // Up ends the editing because this call lists it; in the table above, where it is not listed, it
  // does nothing.
  EXPECT_EQ(EditLine(console_, text, kColumn, kRow, 4, {kEnter, kEsc, kUp, kF10}), kUp);
  EXPECT_EQ(text, "CAB");
  // A printable terminator is typed first, then ends the editing.
  platform_.PushText("Y");
  EXPECT_EQ(EditLine(console_, text, kColumn, kRow, 4, {kEnter, kEsc, 'Y'}), 'Y');
  EXPECT_EQ(text, "YCAB");
}

// Pasted text (bracketed paste) is typed text: line ends never end the
// field, what does not fit is dropped with one bell per paste, and outside
// an edit field a paste is no keys at all.
class LineEditorPasteTest : public ConsoleTest {
 protected:
  KeyCode Edit(std::string& text, int width) { return EditLine(console_, text, kColumn, kRow, width, {kEnter, kEsc}); }
};

TEST_F(LineEditorPasteTest, PastedTextIsTypedAndNeverEndsTheField) {
  std::string text = "AB";
  platform_.PushKey(kEnd);
  platform_.PushPaste("CD E\x82");  // the key decoder made a blank of a line end
  platform_.PushText("F\r");
  EXPECT_EQ(Edit(text, 10), kEnter);
  // The literal is split because a hex escape takes every hex digit that follows, and F is one.
  EXPECT_EQ(text, "ABCD E\x82" "F");
  EXPECT_EQ(platform_.Bells(), 0);
  EXPECT_FALSE(platform_.AcceptingPaste()) << "only while the field reads";
}

TEST_F(LineEditorPasteTest, OverflowIsDroppedWithOneBellPerPaste) {
  for (const bool insert : {true, false}) {
    SCOPED_TRACE(insert ? "insert" : "overtype");
    std::string text = "XY";
    if (!insert) platform_.PushKey(kInsert);
    platform_.PushPaste("0123456789");
    platform_.PushPaste("abc");
    platform_.PushText("\r");
    // Both passes share one platform, so the bell count runs on and only the difference belongs to
    // this pass.
    const int bellsBefore = platform_.Bells();
    EXPECT_EQ(Edit(text, 6), kEnter);
    // Insert at 0 keeps XY behind the paste; overtype writes over them.
    EXPECT_EQ(text, insert ? "0123XY" : "012345");
    EXPECT_EQ(platform_.Bells() - bellsBefore, 2) << "one for each paste that overflowed";
  }
}

TEST_F(LineEditorPasteTest, APasteOutsideAFieldIsNoKeys) {
  platform_.PushPaste("8\r");
  platform_.PushKey('5');
  EXPECT_TRUE(console_.KeyWaiting());
  EXPECT_EQ(console_.ReadKeyCode(), '5');
  // The paste was discarded on the way to the 5, not put back behind it.
  EXPECT_FALSE(console_.KeyWaiting());
  // Typed ahead of a field, the paste waits for it.
  platform_.PushKey(kEnd);
  platform_.PushPaste("Z");
  platform_.PushText("\r");
  std::string text = "A";
  // End is taken here, outside the field, so the editor never sees it. The paste goes in at offset
  // 0 and gives ZA, not AZ.
  EXPECT_EQ(console_.ReadKeyCode(), kEnd);
  EXPECT_EQ(Edit(text, 4), kEnter);
  EXPECT_EQ(text, "ZA");
}

}  // namespace
}  // namespace console::testing

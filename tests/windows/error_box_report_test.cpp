// The engine's fatal report shown in the console's error box: the box on
// the screen, the key it waits for, the lines kept, and the time line of
// the report file dated by the console's clock.
#include "console/console.h"
#include "console/error_box.h"
#include "keyfiles/error_report.h"
#include "terminal/headless_platform.h"
#include "tests/keyfiles/keyfiles_fixture.h"

namespace keyfiles_test {
namespace {

using namespace keyfiles;

class ErrorReportTest : public KeyFilesTest {};

TEST_F(ErrorReportTest, TimeLineHasNoLeadingZeros) {
  terminal::HeadlessPlatform headless;
  platform::LocalTime t;
  t.year = 1993;
  t.month = 12;
  t.day = 21;
  t.hour = 9;
  t.minute = 5;
  t.second = 3;
  headless.SetTime(t);
  console::Console con(headless);
  console::ErrorBox box(con);
  SetErrorScreen(&box);
  // The box waits for a key, so one is queued before FatalError runs; it could not be pushed once
  // that call has started.
  headless.PushKey(13);
  SetStatusCode(32);
  ExpectFatal([] { FatalError("", 0); });
  const std::string text = fs_.Text("VIRIDED.ERR");
  // The comparison stops at the first CR LF. Hour 9, minute 5 and second 3 come out as 9:5:3, not
  // 09:05:03, after two blanks, and the date runs month/day/year.
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "Ravad Oredav Fatal Error generated at  9:5:3 12/21/1993");
}

TEST_F(ErrorReportTest, BoxOnTheScreenKeyWaitAndLinesKept) {
  terminal::HeadlessPlatform headless;
  console::Console con(headless);
  console::ErrorBox box(con);
  SetErrorScreen(&box);
  struct Case {
    int code;
    bool readOnly;
    std::string codeLine;
    std::string hint;
  };
  // Code 32 has no text, so its line is the bare number. In the read-only case the report file
  // cannot be written, which changes the hint.
  const Case cases[] = {
      {1003, false, "1003: Data File created with different record size", "See VIRIDED.ERR for more information"},
      {32, false, "32", "See VIRIDED.ERR for more information"},
      {2, true, "2: File not found", "Could not create error file VIRIDED.ERR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    fs_.SetReadOnly(c.readOnly);
    headless.Page() = terminal::VideoPage{};
    // Text is left on row 24 so that the blank-row check below proves the report clears that row.
    con.GotoXY(1, 24);
    con.Write("leftover text on line 24");
    const int bells = headless.Bells();
    headless.PushKey('x');
    SetStatusCode(c.code);
    ExpectFatal([] { FatalError("NEWS.DAT", 7); });
    EXPECT_EQ(headless.PendingBytes(), 0u);  // the key was read
    EXPECT_EQ(headless.Bells(), bells + 1);
    EXPECT_EQ(fs_.Exists("VIRIDED.ERR") && !fs_.Contents("VIRIDED.ERR").empty(), !c.readOnly);
    const std::string top = headless.RowText(18, 5, 75);
    // The cast matters where char is signed: 201 would come back as -55 and never match.
    EXPECT_EQ(static_cast<std::uint8_t>(top.front()), 201);
    EXPECT_EQ(static_cast<std::uint8_t>(top.back()), 187);
    EXPECT_EQ(headless.RowText(18, 29, 48), " Ravad Oredav Error ");
    EXPECT_EQ(static_cast<std::uint8_t>(headless.RowText(23, 5, 5)[0]), 200);
    EXPECT_EQ(static_cast<std::uint8_t>(headless.RowText(23, 75, 75)[0]), 188);
    EXPECT_EQ(static_cast<std::uint8_t>(headless.RowText(20, 5, 5)[0]), 186);
    EXPECT_EQ(headless.RowText(20, 8, 7 + static_cast<int>(c.codeLine.size())), c.codeLine);
    // The hint is centred by half its length, rounded down: 36 characters start at 7 + 33 - 18 - 1
    // = 21 and end at 56, 39 characters start at 20 and end at 58.
    const int hintColumn = 7 + 33 - static_cast<int>(c.hint.size() / 2) - 1;
    EXPECT_EQ(headless.RowText(22, hintColumn, hintColumn + static_cast<int>(c.hint.size()) - 1), c.hint);
    EXPECT_EQ(headless.RowText(24), std::string(80, ' '));
    // Stops the test before size() - 2 below could wrap round on a shorter list.
    ASSERT_GE(headless.KeptLines().size(), 2u);
    EXPECT_EQ(headless.KeptLines()[headless.KeptLines().size() - 2], c.codeLine);
    EXPECT_EQ(headless.KeptLines().back(), c.hint);
    KeyFilesInit();
  }
}

}  // namespace
}  // namespace keyfiles_test

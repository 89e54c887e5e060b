// The desk: its colour pairs, the frame of five boxes and the title bar.
#include "console/desk.h"

namespace console {

namespace {

// Colours of the PC text palette.
constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kCyan = 3;
constexpr int kRed = 4;
constexpr int kLightGrey = 7;
constexpr int kWhite = 15;

constexpr std::uint8_t kTeeRight = 195;  // ├
constexpr std::uint8_t kTeeLeft = 180;   // ┤
constexpr std::uint8_t kTeeUp = 193;     // ┴
constexpr std::uint8_t kTeeDown = 194;   // ┬

constexpr int kTitleColumn = 16;
constexpr int kDateColumn = 3;
constexpr int kClockColumn = 71;
constexpr int kTitleRow = 2;
constexpr std::size_t kDateShown = 12;     // "90.05.23 Wed"
constexpr std::size_t kUserNameMax = 16;   // a Str16

const std::string TitlePrefix(16, ' ');

void Joint(Console& console, int column, int row, std::uint8_t glyph) {
  console.WriteAt(column, row, std::string(1, static_cast<char>(glyph)));
}

}  // namespace

void DeskColours(Console& console) {
  console.TextColor(console.IsColour() ? kBlue : kBlack);
  console.TextBackground(kLightGrey);
}

void LineColours(Console& console, bool highlight) {
  if (!highlight) {
    DeskColours(console);
  } else if (console.IsColour()) {
    console.TextColor(kRed);
    console.TextBackground(kCyan);
  } else {
    console.TextColor(kWhite);
    console.TextBackground(kBlack);
  }
}

void DrawDeskFrame(Console& console) {
  DeskColours(console);
  console.ClrScr();
  console.DrawBox(2, 1, 79, 3);    // title bar
  console.DrawBox(2, 3, 31, 23);   // main menu
  console.DrawBox(31, 3, 79, 12);  // message center
  console.DrawHLine(32, 5, 78);
  console.DrawBox(31, 12, 79, 23);  // submenus
  console.DrawHLine(32, 14, 78);
  console.DrawBox(2, 23, 79, 25);  // ticker and status line
  Joint(console, 2, 3, kTeeRight);
  Joint(console, 2, 23, kTeeRight);
  Joint(console, 31, 12, kTeeRight);
  Joint(console, 79, 3, kTeeLeft);
  Joint(console, 79, 23, kTeeLeft);
  Joint(console, 79, 12, kTeeLeft);
  Joint(console, 31, 23, kTeeUp);
  Joint(console, 31, 3, kTeeDown);
}

void DrawTitle(Console& console, const std::string& userName) {
  DrawDeskFrame(console);
  DeskColours(console);
  // The name is a Str16; cutting it keeps a longer one off the clock.
  console.WriteAt(kTitleColumn, kTitleRow, TitlePrefix + "DESKHALL - " + TrimRight(userName.substr(0, kUserNameMax)));
  ShowDate(console);
  UpdateClock(console);
}

void ShowDate(Console& console) {
  console.RefreshDate();
  DeskColours(console);
  console.WriteAt(kDateColumn, kTitleRow, console.DateText().substr(0, kDateShown));
}

void UpdateClock(Console& console) {
  console.RefreshTime();
  // The date changes with the clock at midnight; a pass that misses the
  // second 00:00:00 keeps the old date.
  if (console.TimeText() == "00:00:00") ShowDate(console);
  DeskColours(console);
  console.WriteAt(kClockColumn, kTitleRow, console.TimeText());
  console.GotoXY(78, kTitleRow);
}

}  // namespace console

#include "console/error_box.h"

#include <algorithm>
#include <cstdint>

namespace console {

namespace {

void DrawBox(Console& con, const std::string& codeLine, const std::string& hint) {
  constexpr int kLeft = 5, kTop = 18, kRight = 75, kBottom = 23;
  constexpr std::uint8_t kBrightWhite = 0x0F;
  con.SetAttribute(kBrightWhite);
  for (int row = kTop; row <= kBottom; ++row) {
    std::string cells(static_cast<std::size_t>(kRight - kLeft + 1), ' ');
    if (row == kTop || row == kBottom) {
      std::fill(cells.begin(), cells.end(), static_cast<char>(205));  // ═
      cells.front() = static_cast<char>(row == kTop ? 201 : 200);    // ╔ ╚
      cells.back() = static_cast<char>(row == kTop ? 187 : 188);     // ╗ ╝
    } else {
      cells.front() = static_cast<char>(186);  // ║
      cells.back() = static_cast<char>(186);
    }
    con.WriteAt(kLeft, row, cells);
  }
  // Title centred in the top border: offset (71 div 2) - (20 div 2).
  con.WriteAt(kLeft + (71 / 2) - (20 / 2) - 1, kTop, " Ravad Oredav Error ");
  // Text area: columns 7..73, rows 19..22.
  constexpr int kAreaLeft = 7, kAreaTop = 19;
  con.WriteAt(kAreaLeft + 1, kAreaTop + 1, codeLine);
  con.WriteAt(kAreaLeft + 33 - static_cast<int>(hint.size() / 2) - 1, kAreaTop + 3, hint);
}

}  // namespace

void ErrorBox::ShowFatalReport(const std::string& codeLine, const std::string& hint) {
  console_.Beep();  // the 220 Hz tone of the PC speaker
  DrawBox(console_, codeLine, hint);
  (void)console_.ReadKeyRaw();
  console_.GotoXY(1, 24);
  console_.SetAttribute(static_cast<std::uint8_t>(console_.Attribute() & ~0x08));
  console_.ClrEol();
  // The box goes with the screen when the terminal is given back; the
  // report stays readable on the terminal.
  console_.Platform().KeepAfterExit(codeLine);
  console_.Platform().KeepAfterExit(hint);
}

}  // namespace console

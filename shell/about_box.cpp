/*
 * Shows a fixed notice over the desk and holds the program until Esc, then puts the saved screen
 * back.
 */
#include "shell/about_box.h"

#include "shell/run_state.h"

namespace shell {

const std::array<const char*, 4>& AboutLines() {
  static const std::array<const char*, 4> lines = {
      "deskhall " DESKHALL_VERSION,
      "a menu shell for a small network of workstations",
      "messages, news stations and menus on one desk",
      "Copyright (c) the deskhall developers",
  };
  return lines;
}

void AboutBox(RunState& run) {
  auto& console = run.Console;
  console.SaveScreen();
  console.DrawBox(10, 10, 70, 16);
  int row = 12;
  for (const char* line : AboutLines()) console.WriteAt(11, row++, line);
  console.WriteAt(60, 16, "<ESC>=Exit");
  // Other keys are read and dropped here, and the ticker and the polls stand still meanwhile.
  while (console.ReadKeyCode() != console::key::kEsc) {
  }
  console.RestoreScreen();
}

}  // namespace shell

// Test driver for the terminal platform's end-to-end tests: draws a known
// page (all 256 glyphs, the colour grid, a box), echoes the key bytes it
// reads on the last row, and ends on 'q' in the way its argument names.
//
//   terminal_driver [--end=return|exit|sigterm|segv] [--stdout=TEXT] [--blocking]
//
// Without --blocking keys are read like the shell's main loop does (key
// test, else a pause); with it by waiting in ReadKeyByte alone.
//
// Keys: 'q' ends, 'b' rings the bell, 'h' hides / shows the cursor, 's'
// switches block and underline cursor; byte 3 (Ctrl-C) ends with
// "Program terminated by user!" kept readable after the end.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "terminal/terminal_platform.h"

namespace {

void Write(terminal::VideoPage& page, int column, int row, const std::string& text, std::uint8_t attribute) {
  for (const char c : text) {
    if (column > terminal::VideoPage::kColumns) break;
    page.Char(column, row) = static_cast<std::uint8_t>(c);
    page.Attr(column, row) = attribute;
    ++column;
  }
}

void DrawTestPage(terminal::TerminalPlatform& terminal) {
  terminal::VideoPage& page = terminal.Page();
  for (int row = 1; row <= terminal::VideoPage::kRows; ++row) Write(page, 1, row, std::string(80, ' '), 0x07);
  Write(page, 1, 1, std::string("DRIVER ") + (terminal.IsColour() ? "colour" : "mono"), 0x1F);
  // Rows 3..10: byte 32 * (row - 3) + (column - 1).
  for (int byte = 0; byte < 256; ++byte) {
    page.Char(1 + byte % 32, 3 + byte / 32) = static_cast<std::uint8_t>(byte);
    page.Attr(1 + byte % 32, 3 + byte / 32) = 0x07;
  }
  // Rows 12..19: background 0..7, columns 1..16: foreground 0..15.
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      page.Char(1 + fg, 12 + bg) = static_cast<std::uint8_t>('A' + fg);
      page.Attr(1 + fg, 12 + bg) = static_cast<std::uint8_t>(fg | bg << 4);
    }
  }
  Write(page, 40, 12, "NORMAL", 0x07);
  Write(page, 50, 12, "BRIGHT", 0x0F);
  Write(page, 60, 12, "REVERS", 0x70);
  Write(page, 70, 12, "BLINK", 0xF0);
  // A box at columns 40..60, rows 21..23.
  Write(page, 40, 21, "\xDA" + std::string(19, '\xC4') + "\xBF", 0x07);
  Write(page, 40, 22, "\xB3" + std::string(19, ' ') + "\xB3", 0x07);
  Write(page, 40, 23, "\xC0" + std::string(19, '\xC4') + "\xD9", 0x07);
  Write(page, 1, 25, "KEYS:", 0x07);
  page.cursorColumn = 6;
  page.cursorRow = 25;
}

void ShowKeys(terminal::VideoPage& page, const std::vector<int>& keys) {
  // As many of the last keys as fit on the row.
  std::string numbers;
  for (std::size_t i = keys.size(); i > 0; --i) {
    const std::string next = " " + std::to_string(keys[i - 1]);
    if (numbers.size() + next.size() > 74) break;
    numbers = next + numbers;
  }
  std::string text = "KEYS:" + numbers;
  text.resize(80, ' ');
  Write(page, 1, 25, text, 0x07);
  page.cursorColumn = static_cast<std::uint8_t>(std::min<std::size_t>(text.find_last_not_of(' ') + 2, 80));
}

}  // namespace

int main(int argc, char** argv) {
  std::string end = "return";
  std::string stdoutText;
  bool blocking = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--end=", 6) == 0) end = argv[i] + 6;
    if (std::strncmp(argv[i], "--stdout=", 9) == 0) stdoutText = argv[i] + 9;
    if (std::strcmp(argv[i], "--blocking") == 0) blocking = true;
  }
  std::string reason;
  if (!terminal::TerminalPlatform::Available(&reason)) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    return 1;
  }
  terminal::TerminalPlatform terminal;
  DrawTestPage(terminal);
  std::vector<int> keys;
  for (;;) {
    // The shape of the shell's main loop: look for a key, else pause.
    if (!blocking && !terminal.KeyWaiting()) {
      terminal.PauseMs(20);
      continue;
    }
    const int key = terminal.ReadKeyByte();
    keys.push_back(key);
    ShowKeys(terminal.Page(), keys);
    if (key == 3) {
      terminal.KeepAfterExit("Program terminated by user!");
      break;
    }
    if (key == 'b') terminal.Bell();
    if (key == 'h') terminal.Page().cursorShape.hideBits ^= 0x20;
    if (key == 's') {
      auto& shape = terminal.Page().cursorShape;
      shape.start = shape.start == 0 ? 6 : 0;
    }
    if (key == 'q') {
      terminal.KeepAfterExit("Driver ended \x1A " + end);
      terminal.Present();
      if (end == "exit") std::exit(0);
      if (end == "sigterm") raise(SIGTERM);
      if (end == "segv") raise(SIGSEGV);
      break;
    }
  }
  if (!stdoutText.empty()) std::printf("%s\n", stdoutText.c_str());
  return 0;
}

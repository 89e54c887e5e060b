#include "shell/keyboard_lock.h"

#include "console/desk.h"
#include "console/line_editor.h"
#include "shell/run_state.h"

namespace shell {

namespace {

constexpr int kFieldColumn = 40;
constexpr int kFieldRow = 11;
constexpr int kFieldWidth = 16;  // a Str16
constexpr int kGlyphColumn = 67;
constexpr int kGlyphRow = 2;

// The prompt box with an empty masked field; returns the text typed and
// whether editing ended with Enter.
std::string AskPassword(console::Console& console, const char* prompt, bool* enter) {
  console.SaveScreen();
  console.DrawBox(23, 10, 57, 12);
  console.WriteAt(24, kFieldRow, prompt);
  std::string text;
  const console::KeyCode end = console::EditLine(console, text, kFieldColumn, kFieldRow, kFieldWidth,
                                                 {console::key::kEnter, console::key::kEsc}, true);
  *enter = end == console::key::kEnter;
  return text;
}

}  // namespace

void LockKeyboard(RunState& run) {
  auto& console = run.Console;
  bool enter = false;
  const std::string first = AskPassword(console, kLockPrompt, &enter);
  console.RestoreScreen();
  if (!enter || first.empty()) return;

  run.LockPassword = console::UpperCase(first);
  // The glyph sits on the title bar, in the title bar's colours.
  console::DeskColours(console);
  console.WriteAt(kGlyphColumn, kGlyphRow, kLockGlyph);
  console.SetKeyboardLocked(true);
  bool locked = true;
  while (locked) {
    if (console.ReadKeyCode() != console::key::kAltL) continue;
    const std::string typed = AskPassword(console, kUnlockPrompt, &enter);
    if (console::UpperCase(typed) == run.LockPassword) {
      locked = false;
    } else {
      console.WriteAt(24, kFieldRow, kWrongPassword);
      (void)console.ReadKeyCode();
    }
    console.RestoreScreen();
  }
  console.SetKeyboardLocked(false);
  console::DeskColours(console);
  console.WriteAt(kGlyphColumn, kGlyphRow, "   ");
}

}  // namespace shell

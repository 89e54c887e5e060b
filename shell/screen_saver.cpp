#include "shell/screen_saver.h"

#include "shell/run_state.h"

namespace shell {

void ScreenSaverReset(RunState& run) {
  run.Saver.IdleSeconds = 0;
  run.Saver.LastClock = run.Console.TimeText();
}

void ScreenSaverTick(RunState& run) {
  auto& console = run.Console;
  if (console.TimeText() != run.Saver.LastClock) {
    ++run.Saver.IdleSeconds;
    run.Saver.LastClock = console.TimeText();
  }
  if (run.Saver.IdleSeconds != kSaverIdleSeconds) return;
  console.SaveScreen();
  console.TextColor(15);
  console.TextBackground(0);
  console.ClrScr();
  console.WriteAt(10, 12, kSaverText);
  // The raw read: this key reaches no window and Ctrl-C does not end the
  // program here.
  (void)console.ReadKeyRaw();
  console.RestoreScreen();
  run.Saver.IdleSeconds = 0;
}

}  // namespace shell

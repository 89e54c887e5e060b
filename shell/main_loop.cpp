#include "shell/main_loop.h"

#include <algorithm>

#include "console/desk.h"
#include "shell/about_box.h"
#include "shell/hand_off_command.h"
#include "shell/keyboard_lock.h"
#include "shell/run_state.h"
#include "shell/screen_saver.h"
#include "windows/stamp_poll.h"

namespace shell {

namespace key = console::key;

namespace {

constexpr std::uint16_t kStationChoice = 10;

bool IsSubMenuChoice(std::uint16_t k) { return k >= 2 && k <= kStationChoice; }
bool IsCommandChoice(std::uint16_t k) { return k >= 2 && k <= 9; }

// Enter (or a digit) in the main menu, with k the current main choice.
console::KeyCode ChooseMainEntry(RunState& run) {
  auto& main = *run.MainMenu;
  const std::uint16_t k = main.CurrentIndex();
  if (main.IsSubmenu()) {
    if (IsSubMenuChoice(k)) {
      auto& sub = run.SubMenu(k);
      main.SetActive(false);
      sub.SetActive(true);
      sub.GoFirst();
      sub.ShowPage(1);
    }
    return key::kQuestion;
  }
  if (k == 1) {
    MessageCenterTakesKeyboard(run);
    return key::kQuestion;
  }
  if (IsCommandChoice(k)) {
    HandOffCommand(run, main.CommandText());
    return key::kEsc;
  }
  return key::kEnter;  // choice 10 without a submenu, or an empty menu
}

// What the main menu's code asks for (its key, or Enter for a second click).
console::KeyCode ActOnMainMenuCode(RunState& run, console::KeyCode code) {
  switch (code) {
    case key::kAltL: LockKeyboard(run); break;
    case key::kPlus: run.NewsDelay = SpeedUpNews(run.NewsDelay); break;
    case key::kMinus: run.NewsDelay = SlowDownNews(run.NewsDelay); break;
    case key::kF1: run.StatusLine.Help(kMainMenuHelp); break;
    case key::kF10: AboutBox(run); break;
    case key::kEsc: run.HandOffBuffer.Write("ESC"); break;
    case key::kEnter: code = ChooseMainEntry(run); break;
    default: break;
  }
  return code;
}

console::KeyCode MainMenuStep(RunState& run) { return ActOnMainMenuCode(run, run.MainMenu->HandleKey()); }

// What the code of the submenu of choice k asks for.
console::KeyCode ActOnSubMenuCode(RunState& run, std::uint16_t k, console::KeyCode code) {
  auto& sub = run.SubMenu(k);
  const bool stations = k == kStationChoice;
  switch (code) {
    case key::kAltL: LockKeyboard(run); break;
    case key::kF1:
      if (stations) {
        StationHelp(run);
      } else {
        run.StatusLine.Help(kSubMenuHelp);
      }
      break;
    case key::kF10: AboutBox(run); break;
    case key::kInsert:
      if (stations) {
        ConnectAndBroadcast(run);
        code = key::kQuestion;
      }
      break;
    case key::kEsc:
      sub.Leave();
      sub.SetActive(false);
      run.MainMenu->SetActive(true);
      code = key::kQuestion;
      break;
    case key::kEnter:
      if (stations) {
        ChangeStation(run);
        code = key::kQuestion;
      } else {
        HandOffCommand(run, sub.CommandText());
        code = key::kEsc;
      }
      break;
    default: break;
  }
  return code;
}

console::KeyCode SubMenuStep(RunState& run, std::uint16_t k) { return ActOnSubMenuCode(run, k, run.SubMenu(k).HandleKey()); }

// A click on a line of the active list moves the highlight there; a click
// on the highlighted line chooses it as Enter does. The wheel moves the
// highlight of a submenu or the message center as Up and Down do. A use of
// the mouse outside the active window does nothing.
console::KeyCode ClickOrWheel(windows::ListWindow& window, const terminal::MouseEvent& event,
                              bool wheelScrolls, console::KeyCode code) {
  const std::uint16_t line = window.LineAt(event.column, event.row);
  if (line == 0) return code;
  if (event.kind != terminal::MouseEvent::Kind::kClick) {
    if (!wheelScrolls) return code;
    if (event.kind == terminal::MouseEvent::Kind::kWheelUp) {
      window.CursorUp();
    } else {
      window.CursorDown();
    }
    return key::kQuestion;
  }
  if (line == window.CursorLine && window.HighlightShown) return key::kEnter;
  window.MoveToLine(line);
  return key::kQuestion;
}

console::KeyCode MouseStep(RunState& run, console::KeyCode code) {
  terminal::MouseEvent event;
  if (!run.Console.Platform().TakeMouse(&event)) return code;
  ScreenSaverReset(run);
  if (run.MainMenu->IsActive()) {
    const console::KeyCode asked = ClickOrWheel(*run.MainMenu, event, false, code);
    return asked == key::kEnter ? ActOnMainMenuCode(run, key::kEnter) : asked;
  }
  const std::uint16_t k = run.MainMenu->CurrentIndex();
  if (IsSubMenuChoice(k) && run.SubMenu(k).IsActive()) {
    const console::KeyCode asked = ClickOrWheel(run.SubMenu(k), event, true, code);
    return asked == key::kEnter ? ActOnSubMenuCode(run, k, key::kEnter) : asked;
  }
  if (MessageCenterActive(run)) {
    // A click selects a message; there is nothing to choose.
    const console::KeyCode asked = ClickOrWheel(run.Messages.Window(), event, true, code);
    return asked == key::kEnter ? key::kQuestion : asked;
  }
  return code;
}

}  // namespace

std::uint16_t SpeedUpNews(std::uint16_t newsDelay) {
  return newsDelay > 10 ? static_cast<std::uint16_t>(newsDelay - 10) : newsDelay;
}

std::uint16_t SlowDownNews(std::uint16_t newsDelay) {
  return static_cast<std::uint16_t>(std::min<unsigned>(newsDelay + 10u, windows::kMaxNewsDelay));
}

namespace {

// Step 1 when its time has come. The next step is due one delay after the
// last was due, so that passes for keys or the clock do not speed the
// ticker up; after a long stand-still (a dialog) the pace starts afresh.
void TickerStepWhenDue(RunState& run, std::uint64_t now) {
  if (run.NextTickerStepMs != 0 && now < run.NextTickerStepMs) return;
  TickerStep(run);
  const unsigned step = std::max<unsigned>(run.NewsDelay, kShortestStepMs);
  const bool onPace = run.NextTickerStepMs != 0 && now < run.NextTickerStepMs + step;
  run.NextTickerStepMs = (onPace ? run.NextTickerStepMs : now) + step;
}

// Step 3's wait: until the next ticker step, just after the clock's
// second turns, or when a stamp check falls due by the clock; at once when
// a key comes or a watched stamp changes (the platform's wait ends then).
void WaitForKeyOrStep(RunState& run) {
  auto& platform = run.Console.Platform();
  const std::uint64_t now = platform.MonotonicMs();
  if (now >= run.NextTickerStepMs) return;
  const std::uint64_t untilStep = run.NextTickerStepMs - now;
  const std::uint64_t untilSecond = 1001 - static_cast<std::uint64_t>(std::clamp(platform.Now().millisecond, 0, 999));
  const std::uint64_t untilPoll = std::min(windows::MsUntilPollDue(run.Messages.Window()),
                                           windows::MsUntilPollDue(run.Stations.Window()));
  const std::uint64_t untilTold = run.StatusLine.MsUntilNoticeStep(now);
  const std::uint64_t wait = std::min({untilStep, untilSecond, untilPoll, untilTold});
  if (wait == 0) return;
  platform.WaitForKeyMs(static_cast<unsigned>(wait));
}

}  // namespace

console::KeyCode RunPass(RunState& run, console::KeyCode code) {
  auto& console = run.Console;
  const std::uint64_t now = console.Platform().MonotonicMs();
  TickerStepWhenDue(run, now);
  // A told failure stands over the ticker's row while the ticker goes on
  // beneath it; once it has ended, the caption comes back.
  if (run.StatusLine.NoticeStep(now)) DrawTicker(run);
  console::UpdateClock(console);
  if (!console.KeyWaiting()) {
    ScreenSaverTick(run);
    WaitForKeyOrStep(run);
  }
  PollMessageStore(run);
  PollStation(run);
  if (console.KeyWaiting()) {
    ScreenSaverReset(run);
    if (run.MainMenu->IsActive()) code = MainMenuStep(run);
  }
  if (console.KeyWaiting()) {
    const std::uint16_t k = run.MainMenu->CurrentIndex();
    if (IsSubMenuChoice(k) && run.SubMenu(k).IsActive()) code = SubMenuStep(run, k);
  }
  if (console.KeyWaiting() && MessageCenterActive(run)) code = MessageStep(run);
  // The mouse, once the keys typed ahead have had their turn.
  if (code != key::kEsc && !console.KeyWaiting()) code = MouseStep(run, code);
  return code;
}

void MainLoop(RunState& run) {
  // The store's and the station's stamps take turns: a desk on a network
  // file system reads one stamp a poll period.
  const windows::StampPollTurns turns({&run.Messages.Window(), &run.Stations.Window()});
  console::KeyCode code = key::kQuestion;
  do {
    code = RunPass(run, code);
  } while (code != key::kEsc);
}

}  // namespace shell

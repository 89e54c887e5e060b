#include "shell/message_center_steps.h"

#include "platform/bytes.h"
#include "shell/about_box.h"
#include "shell/keyboard_lock.h"
#include "shell/run_state.h"
#include "shell/user_check.h"

namespace shell {

namespace key = console::key;

void BuildRecipientList(RunState& run, const stores::UserList& users) {
  run.Messages.BuildRecipientList(users);
}

void BuildMessageCenter(RunState& run, const std::uint8_t* userRecord) {
  const std::string field = platform::LoadCounted<40>(userRecord + user_record::kMessageDirOffset);
  run.Messages.BuildMessageCenter(run.Network, field, run.UserName);
}

void DrawMessageCenter(RunState& run) { run.Messages.DrawDesk(); }

void PollMessageStore(RunState& run) {
  run.Messages.Poll();
  // A drop that cannot be taken in stays in the drop folder: told.
  if (const std::string notice = run.Messages.TakeFoldNotice(); !notice.empty()) run.StatusLine.Tell(notice);
}

void MessageCenterTakesKeyboard(RunState& run) {
  // The menu lets go only once the message center has accepted; otherwise neither of them would
  // take keys.
  if (run.Messages.TakeKeyboard()) run.MainMenu->SetActive(false);
}

bool MessageCenterActive(RunState& run) { return run.Messages.IsActive(); }

console::KeyCode MessageStep(RunState& run) {
  console::KeyCode code = run.Messages.Step(run.StatusLine);
  switch (code) {
    case key::kEsc:
      // The message center has given the keyboard back; the shell goes on.
      run.MainMenu->SetActive(true);
      // MainLoop ends when a pass returns Esc, so the code is replaced here: this Esc leaves the
      // message center, not the program.
      code = key::kQuestion;
      break;
    case key::kAltL: LockKeyboard(run); break;
    case key::kF10: AboutBox(run); break;
    default: break;
  }
  return code;
}

}  // namespace shell

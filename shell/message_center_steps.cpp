// The message center's steps. Until the message center window exists in
// this build, the steps keep the area of the message center empty and the
// main menu keeps the keyboard.
#include "shell/message_center_steps.h"

#include "shell/run_state.h"

namespace shell {

const std::string kMessageCenterHelp = std::string("<Insert>=Send  <Delete>=Delete  <") + '\x1B' + "> or <" + '\x1A' +
                                       ">=Display  <ESC>=Exit";

void BuildRecipientList(RunState& run, keyfiles::DataFile& users, keyfiles::IndexFile& usersIndex) {
  (void)run;
  (void)users;
  (void)usersIndex;
}

void BuildMessageCenter(RunState& run, const std::uint8_t* userRecord) {
  (void)userRecord;
  run.Messages.Active = false;
}

void DrawMessageCenter(RunState& run) { (void)run; }

void PollMessageStore(RunState& run) { (void)run; }

void MessageCenterTakesKeyboard(RunState& run) { (void)run; }

bool MessageCenterActive(RunState& run) { return run.Messages.Active; }

console::KeyCode MessageStep(RunState& run) {
  (void)run;
  return console::key::kQuestion;
}

}  // namespace shell

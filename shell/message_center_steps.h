// The message center's steps in the shell: the start-up steps that build
// the recipient list and the message center, their part of the first
// drawing of the desk, the message store poll of every pass, the handing of
// the keyboard to the message center and back, and its keys.
//
// Each step is one call from the start-up, DrawDesk or the main loop.
#pragma once

#include <cstdint>
#include <string>

#include "console/key_codes.h"
#include "keyfiles/data_file.h"
#include "keyfiles/index_file.h"

namespace shell {

struct RunState;

// The help text of the message center (62 characters with the two arrows).
extern const std::string kMessageCenterHelp;

// What the run state keeps of the message center.
struct MessageCenterParts {
  std::string MessageDir;  // UserDir + "/" + the user's message directory
  bool Active = false;     // stand-in for the window's Active flag
};

// Start-up step 9: the recipient list from the open user list.
void BuildRecipientList(RunState& run, keyfiles::DataFile& users, keyfiles::IndexFile& usersIndex);
// Start-up step 11: the message center of the user whose record is given.
void BuildMessageCenter(RunState& run, const std::uint8_t* userRecord);
// DrawDesk step 3.
void DrawMessageCenter(RunState& run);
// Pass step 4.
void PollMessageStore(RunState& run);
// Enter on main choice 1 (not a submenu entry): gives the message center
// the keyboard when it is associated.
void MessageCenterTakesKeyboard(RunState& run);
bool MessageCenterActive(RunState& run);
// Pass step 8, when a key is waiting and the message center is active:
// reads one key through the message center and acts on it; returns the
// resulting code.
console::KeyCode MessageStep(RunState& run);

}  // namespace shell

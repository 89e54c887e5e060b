// The message center's steps in the shell: the start-up steps that build
// the recipient list and the message center, their part of the first
// drawing of the desk, the message store poll of every pass, the handing of
// the keyboard to the message center and back, and its keys.
//
// Each step is one call from the start-up, DrawDesk or the main loop; the
// work is the messaging layer's MessageCenter, owned by the run state.
#pragma once

#include <cstdint>

#include "console/key_codes.h"
#include "stores/user_list.h"

namespace shell {

struct RunState;

// Start-up step 9: the recipient list from the open user list.
void BuildRecipientList(RunState& run, const stores::UserList& users);
// Start-up step 11: the message center of the user whose record is given
// (its message directory field at offset 103).
void BuildMessageCenter(RunState& run, const std::uint8_t* userRecord);
// DrawDesk step 3: the frame, and the list without highlight.
void DrawMessageCenter(RunState& run);
// Pass step 4.
void PollMessageStore(RunState& run);
// Enter on main choice 1 (not a submenu entry): the message center takes
// the keyboard when it is associated; otherwise the main menu keeps it.
void MessageCenterTakesKeyboard(RunState& run);
bool MessageCenterActive(RunState& run);
// Pass step 8, when a key is waiting and the message center is active:
// one key through the message center, and the shell's part of its result
// (Esc gives the keyboard back to the main menu, Alt-L locks, F10 shows the
// about box). Returns the loop's code, never 27.
console::KeyCode MessageStep(RunState& run);

}  // namespace shell

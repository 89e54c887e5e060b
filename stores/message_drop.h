// Delivery in a private network (stores/private_network.h): the sender's
// side of the drop program msgdrop, and what the two agree on.
//
//   msgdrop USERDIR RECIPIENT
//
// RECIPIENT is the recipient's name as the user list holds it (code page
// 437, any case; blanks at the end may be left off). Standard input holds
// the message: exactly four lines of 40 characters (code page 437, as
// typed, filled with blanks), 160 bytes, nothing else. The drop program
// takes the sender, the date and the time itself.
#pragma once

#include <array>
#include <string>

#include "stores/message_store.h"
#include "stores/scramble.h"

namespace stores {

inline constexpr char kDropProgramName[] = "msgdrop";
// The variable that names another drop program (tests, a by-hand install
// in another place).
inline constexpr char kDropProgramVariable[] = "DESKHALL_MSGDROP";
inline constexpr std::size_t kDropInputSize = 4 * kLineLength;

// The exit codes of msgdrop and the results they stand for.
namespace drop_exit {
inline constexpr int kDelivered = 0;
inline constexpr int kRefused = 1;
inline constexpr int kUsage = 2;
inline constexpr int kStoreMissing = 3;
inline constexpr int kIndexMissing = 4;
inline constexpr int kNotWritable = 5;
inline constexpr int kFailed = 6;  // the drop failed (a full disk, an I/O error): nothing of it left
inline constexpr int kUnconfirmed = 7;  // a failed drop could not be taken back: it may be delivered
inline constexpr int kLockBusy = 75;
}  // namespace drop_exit

int DropExitCodeOf(DeliveryResult result);
DeliveryResult DeliveryResultOfDropExit(int code);

// The four typed lines (code page 437, up to 40 characters each) as the
// drop program's input: each filled with blanks to 40, cut at 40.
using TypedLines = std::array<std::string, 4>;
std::string DropInput(const TypedLines& lines);

// The drop program this program runs: $DESKHALL_MSGDROP when set and not
// empty, else msgdrop beside this program's executable when there is one,
// else the installed one.
std::string DropProgramPath();

// One delivery through the drop program: runs it with a clean environment,
// the message on its input, and waits. `told` gets its words without its
// name: the cause of a result that is not kDelivered ("message store busy,
// try again"), the warning of a delivery made with one, else "".
// `workstationSync`: this workstation's sync setting (the network's
// SyncPolicy::workstation), which the drop program is given.
DeliveryResult DeliverThroughDrop(const std::string& userDir, const std::string& recipientName, const TypedLines& lines,
                                  bool workstationSync, std::string* told);

}  // namespace stores

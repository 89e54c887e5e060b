// The send dialog (Insert in the active message center): mark recipients,
// type four lines, deliver one copy into the store of every marked user.
#pragma once

#include <string>

#include "console/status_line.h"
#include "messaging/message_window.h"
#include "messaging/user_list_window.h"
#include "stores/message_store.h"
#include "stores/network.h"
#include "windows/list_window.h"

namespace messaging {

// The whole dialog. `userName` is the sender's name (16 characters).
// Every recipient the message did not reach is told on the status line,
// when one is given, with the cause (stores::DeliveryStatusText): "Not
// delivered to JONES: message store busy" for a store whose lock stayed
// busy through every attempt, "Not delivered to JONES: cannot write in
// users/B: Permission denied" for the others; so is a delivery made with a
// warning (its stamp not renewed). A plain delivery is not told.
void SendMessage(const stores::Network& network, UserListWindow& recipients, MessageWindow& messageCenter,
                 const std::string& userName, console::StatusLine* statusLine = nullptr);

// The sender's own message center after one delivery: a stamped store
// brings its check forward (windows::StampWritten), and a message to
// oneself shows at the next poll.
void NoteDelivery(windows::ListWindow& messageCenter, stores::DeliveryResult result, bool toSelf);

}  // namespace messaging

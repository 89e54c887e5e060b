// The send dialog (Insert in the active message center): mark recipients,
// type four lines, deliver one copy into the store of every marked user.
#pragma once

#include <string>

#include "messaging/message_window.h"
#include "messaging/user_list_window.h"

namespace messaging {

// The whole dialog. `userName` is the sender's name (16 characters).
// Nothing on the screen reports success or failure of a delivery.
void SendMessage(const std::string& userDir, UserListWindow& recipients, MessageWindow& messageCenter,
                 const std::string& userName);

}  // namespace messaging

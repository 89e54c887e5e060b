// The message center in the shell: the recipient list and the message
// window, built at start-up, drawn on the desk, polled every pass, and the
// keys the message center returns while it has the keyboard.
//
// The shell calls, in its places:
//   start-up step 9    BuildRecipientList(users, userIndex)
//   start-up step 11   BuildMessageCenter(userDir, field, userName)
//   DrawDesk step 3    DrawDesk()
//   pass step 4        Poll()
//   Enter on choice 1  TakeKeyboard() -- true: deactivate the main menu
//   pass step 8        if a key waits and IsActive(): Step(statusLine)
#pragma once

#include <string>

#include "console/console.h"
#include "console/status_line.h"
#include "messaging/message_window.h"
#include "messaging/user_list_window.h"
#include "stores/network.h"
#include "stores/user_list.h"

namespace messaging {

// The status line help of the message center (62 characters, with the
// arrow bytes 1Bh and 1Ah).
std::string MessageCenterHelpText();

class MessageCenter {
 public:
  explicit MessageCenter(console::Console& console);

  // Start-up step 9: the recipient list from the user list as read
  // (its users in name order), GoFirst.
  void BuildRecipientList(const stores::UserList& users);
  // Start-up step 11: MessageDir := the network's user directory + "/" +
  // the trimmed field, cut
  // to 40; ReloadMessages. A store that cannot be opened (or a field that
  // is absolute or leaves the user directory) leaves the window not
  // associated. When the store's lock is busy the load is tried again at
  // the following polls.
  // The network is kept (the send dialog's deliveries go through it) and
  // must outlive the message center.
  void BuildMessageCenter(const stores::Network& network, const std::string& messageCenterField,
                          const std::string& userName);
  // DrawDesk step 3: DrawFrame, ShowPage(0).
  void DrawDesk();
  // Pass step 4: on a change of the store's stamp: Beep, reload, ShowPage(1)
  // when active, else ShowPage(0). A reload whose lock is busy keeps the
  // list as shown and is tried again at the next pass.
  void Poll();
  // Pass step 4, after Poll: what the fold of the drops waiting could not
  // do, once per change, for the status line ("" for nothing new).
  std::string TakeFoldNotice() { return window_.TakeFoldNotice(); }
  // Enter on main choice 1: when associated, the message center becomes
  // active with its current message highlighted and true is returned (the
  // caller makes the main menu inactive); otherwise nothing happens.
  bool TakeKeyboard();
  bool IsActive() const { return window_.IsActive(); }
  bool IsAssociated() const { return window_.Associated; }

  // Pass step 8, while active and a key is waiting: reads one key and acts.
  // Returns
  //   27   Esc: the message center gave the keyboard back (highlight off,
  //        inactive); the caller makes the main menu active.
  //   166  Alt-L and 196 F10: for the caller (keyboard lock, about box).
  //   63   everything handled here (moves, F1 help, Insert send dialog,
  //        Delete) and every other key.
  console::KeyCode Step(console::StatusLine& statusLine);

  MessageWindow& Window() { return window_; }
  UserListWindow& Recipients() { return recipients_; }
  const std::string& UserDir() const { return userDir_; }
  const std::string& UserName() const { return userName_; }

 private:
  // Reloads; true when the window now shows the store's contents (or the
  // store is missing); false when the lock was busy.
  bool TryReload();
  void Show();

  console::Console& console_;
  MessageWindow window_;
  UserListWindow recipients_;
  const stores::Network* network_ = nullptr;
  std::string userDir_;
  std::string userName_;
  bool reloadPending_ = false;  // a reload waits for the store's lock
  bool bellPending_ = false;    // and sounds the bell when it succeeds
};

}  // namespace messaging

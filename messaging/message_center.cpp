#include "messaging/message_center.h"

#include "sharing/change_stamp.h"
#include "stores/message_store.h"
#include "stores/result_texts.h"
#include "messaging/send_dialog.h"

namespace messaging {

// The status line's text when Delete finds no key for the message.

std::string MessageCenterHelpText() {
  return std::string("<Insert>=Send  <Delete>=Delete  <") + static_cast<char>(kLeftArrow) + "> or <" +
         static_cast<char>(kRightArrow) + ">=Display  <ESC>=Exit";
}

MessageCenter::MessageCenter(console::Console& console)
    : console_(console), window_(console), recipients_(console) {}

void MessageCenter::BuildRecipientList(const stores::UserList& users) {
  recipients_.LoadUsers(users.byName);
  recipients_.GoFirst();
}

void MessageCenter::BuildMessageCenter(const stores::Network& network, const std::string& messageCenterField,
                                       const std::string& userName) {
  network_ = &network;
  userDir_ = network.UserDir();
  userName_ = userName;
  window_.Associated = false;
  window_.UserDir = userDir_;
  window_.Files = &network.Files();
  window_.Sync = network.Sync();
  window_.PrivateNetwork = network.IsPrivate();
  window_.MessageDir = stores::MessageDirectory(userDir_, messageCenterField);
  // A store whose lock is busy at start-up is loaded at the next pass.
  reloadPending_ = !TryReload();
  bellPending_ = false;
}

void MessageCenter::DrawDesk() {
  window_.DrawFrame();
  window_.ShowPage(0);
}

bool MessageCenter::TryReload() { return window_.ReloadMessages() != MessageWindow::ReloadResult::kLockBusy; }

void MessageCenter::Show() {
  if (window_.IsActive()) {
    window_.ShowPage(1);  // draws the counter with the highlight
    return;
  }
  window_.ShowPage(0);
  // A reload draws the counter without the highlight too: a counter left
  // from before (" 0 of  0" of an empty list) would otherwise stay above
  // the new messages.
  window_.DrawCounter();
}

void MessageCenter::Poll() {
  if (reloadPending_) {
    if (!TryReload()) return;  // still busy: what is shown stays
    reloadPending_ = false;
    if (bellPending_) console_.Beep();
    bellPending_ = false;
    Show();
    return;
  }
  if (!window_.StoreStampChanged()) return;
  if (TryReload()) {
    console_.Beep();
    Show();
  } else {
    reloadPending_ = true;
    bellPending_ = true;
  }
}

bool MessageCenter::TakeKeyboard() {
  if (!window_.Associated) return false;
  window_.SetActive(true);
  window_.DrawCurrent(true);
  return true;
}

console::KeyCode MessageCenter::Step(console::StatusLine& statusLine) {
  const console::KeyCode code = window_.HandleKey();
  switch (code) {
    case console::key::kEsc:
      window_.DrawCurrent(false);
      window_.SetActive(false);
      return console::key::kEsc;
    case console::key::kAltL:
    case console::key::kF10: return code;
    case console::key::kF1: statusLine.Help(MessageCenterHelpText()); break;
    case console::key::kInsert:
      // Built before any key: the network is there.
      if (network_ != nullptr) SendMessage(*network_, recipients_, window_, userName_, &statusLine);
      break;
    case console::key::kDelete:
      if (window_.Associated) {
        std::string problem;
        if (!window_.DeleteCurrentMessage(&problem)) {
          const std::string text = stores::DeleteStatusText(window_.LastDeleteResult(), problem);
          if (window_.LastDeleteResult() == stores::DeleteResult::kKeyMissing) {
            // A message whose key the index lacks cannot be deleted: it
            // would come back at the next reload.
            window_.Screen().Beep();
            statusLine.Open();
            statusLine.Show(text, true);
            window_.Screen().PauseMs(1500);
            statusLine.Close();
          } else if (!text.empty()) {
            // A delete the store refused is told: the message stays.
            statusLine.Tell(text);
          }
        }
      }
      break;
    default: break;
  }
  return console::key::kQuestion;
}

}  // namespace messaging

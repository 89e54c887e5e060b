#include "messaging/send_dialog.h"

#include <vector>

#include "console/line_editor.h"
#include "stores/message_drop.h"
#include "stores/message_store.h"
#include "stores/private_network.h"
#include "stores/scramble.h"
#include "windows/stamp_poll.h"

namespace messaging {

std::string BusyDeliveryText(const std::string& recipientName) {
  return "Not delivered to " + console::TrimRight(recipientName) + ": message store busy";
}

void SendMessage(const std::string& userDir, UserListWindow& recipients, MessageWindow& messageCenter,
                 const std::string& userName, console::StatusLine* statusLine) {
  console::Console& screen = messageCenter.Screen();
  // The dialog works on the user list window itself: its marks are the
  // user list's marks, and its position is set by GoFirst each time.
  screen.SaveScreen();
  messageCenter.HighlightColours();
  screen.DrawBox(15, 10, 66, 16);
  screen.WriteAt(16, 11, "Send To : ");
  screen.WriteAt(16, 12, "Message : ");

  screen.SaveScreen();
  messageCenter.HighlightColours();
  screen.DrawBox(25, 10, 43, 25);
  screen.DrawHLine(26, 21, 42);
  screen.WriteAt(26, 22, "<SPACE>=Toggle");
  screen.WriteAt(26, 23, "        On/Off");
  screen.WriteAt(26, 24, "<ENTER>=Finish");
  recipients.GoFirst();
  recipients.ShowPage(1);
  const console::KeyCode result = recipients.SelectRecipients();
  screen.RestoreScreen();
  if (result != console::key::kEnter) {
    screen.RestoreScreen();
    return;
  }

  messageCenter.NormalColours();
  screen.WriteAt(26, 11, "Selected Recipients");
  StoredLines lines;
  TypedLines typed;
  for (int i = 1; i <= 4; ++i) {
    std::string text;
    messageCenter.NormalColours();
    console::EditLine(screen, text, 26, 11 + i, 40, {console::key::kEnter, console::key::kEsc});
    lines[static_cast<std::size_t>(i - 1)] = PrepareLine(text);
    typed[static_cast<std::size_t>(i - 1)] = text;
  }
  // In a private network the stores of others are written only by the
  // drop program, which takes the sender from this account.
  const bool throughDrop = IsPrivateNetwork(userDir);

  if (screen.DateText().empty()) screen.RefreshDate();
  recipients.GoFirst();
  const int count = recipients.Count;
  std::vector<std::string> busy;     // recipients whose store stayed busy
  std::vector<std::string> refused;  // recipients the drop program refused
  std::vector<std::string> unconfirmed;  // the drop program ended without an answer
  for (int i = 0; i < count; ++i) {
    if (recipients.Mark == '>') {
      // The mark is cleared before the delivery is tried.
      recipients.Mark = ' ';
      recipients.PutItem(recipients.CurrentItem());
      screen.RefreshTime();
      const DeliveryResult delivery =
          throughDrop ? DeliverThroughDrop(userDir, recipients.Name, typed, nullptr)
                      : DeliverMessage(userDir, Recipient{recipients.Name, recipients.MessageCenter}, userName,
                                       lines, screen.DateText(), screen.TimeText());
      NoteDelivery(messageCenter, delivery, recipients.Name == userName);
      if (delivery == DeliveryResult::kLockBusy) busy.push_back(recipients.Name);
      if (delivery == DeliveryResult::kRefused) refused.push_back(recipients.Name);
      if (delivery == DeliveryResult::kUnconfirmed) unconfirmed.push_back(recipients.Name);
    }
    recipients.GoNext();
  }
  screen.RestoreScreen();
  if (statusLine == nullptr) return;
  std::vector<std::string> shown;
  for (const std::string& name : busy) shown.push_back(BusyDeliveryText(name));
  for (const std::string& name : refused) shown.push_back(RefusedDeliveryText(name));
  for (const std::string& name : unconfirmed) {
    shown.push_back("Delivery to " + console::TrimRight(name) + " not confirmed: msgdrop ended");
  }
  for (const std::string& text : shown) {
    statusLine->Open();
    statusLine->Show(text, true);
    screen.PauseMs(1500);
    statusLine->Close();
  }
}

std::string RefusedDeliveryText(const std::string& recipientName) {
  return "Not delivered to " + console::TrimRight(recipientName) + ": refused by msgdrop";
}

void NoteDelivery(windows::ListWindow& messageCenter, DeliveryResult result, bool toSelf) {
  if (result != DeliveryResult::kDelivered && result != DeliveryResult::kDeliveredCloseFailed &&
      result != DeliveryResult::kIndexMissing)
    return;  // no stamp
  windows::StampWritten(messageCenter);
  if (toSelf) messageCenter.PollCount = messageCenter.PollPeriod;
}

}  // namespace messaging

#include "messaging/send_dialog.h"

#include <vector>

#include "console/line_editor.h"
#include "stores/message_store.h"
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
  for (int i = 1; i <= 4; ++i) {
    std::string text;
    messageCenter.NormalColours();
    console::EditLine(screen, text, 26, 11 + i, 40, {console::key::kEnter, console::key::kEsc});
    lines[static_cast<std::size_t>(i - 1)] = PrepareLine(text);
  }

  if (screen.DateText().empty()) screen.RefreshDate();
  recipients.GoFirst();
  const int count = recipients.Count;
  std::vector<std::string> busy;  // recipients whose store stayed busy
  for (int i = 0; i < count; ++i) {
    if (recipients.Mark == '>') {
      // The mark is cleared before the delivery is tried.
      recipients.Mark = ' ';
      recipients.PutItem(recipients.CurrentItem());
      screen.RefreshTime();
      const DeliveryResult delivery = DeliverMessage(userDir, Recipient{recipients.Name, recipients.MessageCenter},
                                                     userName, lines, screen.DateText(), screen.TimeText());
      NoteDelivery(messageCenter, delivery, recipients.Name == userName);
      if (delivery == DeliveryResult::kLockBusy) busy.push_back(recipients.Name);
    }
    recipients.GoNext();
  }
  screen.RestoreScreen();
  if (statusLine == nullptr) return;
  for (const std::string& name : busy) {
    statusLine->Open();
    statusLine->Show(BusyDeliveryText(name), true);
    screen.PauseMs(1500);
    statusLine->Close();
  }
}

void NoteDelivery(windows::ListWindow& messageCenter, DeliveryResult result, bool toSelf) {
  if (result != DeliveryResult::kDelivered && result != DeliveryResult::kIndexMissing) return;  // no stamp
  windows::StampWritten(messageCenter);
  if (toSelf) messageCenter.PollCount = messageCenter.PollPeriod;
}

}  // namespace messaging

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

std::string NotDeliveredText(const std::string& recipientName, const std::string& problem) {
  return "Not delivered to " + console::TrimRight(recipientName) + ": " + problem;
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
  std::vector<std::string> told;  // what the status line tells afterwards
  for (int i = 0; i < count; ++i) {
    if (recipients.Mark == '>') {
      // The mark is cleared before the delivery is tried.
      recipients.Mark = ' ';
      recipients.PutItem(recipients.CurrentItem());
      screen.RefreshTime();
      std::string problem;
      const DeliveryResult delivery =
          throughDrop ? DeliverThroughDrop(userDir, recipients.Name, typed, &problem)
                      : DeliverMessage(userDir, Recipient{recipients.Name, recipients.MessageCenter}, userName,
                                       lines, screen.DateText(), screen.TimeText(), &problem);
      NoteDelivery(messageCenter, delivery, recipients.Name == userName);
      if (delivery == DeliveryResult::kLockBusy) {
        told.push_back(BusyDeliveryText(recipients.Name));
      } else if (delivery == DeliveryResult::kRefused && problem.empty()) {
        told.push_back(RefusedDeliveryText(recipients.Name));
      } else if (delivery == DeliveryResult::kUnconfirmed) {
        told.push_back("Delivery to " + console::TrimRight(recipients.Name) + " not confirmed: msgdrop ended");
      } else if (delivery != DeliveryResult::kDelivered && delivery != DeliveryResult::kDeliveredCloseFailed) {
        told.push_back(NotDeliveredText(recipients.Name, problem));
      } else if (!problem.empty()) {
        // Delivered (never to be sent again), with a warning: the stamp
        // left old, or a close after the commit that failed.
        told.push_back("Delivered to " + console::TrimRight(recipients.Name) + ", but " + problem);
      } else if (delivery == DeliveryResult::kDeliveredCloseFailed) {
        told.push_back("Delivered to " + console::TrimRight(recipients.Name) +
                       ", but closing the message store afterwards failed");
      }
    }
    recipients.GoNext();
  }
  screen.RestoreScreen();
  if (statusLine == nullptr) return;
  // The failures of one send are told as one line.
  std::string line;
  for (const std::string& text : told) line += (line.empty() ? "" : "; ") + text;
  if (!line.empty()) statusLine->Tell(line);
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

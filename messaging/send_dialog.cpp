/*
 * Runs a send from picking the recipients to the last delivery. SendMessage lets the user list
 * window collect the marks, reads the text, then walks the same list once and makes a separate
 * delivery for each marked user. Failure texts are gathered on the way and told only after the
 * screen is restored. NoteDelivery sets the poll state of the message center after each attempt.
 */
#include "messaging/send_dialog.h"

#include <vector>

#include "console/line_editor.h"
#include "stores/delivery.h"
#include "stores/result_texts.h"
#include "windows/stamp_poll.h"

namespace messaging {

void SendMessage(const stores::Network& network, UserListWindow& recipients, MessageWindow& messageCenter,
                 const std::string& userName, console::StatusLine* statusLine) {
  console::Console& screen = messageCenter.Screen();
  // The dialog works on the user list window itself: its marks are the
  // user list's marks, and its position is set by GoFirst each time.
  screen.SaveScreen();
  messageCenter.HighlightColours();
  screen.DrawBox(15, 10, 66, 16);
  screen.WriteAt(16, 11, "Send To : ");
  screen.WriteAt(16, 12, "Message : ");

  // A second save on top of the first: the restore after the selection takes away only the list
  // box, so leaving early needs another one for the dialog itself.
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
  // Marks set before Esc stay in the items.
  if (result != console::key::kEnter) {
    screen.RestoreScreen();
    return;
  }

  messageCenter.NormalColours();
  screen.WriteAt(26, 11, "Selected Recipients");
  stores::TypedLines typed;
  for (int i = 1; i <= 4; ++i) {
    std::string text;
    messageCenter.NormalColours();
    // Line i goes to row 11 + i, so rows 12 to 15, and fills columns 26 to 65, just inside the
    // frame at 66.
    console::EditLine(screen, text, 26, 11 + i, 40, {console::key::kEnter, console::key::kEsc});
    typed[static_cast<std::size_t>(i - 1)] = text;
  }
  if (screen.DateText().empty()) screen.RefreshDate();
  recipients.GoFirst();
  const int count = recipients.Count;
  std::vector<std::string> told;  // what the status line tells afterwards
  for (int i = 0; i < count; ++i) {
    if (recipients.Mark == '>') {
      // The mark is cleared before the delivery is tried.
      recipients.Mark = ' ';
      // Mark is only the unpacked copy; without this write the item would keep its '>' and the
      // user would still be marked in the next dialog.
      recipients.PutItem(recipients.CurrentItem());
      screen.RefreshTime();
      const stores::Delivery delivery =
          stores::Deliver(network, stores::Recipient{recipients.Name, recipients.MessageCenter}, userName, typed,
                          screen.DateText(), screen.TimeText());
      NoteDelivery(messageCenter, delivery.result, recipients.Name == userName);
      const std::string text = stores::DeliveryStatusText(recipients.Name, delivery);
      if (!text.empty()) told.push_back(text);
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

void NoteDelivery(windows::ListWindow& messageCenter, stores::DeliveryResult result, bool toSelf) {
  if (result != stores::DeliveryResult::kDelivered && result != stores::DeliveryResult::kDeliveredCloseFailed &&
      result != stores::DeliveryResult::kIndexMissing)
    return;  // no stamp
  windows::StampWritten(messageCenter);
  // With the count at its full period the next poll checks the stamp instead of waiting the period
  // out.
  if (toSelf) messageCenter.PollCount = messageCenter.PollPeriod;
}

}  // namespace messaging

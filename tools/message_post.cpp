#include "tools/message_post.h"

#include "console/console.h"
#include "messaging/scramble.h"
#include "platform/headless_platform.h"
#include "platform/text.h"
#include "windows/list_window.h"

namespace tools {

namespace {

// The delivery stamps the store for the sender's own message center; a
// program without a desk has a window that nobody shows, on a page that
// nobody sees and with no keys to read. It goes, with its one use below,
// when DeliverMessage no longer takes a window.
struct UnshownWindow {
  platform::HeadlessPlatform page;
  console::Console console{page};
  windows::ListWindow window{console, 1, 1, 1, 1, 1, false};
};

}  // namespace

std::string DeliveryResultText(messaging::DeliveryResult result) {
  switch (result) {
    case messaging::DeliveryResult::kDelivered: return "delivered";
    case messaging::DeliveryResult::kLockBusy: return "message store busy, try again";
    case messaging::DeliveryResult::kStoreMissing: return "no message store";
    case messaging::DeliveryResult::kIndexMissing: return "the message store has no index file";
  }
  return "not delivered";
}

messaging::StoredLines StoredLinesOf(const std::vector<std::string>& lines) {
  messaging::StoredLines stored;
  for (std::size_t i = 0; i < stored.size(); ++i) stored[i] = messaging::PrepareLine(i < lines.size() ? lines[i] : "");
  return stored;
}

std::vector<messaging::DeliveryResult> PostMessage(const std::string& userDir, const std::string& senderName,
                                                   const std::vector<messaging::UserRecord>& recipients,
                                                   const messaging::StoredLines& lines,
                                                   const std::function<platform::LocalTime()>& now) {
  UnshownWindow senderWindow;  // removed when DeliverMessage no longer takes a window
  std::vector<messaging::DeliveryResult> results;
  for (const messaging::UserRecord& user : recipients) {
    const messaging::Recipient recipient{messaging::UserNameOf(user.data()), messaging::MessageDirOf(user.data())};
    const platform::LocalTime time = now();
    results.push_back(messaging::DeliverMessage(userDir, recipient, senderName, lines, platform::DateTextOf(time),
                                                platform::TimeTextOf(time), senderWindow.window));
  }
  return results;
}

}  // namespace tools

#include "messaging/message_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <memory>
#include <utility>

#include "platform/beneath.h"
#include "platform/bytes.h"
#include "stores/message_store.h"
#include "stores/scramble.h"
#include "windows/stamp_poll.h"
#include "stores/drop_fold.h"
#include "stores/drop_folder.h"
#include "stores/private_network.h"

namespace messaging {

namespace {

constexpr std::size_t kLineWidth = 47;
// Two columns fewer than the row: the text takes indexes 0 to 44 and the right arrow index 45, so
// the arrow never covers a character.
constexpr std::size_t kStretch = 45;

// Pads on the left only; a value wider than `width` is returned whole, not cut.
std::string RightAligned(long value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// Characters `first`..`first + count - 1` (1-based) of a text, fewer near its end.
std::string Chars(const std::string& text, std::size_t first, std::size_t count) {
  // A start past the end gives an empty string here, because substr would throw for a position
  // beyond the text. Chars("abcdef", 5, 4) gives "ef".
  if (first < 1 || first > text.size()) return {};
  return text.substr(first - 1, count);
}

}  // namespace

MessageWindow::MessageWindow(console::Console& console) : ListWindow(console, 32, 6, 47, 2, 3, false) {
  ItemSize = message_item::kSize;
}

void MessageWindow::NormalColours() { ListWindow::NormalColours(); }
void MessageWindow::HighlightColours() { ListWindow::HighlightColours(); }

void MessageWindow::DrawFrame() {
  NormalColours();
  // ClearInside blanks what lies inside the rectangle it is given.
  console_.ClearInside(Left - 1, Top - 1, Left + Width, Top + PageLines * LineHeight);
  FrameColours();
  console_.WriteAt(Left, Top - 2, "Messages");
}

void MessageWindow::GetItem(const std::uint8_t* item) {
  namespace m = message_item;
  stores::MessageRecord record;
  std::memcpy(record.data(), item + m::kRecord, record.size());
  const keyfiles::DataRef recNo = platform::LoadI32(item + m::kRecNo);
  stores::ReadMessageRecord(record, recNo, shown_);
  RecNo = RightAligned(recNo, 10);
  Date = shown_.Date;
  Time = shown_.Time;
  Sender = shown_.Sender;
  Recipient = shown_.Recipient;
  Text = shown_.Text;
}

void MessageWindow::PutItem(std::uint8_t* item) {
  namespace m = message_item;
  namespace r = stores::message_record;
  // The text goes back as lines of 40, each scrambled as a line is stored:
  // GetItem joins them into the same text again.
  stores::StoredLines lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t from = i * stores::kLineLength;
    if (from < Text.size()) lines[i] = stores::ScrambleLine(Text.substr(from, stores::kLineLength));
  }
  const stores::MessageRecord record = stores::BuildMessageRecord(Date, Time, Sender, Recipient, lines);
  // The record's status bytes stay as read.
  std::memcpy(item + m::kRecord + r::kDate, record.data() + r::kDate, r::kSize - r::kDate);
  const std::size_t start = RecNo.find_first_not_of(' ');
  const std::string digits = start == std::string::npos ? std::string() : RecNo.substr(start);
  const bool number = !digits.empty() && digits.size() <= 10 && digits.find_first_not_of("0123456789") == std::string::npos;
  const long long value = number ? std::strtoll(digits.c_str(), nullptr, 10) : 0;
  platform::StoreI32(item + m::kRecNo, value <= 0x7FFFFFFF ? static_cast<std::int32_t>(value) : 0);
}

std::uint16_t MessageWindow::FirstRow() const {
  const std::uint16_t line = std::max<std::uint16_t>(CursorLine, 1);
  return static_cast<std::uint16_t>(Top + (line - 1) * LineHeight);
}

void MessageWindow::WriteTextLine(const std::string& line) { console_.WriteAt(Left, FirstRow() + 1, line); }

void MessageWindow::DrawCounter() {
  FrameColours();
  const std::size_t digits = std::max<std::size_t>({2, std::to_string(Count).size(), std::to_string(CurIndex).size()});
  std::string counter = RightAligned(CurIndex, digits) + " of " + RightAligned(Count, digits);
  // The last column inside the frame; the caption "Messages" ends at
  // Left + 7, so the counter may grow to 38 characters from Left + 9.
  const std::size_t end = Left + 47u;
  const std::size_t length = counter.size();
  if (counterShown_ > length) counter.insert(0, counterShown_ - length, ' ');
  counterShown_ = length;
  console_.WriteAt(static_cast<int>(end - counter.size()), Top - 2, counter);
}

void MessageWindow::DrawCurrent(bool highlight) {
  // Drawn before the colours are chosen, because DrawCounter switches to the frame colours and the
  // message rows would otherwise be written in them.
  if (highlight) DrawCounter();
  if (highlight) {
    HighlightColours();
  } else {
    NormalColours();
  }
  std::string lineA;
  std::string lineB(kLineWidth, ' ');
  if (Associated && Current != nullptr) {
    lineA = console::PadRight("From: " + Sender + " " + Date + " " + Time, kLineWidth);
    lineB = console::PadRight(Chars(Text, 1, kStretch), kLineWidth);
    if (console::TrimRight(Text).size() > kStretch) lineB[45] = static_cast<char>(kRightArrow);
  } else if (Associated) {
    lineA = console::PadRight("No Message!", kLineWidth);
  } else {
    lineA = console::PadRight("Not Assoicated With Any Message Center!", kLineWidth);
  }
  console_.WriteAt(Left, FirstRow(), lineA);
  console_.WriteAt(Left, FirstRow() + 1, lineB);
  // A redraw shows the text from its start again, so the scroll position goes back with it; 40
  // means that the next move right begins at character 41.
  ViewOffset = 40;
}

// ViewOffset is 40 for the first stretch and changes by 40 with each move, while 44 characters are
// shown after the left arrow, so neighbouring stretches overlap by a few characters. For a text of
// 160 characters, moves right show 41 to 84, 81 to 124 and 121 to 160, with ViewOffset at 80, 120
// and 160.
void MessageWindow::ScrollText(int direction) {
  if (Current == nullptr) return;
  HighlightColours();
  const std::size_t length = console::TrimRight(Text).size();
  std::string lineB;
  if (direction > 0) {
    if (!(ViewOffset + 4u < length)) return;
    lineB = std::string(1, static_cast<char>(kLeftArrow)) + Chars(Text, ViewOffset + 1u, 44);
    ViewOffset = static_cast<std::uint8_t>(ViewOffset + 40);
  } else {
    if (!(ViewOffset > 40)) return;
    if (ViewOffset > 80) {
      // The start of the stretch before the one shown: at ViewOffset 120 this is character 41, and
      // ViewOffset then becomes 80.
      lineB = std::string(1, static_cast<char>(kLeftArrow)) + Chars(Text, ViewOffset - 79u, 44);
    } else {
      lineB = Chars(Text, 1, kStretch);
    }
    ViewOffset = static_cast<std::uint8_t>(ViewOffset - 40);
  }
  lineB = console::PadRight(lineB, kLineWidth);
  // Index 45 exists only because the line has just been padded to 47; ViewOffset already has its
  // new value here.
  if (length > ViewOffset) lineB[45] = static_cast<char>(kRightArrow);
  WriteTextLine(lineB);
}

console::KeyCode MessageWindow::HandleKey() {
  // Returns before reading, so a waiting key is left for whoever has the keyboard.
  if (!Active) return console::key::kQuestion;
  const console::KeyCode code = console_.ReadKeyCode();
  switch (code) {
    case console::key::kUp: CursorUp(); return console::key::kQuestion;
    case console::key::kDown: CursorDown(); return console::key::kQuestion;
    case console::key::kPgUp: PageUp(); return console::key::kQuestion;
    case console::key::kPgDn: PageDown(); return console::key::kQuestion;
    case console::key::kRight: ScrollText(+1); return console::key::kQuestion;
    case console::key::kLeft: ScrollText(-1); return console::key::kQuestion;
    default: return code;
  }
}

std::unique_ptr<platform::DirectoryHandle> MessageWindow::OpenStoreDirectory() const {
  const std::string prefix = UserDir + "/";
  // MessageDir must begin with UserDir and a slash; only the rest is passed on, to be resolved
  // beneath UserDir. With "users/A" and "users/A/MSG" that is "MSG".
  if (MessageDir.compare(0, prefix.size(), prefix) != 0) return nullptr;
  return platform::DirectoryHandle::OpenBeneath(UserDir, MessageDir.substr(prefix.size()));
}

bool MessageWindow::StoreStampChanged() {
  if (!windows::StampPollDue(*this)) return false;
  if (pollDirectory_ == nullptr) pollDirectory_ = OpenStoreDirectory();
  if (pollDirectory_ == nullptr) return false;
  // Drops waiting in a private store's drop folder are folded in first:
  // the fold renews the store's stamp, which the read below then sees.
  if (foldsDrops_ && windows::DropStampChanged(stores::DropGuardOf(pollDirectory_->Name()), *this))
    NoteFold(stores::FoldDrops(*Files, Sync, *pollDirectory_));
  return windows::StampReadChanged(stores::StoreDataName(pollDirectory_->Name()), *this);
}

void MessageWindow::NoteFold(const stores::FoldOutcome& outcome) {
  const std::string text = stores::FoldOutcomeText(outcome);
  if (text != foldTold_ && !text.empty()) foldNotice_ = text;
  foldTold_ = text;
}

std::string MessageWindow::TakeFoldNotice() { return std::exchange(foldNotice_, std::string()); }

MessageWindow::ReloadResult MessageWindow::ReloadMessages() {
  // Every file of the store is reached through the directory resolved here.
  auto store = OpenStoreDirectory();
  if (store == nullptr) {
    ClearItems();
    pollDirectory_.reset();
    return ReloadResult::kNoStore;
  }
  // Watched before the load reads the stamp: no change after it is missed.
  windows::WatchStamp(stores::StoreDataName(store->Name()), *this);
  // In a private network, the messages dropped for this store are taken
  // in first (none waiting: one look at the drop folder, no lock).
  foldsDrops_ = PrivateNetwork;
  if (foldsDrops_) {
    windows::WatchDropStamp(stores::DropGuardOf(store->Name()), *this);
    (void)windows::DropStampChanged(stores::DropGuardOf(store->Name()), *this);
    NoteFold(stores::FoldDrops(*Files, Sync, *store));
  }
  // The list is emptied only once the lock is had: a busy store keeps what
  // the window shows.
  bool started = false;
  std::optional<std::uint64_t> stamp;
  const stores::ListResult listed = stores::ListStoreRecords(
      *Files, Sync, *store, &stamp,
      [this, &started, &stamp](keyfiles::DataRef recNo, const stores::MessageRecord& record) {
        if (!started) StartLoad(stamp);
        started = true;
        AddLoaded(recNo, record);
      });
  switch (listed) {
    case stores::ListResult::kLockBusy: return ReloadResult::kLockBusy;
    case stores::ListResult::kNoStore: ClearItems(); return ReloadResult::kNoStore;
    case stores::ListResult::kListed: break;
  }
  if (!started) StartLoad(stamp);
  Next();  // from the last inserted item to the first
  AdoptItems();
  GoFirst();
  Associated = true;
  pollDirectory_ = std::move(store);
  return ReloadResult::kLoaded;
}

void MessageWindow::StartLoad(const std::optional<std::uint64_t>& stamp) {
  // The stamp read before the records: a change after it shows at a
  // later poll.
  if (stamp) LastStamp = *stamp;
  windows::StartPolling(*this);
  ClearItems();
  ItemSize = message_item::kSize;
}

void MessageWindow::AddLoaded(keyfiles::DataRef recNo, const stores::MessageRecord& record) {
  // The record goes into its item as read: the window's fields get only
  // the message shown (GoFirst after the load, GetItem).
  InsertCopy(record.data(), record.size());
  platform::StoreI32(CurrentItem() + message_item::kRecNo, recNo);
}

bool MessageWindow::DeleteCurrentMessage(std::string* problem) {
  lastDelete_ = stores::DeleteResult::kNotHeld;
  if (problem != nullptr) problem->clear();
  if (Current == nullptr || !Associated) return false;
  const std::size_t start = RecNo.find_first_not_of(' ');
  if (start == std::string::npos) return false;
  const std::string digits = RecNo.substr(start);
  if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const long long value = std::strtoll(digits.c_str(), nullptr, 10);
  if (value < 1 || value > 0x7FFFFFFF) return false;
  const auto store = OpenStoreDirectory();
  if (store == nullptr) {
    if (problem != nullptr) *problem = "no message store (" + MessageDir + ")";
    return false;
  }
  // The owner's delete changes the store: it is a change like a delivery.
  lastDelete_ =
      stores::DeleteShownMessage(*Files, Sync, *store, ShownMessage(static_cast<keyfiles::DataRef>(value)), problem);
  switch (lastDelete_) {
    case stores::DeleteResult::kDeleted:
      RemoveCurrent();
      ShowPage(CursorLine);
      return true;
    case stores::DeleteResult::kNotHeld:
      // The list was stale: it is read afresh, so that the user sees what
      // the store holds now.
      ReloadMessages();
      ShowPage(IsActive() ? 1 : 0);
      return false;
    case stores::DeleteResult::kKeyMissing:
      // The message stays listed (it is still in the store); the caller
      // tells the user.
    case stores::DeleteResult::kLockBusy:
    case stores::DeleteResult::kNoStore:
    case stores::DeleteResult::kNotWritable:
    case stores::DeleteResult::kFailed:
      return false;
  }
  return false;
}

stores::MessageEntry MessageWindow::ShownMessage(keyfiles::DataRef recNo) const {
  stores::MessageEntry shown;
  shown.RecNo = recNo;
  shown.Date = Date;
  shown.Time = Time;
  shown.Sender = Sender;
  shown.Recipient = Recipient;
  shown.Text = Text;
  return shown;
}

}  // namespace messaging

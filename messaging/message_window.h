// MessageWindow: the message center in the upper right box of the desk. It
// lists the messages of the user's own store, newest first, three at a time,
// each on two rows: "From: " + sender + date + time, and a 45-character
// stretch of the text that Left and Right move along.
//
// Item layout (in memory only): each message as its store holds it, so
// that a reload copies every record once and unpacks only the messages it
// shows (GetItem):
//   OFFSET SIZE FIELD
//   0      224  Record     the message record as read (stores/message_record.h,
//                          lines still scrambled)
//   224    4    RecNo      its record number, little-endian
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/console.h"
#include "keyfiles/data_file.h"
#include "stores/message_record.h"
#include "stores/drop_fold.h"
#include "stores/message_store.h"
#include "platform/beneath.h"
#include "sharing/sync_setting.h"
#include "windows/list_window.h"

namespace messaging {

namespace message_item {
inline constexpr std::size_t kRecord = 0;
inline constexpr std::size_t kRecNo = 224;
inline constexpr std::size_t kSize = 228;
static_assert(kRecord + stores::message_record::kSize == kRecNo && kRecNo + 4 == kSize);
}  // namespace message_item

inline constexpr std::uint8_t kRightArrow = 0x1A;
inline constexpr std::uint8_t kLeftArrow = 0x1B;

class MessageWindow : public windows::ListWindow {
 public:
  // Init with left 32, top 6, width 47, line height 2, page lines 3, not
  // active.
  explicit MessageWindow(console::Console& console);

  void NormalColours() override;
  void HighlightColours() override;
  // Blanks the window's rows and writes the caption "Messages" two rows up.
  void DrawFrame() override;
  // The item unpacked into the fields below (RecNo right-aligned in 10,
  // Text unscrambled); PutItem packs them back (the text in lines of 40).
  void GetItem(const std::uint8_t* item) override;
  void PutItem(std::uint8_t* item) override;
  // The current message on its two rows; with the highlight also the
  // counter " 1 of  3" on the caption row.
  void DrawCurrent(bool highlight) override;
  // The counter alone: CurIndex " of " Count, each right-aligned in 2
  // (" 3 of 12" at column Left + 39); a count of more digits widens both
  // fields alike, the counter still ending at column Left + 46, the last
  // inside the frame ("  3 of 120", "   40 of 40000"). What a wider
  // counter left on its left is blanked when it narrows again.
  void DrawCounter();


  enum class ReloadResult {
    kLoaded,     // the store opened and was read; Associated is 1
    kNoStore,    // the store did not open: the list is empty, Associated kept
    kLockBusy,   // the store's lock was not had: the list is kept as it was
  };
  // Under the store's lock: the stamp read first (PollCount 0, PollPeriod
  // 100, KnownStamp := LastStamp), the list emptied and filled from the own
  // store in MessageDir, newest first, GoFirst, Associated := 1.
  ReloadResult ReloadMessages();

  // Moves the text stretch of the current message: +1 right, -1 left.
  void ScrollText(int direction);
  // One key while active (63 without reading a key when not active): the
  // moves and stretches are handled here (63), every other key is returned.
  console::KeyCode HandleKey();
  // Under the store's lock: deletes the current message from the store and
  // from the list, then ShowPage(CursorLine). False when nothing was done
  // (no current message, a bad RecNo, the store missing or its lock busy).
  // A message that the store no longer holds (deleted from another desk,
  // its record reused) is not deleted: the list is reloaded and shown.
  // `problem`, when given, gets the cause of a delete that the store
  // refused ("message store busy, try again", "cannot write in users/A:
  // Permission denied"), else "".
  bool DeleteCurrentMessage(std::string* problem = nullptr);
  // What the last DeleteCurrentMessage found (kNotHeld when it did nothing).
  stores::DeleteResult LastDeleteResult() const { return lastDelete_; }

  // The change poll of the store (StampChanged), its stamp read through the
  // store's directory as the last reload resolved it beneath UserDir, held
  // open between polls (one status call per check; resolved again when the
  // reload found none).
  bool StoreStampChanged();
  // What the last fold of the drops waiting could not do (a drop left
  // aside, the drops not taken in), once per change: the text the first
  // time a problem is seen, "" after, and again once it has changed or
  // gone and come back.
  std::string TakeFoldNotice();

  // --- own fields ---
  std::string UserDir;     // the user directory, for the beneath check
  std::string MessageDir;  // the own message directory, at most 40 characters
  // The file system the store's files are reached through and the sync
  // policy its changes follow (the desk's network's, a test's).
  platform::FileSystem* Files = &platform::FileSystem::Posix();
  sharing::SyncPolicy Sync;
  // The network is private (its drops are folded into the store at each
  // reload): as the desk's network found it when it opened.
  bool PrivateNetwork = false;
  std::string RecNo;       // decimal, right-aligned in 10
  std::string Date;
  std::string Time;
  std::string Sender;
  std::string Recipient;
  std::string Text;
  std::uint8_t ViewOffset = 40;

 private:
  // MessageDir resolved beneath UserDir (its field part allowed) and held
  // open; nullptr when it is not allowed or missing.
  std::unique_ptr<platform::DirectoryHandle> OpenStoreDirectory() const;
  // The two halves of a load: the poll state and the empty list, then one
  // message after the other.
  void StartLoad(const std::optional<std::uint64_t>& stamp);
  void AddLoaded(keyfiles::DataRef recNo, const stores::MessageRecord& record);
  // The current message as the window shows it, with record number `recNo`.
  stores::MessageEntry ShownMessage(keyfiles::DataRef recNo) const;
  void WriteTextLine(const std::string& line);
  std::uint16_t FirstRow() const;

  // The store's directory of the last reload, for the polls.
  std::unique_ptr<platform::DirectoryHandle> pollDirectory_;
  // The store has a drop folder to fold (a private network), as of the last load.
  bool foldsDrops_ = false;
  void NoteFold(const stores::FoldOutcome& outcome);
  std::string foldTold_;    // the fold problem last told ("" when none)
  std::string foldNotice_;  // one not taken yet

  stores::DeleteResult lastDelete_ = stores::DeleteResult::kNotHeld;
  std::size_t counterShown_ = 0;  // the length of the counter last drawn
  stores::MessageEntry shown_;     // GetItem's unpacking, its storage kept
};

}  // namespace messaging

#include "stores/message_store.h"

#include "keyfiles/engine.h"
#include "keyfiles/error_report.h"
#include "stores/scramble.h"
#include "platform/beneath.h"
#include "platform/text.h"
#include "sharing/change_stamp.h"
#include "stores/shown_message.h"
#include "sharing/shared_change.h"

namespace messaging {

namespace {

// The message-center field as a relative path: trailing blanks removed,
// "\" (as DOS networks write it) read as "/".
std::string FieldPath(const std::string& messageCenterField) {
  std::string path = platform::TrimRight(messageCenterField);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// A report names the store's files by the path the store was reached by:
// the handle's path where it differs from the name the files are opened by.
std::string ShownDirectory(const platform::DirectoryHandle& store) {
  return store.Path() == store.Name() ? std::string() : store.Path();
}

}  // namespace

std::string MessageDirectory(const std::string& userDir, const std::string& messageCenterField) {
  return userDir + "/" + FieldPath(messageCenterField);
}

bool StoreDirectoryAllowed(const std::string& userDir, const std::string& messageCenterField) {
  return platform::IsDirectoryBeneath(userDir, FieldPath(messageCenterField));
}

std::unique_ptr<platform::DirectoryHandle> OpenStoreDirectory(const std::string& userDir,
                                                              const std::string& messageCenterField) {
  return platform::DirectoryHandle::OpenBeneath(userDir, FieldPath(messageCenterField));
}

std::string StoreDataName(const std::string& messageDir) { return messageDir + "/Message.dat"; }
std::string StoreIndexName(const std::string& messageDir) { return messageDir + "/Message.nx1"; }

StoreOpened OpenStoreFiles(platform::FileSystem& files, const std::string& messageDir, keyfiles::DataFile& data,
                           keyfiles::IndexFile& index, const std::string& shownDir) {
  const std::string shownData = shownDir.empty() ? std::string() : StoreDataName(shownDir);
  const std::string shownIndex = shownDir.empty() ? std::string() : StoreIndexName(shownDir);
  keyfiles::OpenFile(data, files, StoreDataName(messageDir), kMessageRecLen, shownData);
  if (!keyfiles::CallOK()) return StoreOpened::kNoData;
  keyfiles::OpenIndex(index, files, StoreIndexName(messageDir), kMessageKeyLen, kMessageKeyDups, shownIndex);
  if (!keyfiles::CallOK()) {
    keyfiles::CloseFile(data);
    return StoreOpened::kNoIndex;
  }
  return StoreOpened::kBoth;
}

bool OpenStore(const std::string& messageDir, keyfiles::DataFile& data, keyfiles::IndexFile& index,
               const std::string& shownDir) {
  return OpenStoreFiles(keyfiles::CurrentFileSystem(), messageDir, data, index, shownDir) == StoreOpened::kBoth;
}

void CloseStore(keyfiles::DataFile& data, keyfiles::IndexFile& index) {
  keyfiles::CloseIndex(index);
  keyfiles::CloseFile(data);
}

void ListMessages(keyfiles::DataFile& data, keyfiles::IndexFile& index,
                  const std::function<void(const MessageEntry&)>& yield) {
  if (keyfiles::UsedRecCount(data) <= 0) return;
  keyfiles::ResetKeyPos(index);
  for (;;) {
    keyfiles::DataRef ref = 0;
    std::string key;
    keyfiles::PrevKey(index, ref, key);
    if (!keyfiles::CallOK()) break;
    MessageRecord record{};
    keyfiles::GetRec(data, ref, record.data());
    yield(ReadMessageRecord(record, ref));
  }
}

bool DeleteMessage(keyfiles::DataFile& data, keyfiles::IndexFile& index, keyfiles::DataRef recNo,
                   const std::string& date, const std::string& time) {
  std::string key = MessageKey(date, time);
  keyfiles::DataRef ref = recNo;
  keyfiles::DeleteKey(index, ref, key);
  // Only a message whose key was still there owns its record: deleting the
  // record of a key that is gone (the same store listed by two shells of one
  // user, one of which deleted it first) would free a free record twice and
  // loop the free chain.
  if (!keyfiles::CallOK()) return false;
  keyfiles::DeleteRec(data, recNo);
  return true;
}

DeliveryResult DeliverMessage(const std::string& userDir, const Recipient& recipient,
                              const std::string& userName, const StoredLines& lines, const std::string& dateText,
                              const std::string& timeText) {
  // A field that is absolute or leaves the user directory names no store;
  // not even its lock file is made.
  const auto store = OpenStoreDirectory(userDir, recipient.MessageCenter);
  if (store == nullptr) return DeliveryResult::kStoreMissing;
  return DeliverToStore(*store, recipient, userName, lines, dateText, timeText);
}

DeliveryResult DeliverToStore(const platform::DirectoryHandle& store, const Recipient& recipient,
                              const std::string& userName, const StoredLines& lines, const std::string& dateText,
                              const std::string& timeText) {
  const std::string& messageDir = store.Name();
  const std::string name = StoreDataName(messageDir);
  sharing::SharedChange change(keyfiles::CurrentFileSystem(), name, StoreFiles(messageDir), sharing::Stamping::kRenew);
  if (change.Lock() != sharing::AcquireResult::kTaken) return DeliveryResult::kLockBusy;
  if (!change.Ready()) return DeliveryResult::kNotWritable;

  DeliveryResult result = DeliveryResult::kDelivered;
  keyfiles::DataFile data;
  keyfiles::IndexFile index;
  switch (OpenStoreFiles(change.Files(), messageDir, data, index, ShownDirectory(store))) {
    case StoreOpened::kNoData: return DeliveryResult::kStoreMissing;
    case StoreOpened::kNoIndex: result = DeliveryResult::kIndexMissing; break;
    case StoreOpened::kBoth: break;
  }
  if (result == DeliveryResult::kDelivered) {
    const std::string date = dateText.substr(0, 12);
    // Lines longer than a stored line are cut (copied only then).
    bool tooLong = false;
    for (const std::string& line : lines) tooLong = tooLong || line.size() > kLineLength;
    StoredLines cut;
    if (tooLong) {
      for (std::size_t i = 0; i < lines.size(); ++i) cut[i] = lines[i].substr(0, kLineLength);
    }
    const MessageRecord record = BuildMessageRecord(date, timeText, userName, recipient.Name, tooLong ? cut : lines);
    keyfiles::DataRef ref = 0;
    keyfiles::AddRec(data, ref, record.data());
    std::string key = MessageKey(date, timeText);
    keyfiles::AddKey(index, ref, key);
    CloseStore(data, index);
  }
  (void)change.Stamp();
  // The change was committed before the files were closed: a close that
  // failed after it does not undo the delivery, and a sender told "not
  // delivered" would send it twice.
  if (result == DeliveryResult::kDelivered && change.CloseWarning() != platform::dos::kOk)
    return DeliveryResult::kDeliveredCloseFailed;
  return result;
}

ListResult ListStore(const platform::DirectoryHandle& store, std::optional<std::uint64_t>* stamp,
                     const std::function<void(const MessageEntry&)>& yield) {
  const std::string name = StoreDataName(store.Name());
  if (!keyfiles::FileOpens(name)) return ListResult::kNoStore;
  // Listing takes the store's lock, shared with other readers: a delivery
  // in the middle of a change would otherwise show half of it.
  // A lock file that cannot be made at all (no directory, no write rights)
  // stops no writer either: the store is read without it.
  const sharing::SharedRead read(keyfiles::CurrentFileSystem(), name);
  if (read.Lock() == sharing::AcquireResult::kBusy) return ListResult::kLockBusy;
  keyfiles::DataFile data;
  keyfiles::IndexFile index;
  if (!OpenStore(store.Name(), data, index, ShownDirectory(store))) return ListResult::kNoStore;
  *stamp = sharing::ReadStamp(name);
  ListMessages(data, index, yield);
  CloseStore(data, index);
  return ListResult::kListed;
}

DeleteResult DeleteShownMessage(const platform::DirectoryHandle& store, const MessageEntry& shown) {
  const std::string& messageDir = store.Name();
  const std::string name = StoreDataName(messageDir);
  if (!keyfiles::FileOpens(name)) return DeleteResult::kNoStore;
  sharing::SharedChange change(keyfiles::CurrentFileSystem(), name, StoreFiles(messageDir), sharing::Stamping::kKeep);
  if (change.Lock() != sharing::AcquireResult::kTaken) return DeleteResult::kLockBusy;
  if (!change.Ready()) return DeleteResult::kNotWritable;
  keyfiles::DataFile data;
  keyfiles::IndexFile index;
  if (OpenStoreFiles(change.Files(), messageDir, data, index, ShownDirectory(store)) != StoreOpened::kBoth) {
    return DeleteResult::kNoStore;
  }
  // The list may be stale: the message deleted from another desk of the
  // owner and its record reused. Then nothing is deleted.
  const bool holds = StoreHoldsShownMessage(data, shown);
  const bool deleted = holds && DeleteMessage(data, index, shown.RecNo, shown.Date, shown.Time);
  CloseStore(data, index);
  if (!holds) return DeleteResult::kNotHeld;
  return deleted ? DeleteResult::kDeleted : DeleteResult::kKeyMissing;
}

std::vector<std::string> StoreFiles(const std::string& messageDir) {
  return {StoreDataName(messageDir), StoreIndexName(messageDir)};
}

}  // namespace messaging

#include "stores/message_store.h"

#include "stores/message_store_files.h"

#include "keyfiles/engine.h"
#include "keyfiles/error_report.h"
#include "stores/scramble.h"
#include "platform/beneath.h"
#include "platform/directories.h"
#include "platform/open_failure.h"
#include "platform/text.h"
#include "sharing/change_stamp.h"
#include "stores/shown_message.h"
#include "sharing/shared_change.h"

namespace stores {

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

bool Missing(int code) { return code == platform::dos::kFileNotFound || code == platform::dos::kPathNotFound; }

// A file of the store that did not open counts as missing when it is not
// there, or when a symbolic link stands in its place (never followed: the
// store's file is not there); any other cause (no permission) means the
// store is there but cannot be changed from here.
bool CountsAsMissing(int code, const std::string& path) {
  return Missing(code) || platform::IsSymbolicLink(path);
}

void Tell(std::string* problem, const std::string& text) {
  if (problem != nullptr) *problem = text;
}

// A file of the store that did not open (the engine's StatusCode).
std::string NotOpened(const std::string& shownFile, int code) {
  return shownFile + ": " + keyfiles::CauseText(code);
}

// Whether a change of the store may go on; when not, why is told.
enum class ChangeReady { kReady, kBusy, kNotWritable };
ChangeReady ReadyOrTold(const sharing::SharedChange& change, const std::string& shownData, std::string* problem) {
  if (change.Refused() == sharing::Refusal::kBusy) {
    Tell(problem, "message store busy, try again");
    return ChangeReady::kBusy;
  }
  if (!change.Ready()) {
    Tell(problem, change.RefusalText(shownData));
    return ChangeReady::kNotWritable;
  }
  return ChangeReady::kReady;
}

// Both files of the store in `store` opened through a change, named in a
// report by the path the store was reached by. Unless kBoth, nothing is
// left open and why is told: a file not there (or a symbolic link in its
// place) is missing, any other cause is one that stops the change.
enum class FilesOpened { kBoth, kNoData, kDataRefused, kNoIndex, kIndexRefused };
FilesOpened OpenForChange(platform::FileSystem& files, const platform::DirectoryHandle& store,
                          keyfiles::DataFile& data, keyfiles::IndexFile& index, std::string* problem) {
  const std::string& messageDir = store.Name();
  const std::string name = StoreDataName(messageDir);
  const std::string indexName = StoreIndexName(messageDir);
  const std::string shownData = StoreDataName(store.Path());
  const std::string shownIndex = StoreIndexName(store.Path());
  // An empty shown name is the name opened.
  const bool namedAsReached = store.Path() == messageDir;
  keyfiles::OpenFile(data, files, name, kMessageRecLen, namedAsReached ? std::string() : shownData);
  if (!keyfiles::CallOK()) {
    const int code = keyfiles::StatusCode();
    if (CountsAsMissing(code, name)) {
      Tell(problem, "no message store (" + NotOpened(shownData, code) + ")");
      return FilesOpened::kNoData;
    }
    Tell(problem, "cannot open " + NotOpened(shownData, code));
    return FilesOpened::kDataRefused;
  }
  keyfiles::OpenIndex(index, files, indexName, kMessageKeyLen, kMessageKeyDups,
                      namedAsReached ? std::string() : shownIndex);
  if (!keyfiles::CallOK()) {
    const int code = keyfiles::StatusCode();
    keyfiles::CloseFile(data);
    if (CountsAsMissing(code, indexName)) {
      Tell(problem, "the message store has no index file (" + NotOpened(shownIndex, code) + ")");
      return FilesOpened::kNoIndex;
    }
    Tell(problem, "cannot open " + NotOpened(shownIndex, code));
    return FilesOpened::kIndexRefused;
  }
  return FilesOpened::kBoth;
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
  return OpenStoreFiles(platform::FileSystem::Posix(), messageDir, data, index, shownDir) == StoreOpened::kBoth;
}

void CloseStore(keyfiles::DataFile& data, keyfiles::IndexFile& index) {
  keyfiles::CloseIndex(index);
  keyfiles::CloseFile(data);
}

void ListMessageRecords(keyfiles::DataFile& data, keyfiles::IndexFile& index,
                        const std::function<void(keyfiles::DataRef, const MessageRecord&)>& yield) {
  if (keyfiles::UsedRecCount(data) <= 0) return;
  keyfiles::ResetKeyPos(index);
  // One record serves every message: each is overwritten whole by the next.
  MessageRecord record;
  for (;;) {
    keyfiles::DataRef ref = 0;
    keyfiles::PrevKey(index, ref);
    if (!keyfiles::CallOK()) break;
    keyfiles::GetRec(data, ref, record.data());
    yield(ref, record);
  }
}

void ListMessages(keyfiles::DataFile& data, keyfiles::IndexFile& index,
                  const std::function<void(const MessageEntry&)>& yield) {
  // One entry serves every message, so the listing allocates nothing per
  // message.
  MessageEntry entry;
  ListMessageRecords(data, index, [&entry, &yield](keyfiles::DataRef ref, const MessageRecord& record) {
    ReadMessageRecord(record, ref, entry);
    yield(entry);
  });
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

DeliveryResult DeliverMessage(platform::FileSystem& files, const sharing::SyncPolicy& sync, const std::string& userDir,
                              const Recipient& recipient, const std::string& userName, const StoredLines& lines,
                              const std::string& dateText, const std::string& timeText, std::string* problem) {
  // A field that is absolute or leaves the user directory names no store;
  // not even its lock file is made.
  const auto store = OpenStoreDirectory(userDir, recipient.MessageCenter);
  if (store == nullptr) {
    const std::string dir = MessageDirectory(userDir, recipient.MessageCenter);
    const std::string cause = platform::DirectoryFailureCause(dir);
    Tell(problem, "no message store (" + dir + ": " +
                      (cause.empty() ? std::string("not a directory beneath the user directory") : cause) + ")");
    return DeliveryResult::kStoreMissing;
  }
  return DeliverToStore(files, sync, *store, recipient, userName, lines, dateText, timeText, problem);
}

DeliveryResult DeliverToStore(platform::FileSystem& files, const sharing::SyncPolicy& sync,
                              const platform::DirectoryHandle& store, const Recipient& recipient,
                              const std::string& userName, const StoredLines& lines, const std::string& dateText,
                              const std::string& timeText, std::string* problem) {
  Tell(problem, "");
  const std::string& messageDir = store.Name();
  const std::string name = StoreDataName(messageDir);
  const std::string shownData = StoreDataName(store.Path());
  try {
    // A failure inside the change (a damaged store, a full disk) is told,
    // not fatal: the journal keeps the store as it was.
    const keyfiles::FailuresThrown told;
    sharing::SharedChange change(files, name, StoreFiles(messageDir), sharing::Stamping::kRenew, sync);
    switch (ReadyOrTold(change, shownData, problem)) {
      case ChangeReady::kBusy: return DeliveryResult::kLockBusy;
      case ChangeReady::kNotWritable: return DeliveryResult::kNotWritable;
      case ChangeReady::kReady: break;
    }

    DeliveryResult result = DeliveryResult::kDelivered;
    keyfiles::DataFile data;
    keyfiles::IndexFile index;
    switch (OpenForChange(change.Files(), store, data, index, problem)) {
      case FilesOpened::kNoData: return DeliveryResult::kStoreMissing;
      case FilesOpened::kDataRefused:
      case FilesOpened::kIndexRefused: return DeliveryResult::kNotWritable;
      case FilesOpened::kNoIndex: result = DeliveryResult::kIndexMissing; break;
      case FilesOpened::kBoth: break;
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
      const MessageRecord record =
          BuildMessageRecord(date, timeText, userName, recipient.Name, tooLong ? cut : lines);
      keyfiles::DataRef ref = 0;
      keyfiles::AddRec(data, ref, record.data());
      std::string key = MessageKey(date, timeText);
      keyfiles::AddKey(index, ref, key);
      keyfiles::CloseIndex(index);
      keyfiles::CloseFile(data);
    }
    const platform::DosCode stamped = change.Stamp();
    if (stamped != platform::dos::kOk && result == DeliveryResult::kDelivered)
      Tell(problem, sharing::StampNotRenewedText(shownData, stamped));
    // The change was committed before the files were closed: a close that
    // failed after it does not undo the delivery, and a sender told "not
    // delivered" would send it twice.
    const platform::DosCode closeWarning = change.CloseWarning();
    if (result == DeliveryResult::kDelivered && closeWarning != platform::dos::kOk) {
      const std::string closeText = "closing " + shownData + " after the delivery failed: " +
                                    keyfiles::CauseText(closeWarning) + " (the message is stored)";
      Tell(problem, problem != nullptr && !problem->empty() ? *problem + "; " + closeText : closeText);
      return DeliveryResult::kDeliveredCloseFailed;
    }
    return result;
  } catch (const keyfiles::EngineFailure& failure) {
    Tell(problem, failure.Text());
    return DeliveryResult::kFailed;
  }
}

ListResult ListStore(platform::FileSystem& files, const sharing::SyncPolicy& sync,
                     const platform::DirectoryHandle& store, std::optional<std::uint64_t>* stamp,
                     const std::function<void(const MessageEntry&)>& yield) {
  MessageEntry entry;
  return ListStoreRecords(files, sync, store, stamp, [&entry, &yield](keyfiles::DataRef ref, const MessageRecord& record) {
    ReadMessageRecord(record, ref, entry);
    yield(entry);
  });
}

ListResult ListStoreRecords(platform::FileSystem& files, const sharing::SyncPolicy& sync,
                            const platform::DirectoryHandle& store, std::optional<std::uint64_t>* stamp,
                            const std::function<void(keyfiles::DataRef, const MessageRecord&)>& yield) {
  const std::string name = StoreDataName(store.Name());
  if (!keyfiles::FileOpens(files, name)) return ListResult::kNoStore;
  // Listing takes the store's lock, shared with other readers: a delivery
  // in the middle of a change would otherwise show half of it.
  // A lock file that cannot be made at all (no directory, no write rights)
  // stops no writer either: the store is read without it.
  const sharing::SharedRead read(files, name, sync);
  if (read.Lock() == sharing::AcquireResult::kBusy) return ListResult::kLockBusy;
  keyfiles::DataFile data;
  keyfiles::IndexFile index;
  if (OpenStoreFiles(files, store.Name(), data, index, ShownDirectory(store)) != StoreOpened::kBoth)
    return ListResult::kNoStore;
  *stamp = sharing::ReadStamp(name);
  ListMessageRecords(data, index, yield);
  CloseStore(data, index);
  return ListResult::kListed;
}

DeleteResult DeleteShownMessage(platform::FileSystem& files, const sharing::SyncPolicy& sync,
                                const platform::DirectoryHandle& store, const MessageEntry& shown,
                                std::string* problem) {
  Tell(problem, "");
  const std::string& messageDir = store.Name();
  const std::string name = StoreDataName(messageDir);
  const std::string shownData = StoreDataName(store.Path());
  const std::string shownIndex = StoreIndexName(store.Path());
  if (!keyfiles::FileOpens(files, name)) {
    const platform::DosCode code = platform::OpenFailureCode(name, /*forWriting=*/true);
    if (code == platform::dos::kOk || CountsAsMissing(code, name)) {
      Tell(problem, "no message store (" + NotOpened(shownData, code == platform::dos::kOk ? platform::dos::kFileNotFound : code) + ")");
      return DeleteResult::kNoStore;
    }
    Tell(problem, "cannot open " + NotOpened(shownData, code));
    return DeleteResult::kNotWritable;
  }
  try {
    const keyfiles::FailuresThrown told;
    sharing::SharedChange change(files, name, StoreFiles(messageDir), sharing::Stamping::kKeep, sync);
    switch (ReadyOrTold(change, shownData, problem)) {
      case ChangeReady::kBusy: return DeleteResult::kLockBusy;
      case ChangeReady::kNotWritable: return DeleteResult::kNotWritable;
      case ChangeReady::kReady: break;
    }
    keyfiles::DataFile data;
    keyfiles::IndexFile index;
    switch (OpenForChange(change.Files(), store, data, index, problem)) {
      case FilesOpened::kNoData:
      case FilesOpened::kNoIndex: return DeleteResult::kNoStore;
      case FilesOpened::kDataRefused:
      case FilesOpened::kIndexRefused: return DeleteResult::kNotWritable;
      case FilesOpened::kBoth: break;
    }
    // The list may be stale: the message deleted from another desk of the
    // owner and its record reused. Then nothing is deleted.
    const bool holds = StoreHoldsShownMessage(data, shown);
    const bool deleted = holds && DeleteMessage(data, index, shown.RecNo, shown.Date, shown.Time);
    CloseStore(data, index);
    if (!holds) return DeleteResult::kNotHeld;
    if (!deleted) {
      Tell(problem, "the index " + shownIndex + " has no key for the message; run deskcheck --repair");
      return DeleteResult::kKeyMissing;
    }
    return DeleteResult::kDeleted;
  } catch (const keyfiles::EngineFailure& failure) {
    Tell(problem, failure.Text());
    return DeleteResult::kFailed;
  }
}

std::vector<std::string> StoreFiles(const std::string& messageDir) {
  return {StoreDataName(messageDir), StoreIndexName(messageDir)};
}

}  // namespace stores

// A user's message store: "Message.dat" and "Message.nx1" in the user's
// message directory (the user directory joined with the message-center field
// of the user's record). Only the owner lists and deletes; any user delivers.
//
// Every sequence that reads or changes a store takes the store's lock (the
// lock file "Message.lck" beside it): the keyed-file engine keeps a file's
// header and pages in memory between open and close, so two workstations
// changing one store at once would corrupt it, and a reader opening it in the
// middle of a change could see half of it. A sequence whose lock cannot be
// had changes nothing and reports it, so that its caller can try again.
//
// The largest store: the index walks trees of up to 12 levels (far beyond
// any store) and a data file numbers its records with 32 bits, but
// deskcheck reads a data file whole to rebuild it, up to 256 MiB
// (keyfiles::kMaxRebuildBytes): 1,198,372 messages of 224 bytes after the
// header. The desk's list counts with 32 bits; a store of 40,000 messages
// is tested to load, count and move to its last message.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "stores/message_record.h"
#include "platform/beneath.h"
#include "platform/file_system.h"
#include "sharing/sync_setting.h"

namespace stores {

// The directory of a store from the user directory and a message-center
// field: userDir + "/" + field without trailing blanks ("\" in the field
// read as "/").
std::string MessageDirectory(const std::string& userDir, const std::string& messageCenterField);
// True when the message-center field (trailing blanks removed) names an
// existing directory beneath the user directory: not absolute, not
// climbing out with "..", directly or through a symbolic link. Any other
// field counts as a missing store.
bool StoreDirectoryAllowed(const std::string& userDir, const std::string& messageCenterField);
// The store's directory resolved under the same rule and held open; nullptr
// for a field StoreDirectoryAllowed refuses. The store's files are opened
// through it (StoreDataName(handle->Name()) and the lock and stamp beside
// it), so a directory swapped for a symbolic link after this resolution
// cannot redirect them.
std::unique_ptr<platform::DirectoryHandle> OpenStoreDirectory(const std::string& userDir,
                                                              const std::string& messageCenterField);
// dir + "/Message.dat": the name the locks and stamps derive from.
std::string StoreDataName(const std::string& messageDir);
std::string StoreIndexName(const std::string& messageDir);

enum class DeliveryResult {
  kDelivered,     // record and key added, store stamped
  kLockBusy,      // the store's lock stayed held elsewhere: nothing done
  kStoreMissing,  // data file missing (or the field not allowed): no stamp
  kIndexMissing,  // data file opened, index did not: nothing added, stamped
  kNotWritable,   // the store cannot be changed from here (its lock file,
                  // journal or stamp cannot be made, a file of it does not
                  // open for writing): nothing done
  kFailed,        // the change failed (a damaged store, a full disk, an I/O
                  // error): nothing of it written
  kRefused,       // a private network's drop program refused it: nothing done
  kUnconfirmed,   // the drop program ended without an answer (killed): the
                  // message may or may not be in the store
  kDeliveredCloseFailed,  // delivered (committed, stamped); a file's close after the commit failed
};

// What a delivery or delete that was not made is told with (the store's
// files named by the path the user knows), e.g. "message store busy, try
// again", "cannot write in users/B: Permission denied", "users/B/Message.dat:
// Data file is damaged"; for a delivery made, a warning or "".

// One recipient of a delivery.
struct Recipient {
  std::string Name;           // 16 characters, as the user list holds it
  std::string MessageCenter;  // the 40-character field of the user list
};

// Delivers one message into the recipient's store under the store's lock:
// takes the lock (10 attempts), opens the store, adds the record and its key
// (date and time as given: "yy.mm.dd Www" and "hh:mm:ss"), closes it, renews
// its stamp and releases the lock. The sender's desk brings its own poll
// forward from the result (windows::StampWritten).
// `lines` are the four stored lines (upper case, 40 characters, scrambled).
// Needs no screen: the date and time texts come from the caller.
// `problem`, when given, gets the text that tells the result (see above):
// the cause of a delivery not made, a warning for one made whose stamp
// could not be renewed, else "".
// Every call that reads or changes a store goes through `files` following
// `sync` (the network's file system and sync policy, or a test's): there is
// no form that would quietly skip the syncs of a network that asks for them.
DeliveryResult DeliverMessage(platform::FileSystem& files, const sharing::SyncPolicy& sync, const std::string& userDir,
                              const Recipient& recipient, const std::string& userName, const StoredLines& lines,
                              const std::string& dateText, const std::string& timeText, std::string* problem = nullptr);
// The delivery into a store directory already resolved (OpenStoreDirectory):
// the lock, both files and the stamp are reached through `store`.
DeliveryResult DeliverToStore(platform::FileSystem& files, const sharing::SyncPolicy& sync,
                              const platform::DirectoryHandle& store, const Recipient& recipient,
                              const std::string& userName, const StoredLines& lines, const std::string& dateText,
                              const std::string& timeText, std::string* problem = nullptr);

// A listing of the store in `store` (OpenStoreDirectory), under the store's
// lock shared with other readers (a leftover journal rolled back first):
// `stamp` gets the store's stamp value, read before the records (none when
// it was missing and has just been made), then `yield` gets every message,
// newest first. kNoStore when the store's files do not open.
enum class ListResult { kListed, kNoStore, kLockBusy };
ListResult ListStore(platform::FileSystem& files, const sharing::SyncPolicy& sync,
                     const platform::DirectoryHandle& store, std::optional<std::uint64_t>* stamp,
                     const std::function<void(const MessageEntry&)>& yield);
// The same listing, yielding each message as its record stands in the file
// (lines still scrambled) with its record number, for a reader that unpacks
// only what it shows. The record lives only until `yield` returns.
ListResult ListStoreRecords(platform::FileSystem& files, const sharing::SyncPolicy& sync,
                            const platform::DirectoryHandle& store, std::optional<std::uint64_t>* stamp,
                            const std::function<void(keyfiles::DataRef, const MessageRecord&)>& yield);

// The owner's delete of the message `shown` (as a window shows it) from the
// store in `store`, as a change of the store. The message is deleted only
// while its record still holds exactly what is shown (StoreHoldsShownMessage):
// kNotHeld when the store has changed under the window's list.
// kKeyMissing: the record is the one shown, but the index has no key for
// it (a damaged key): nothing is deleted, and the user is told.
// kNotWritable and kFailed as for a delivery; `problem` gets the cause of
// a delete not made.
enum class DeleteResult { kDeleted, kNotHeld, kLockBusy, kNoStore, kNotWritable, kKeyMissing, kFailed };
DeleteResult DeleteShownMessage(platform::FileSystem& files, const sharing::SyncPolicy& sync,
                                const platform::DirectoryHandle& store, const MessageEntry& shown,
                                std::string* problem = nullptr);

// The files a change of the store in `messageDir` covers: its data file
// and its index.
std::vector<std::string> StoreFiles(const std::string& messageDir);

}  // namespace stores

// A message store's two files as the keyed-file engine holds them open:
// for the store's own changes, deskcheck's walk and the tests that look
// inside a store. Programs and windows use stores/message_store.h, which
// takes and returns records, entries and results only.
#pragma once

#include <functional>
#include <string>

#include "keyfiles/data_file.h"
#include "keyfiles/index_file.h"
#include "platform/file_system.h"
#include "stores/message_record.h"
#include "stores/message_store.h"

namespace stores {

// Opens both files of a store: the data file with record length 224, then
// the index with key length 16 and duplicates. False (and nothing left open)
// when either refuses to open.
// `shownDir`, when not empty, is the directory's name for the error report
// (the path it was resolved by, where `messageDir` goes through a directory
// held open).
bool OpenStore(const std::string& messageDir, keyfiles::DataFile& data, keyfiles::IndexFile& index,
               const std::string& shownDir = {});
// The same through `files` (a change's), telling which file refused; when
// the index refuses, nothing is left open.
enum class StoreOpened { kBoth, kNoData, kNoIndex };
StoreOpened OpenStoreFiles(platform::FileSystem& files, const std::string& messageDir, keyfiles::DataFile& data,
                           keyfiles::IndexFile& index, const std::string& shownDir = {});
void CloseStore(keyfiles::DataFile& data, keyfiles::IndexFile& index);

// Every message of an open store, newest first (descending key; among equal
// keys the higher record number first). Nothing when no record is in use.
// The entry `yield` gets lives only until it returns (the next message
// overwrites it): a caller that keeps it keeps a copy.
void ListMessages(keyfiles::DataFile& data, keyfiles::IndexFile& index,
                  const std::function<void(const MessageEntry&)>& yield);
// The same, each message's record as stored and its record number.
void ListMessageRecords(keyfiles::DataFile& data, keyfiles::IndexFile& index,
                        const std::function<void(keyfiles::DataRef, const MessageRecord&)>& yield);

// Removes a message's key (rebuilt from Date and Time) and its record from
// an open store. The caller holds the store's lock. False when the index
// holds no such key (nothing is deleted then).
bool DeleteMessage(keyfiles::DataFile& data, keyfiles::IndexFile& index, keyfiles::DataRef recNo,
                   const std::string& date, const std::string& time);

}  // namespace stores

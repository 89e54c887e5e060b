#include "tools/message_store_setup.h"

#include <memory>

#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/error_report.h"
#include "keyfiles/index_file.h"
#include "stores/message_record.h"
#include "stores/message_store.h"
#include "platform/directories.h"
#include "platform/durable_replace.h"
#include "tools/not_regular_text.h"

namespace tools {

namespace {

std::string NewName(const std::string& path) { return platform::ReplacementNameOf(path); }

}  // namespace

StoreSetup EnsureMessageStore(const std::string& directory, bool syncs, std::string* problem,
                              platform::FileSystem& fs) {
  platform::ForgetNotedErrno();
  // Through the file system, which sees the directory made.
  const platform::DosCode made = fs.MakeDirectory(directory);
  if (made != platform::dos::kOk) {
    *problem = "cannot make the message directory " + directory + ": " + keyfiles::CauseText(made);
    return StoreSetup::kFailed;
  }
  const std::string dataPath = stores::StoreDataName(directory);
  const std::string indexPath = stores::StoreIndexName(directory);
  // A set-up cut short between its two renames: the index is in place and
  // the whole new data file beside it; its rename finishes the store.
  if (keyfiles::FileOpens(fs, NewName(dataPath)) && keyfiles::FileOpens(fs, indexPath) &&
      !keyfiles::FileOpens(fs, dataPath)) {
    const platform::DosCode code = platform::ReplaceDurably(fs, NewName(dataPath), dataPath, syncs);
    if (code != platform::dos::kOk) {
      *problem = "cannot finish the message store in " + directory + ": " + keyfiles::CauseText(code);
      return StoreSetup::kFailed;
    }
    return StoreSetup::kCreated;
  }
  if (keyfiles::FileOpens(fs, dataPath) || keyfiles::FileOpens(fs, indexPath)) return StoreSetup::kAlreadyThere;

  // Both files are written whole under new names and put in place by two
  // renames, the index first: a store appears whole or not at all, never as
  // an empty data file without its index.
  (void)fs.Remove(NewName(dataPath));
  (void)fs.Remove(NewName(indexPath));
  for (const std::string& path : {NewName(dataPath), NewName(indexPath)}) {
    const std::string inTheWay = InThePlaceOfNewFile(path);
    if (!inTheWay.empty()) {
      *problem = "cannot make the message store in " + directory + ": " + inTheWay;
      return StoreSetup::kFailed;
    }
  }
  keyfiles::DataFile data;
  keyfiles::MakeFile(data, fs, NewName(dataPath), stores::kMessageRecLen);
  if (!keyfiles::CallOK()) {
    *problem = "cannot create " + NewName(dataPath) + ": " + keyfiles::CauseText(keyfiles::StatusCode());
    return StoreSetup::kFailed;
  }
  keyfiles::CloseFile(data);
  keyfiles::IndexFile index;
  keyfiles::MakeIndex(index, fs, NewName(indexPath), stores::kMessageKeyLen, stores::kMessageKeyDups);
  if (!keyfiles::CallOK()) {
    *problem = "cannot create " + NewName(indexPath) + ": " + keyfiles::CauseText(keyfiles::StatusCode());
    (void)fs.Remove(NewName(dataPath));
    return StoreSetup::kFailed;
  }
  keyfiles::CloseIndex(index);
  platform::DosCode code = platform::SyncClosedFile(fs, NewName(dataPath), syncs);
  if (code == platform::dos::kOk) code = platform::SyncClosedFile(fs, NewName(indexPath), syncs);
  // The new data file's name is durable before the index is renamed in: a
  // cut between the renames leaves an index and a whole new data file
  // beside it, which the next call finishes.
  if (code == platform::dos::kOk) code = platform::SyncEntryOf(fs, NewName(dataPath), syncs);
  if (code == platform::dos::kOk) code = platform::ReplaceDurably(fs, NewName(indexPath), indexPath, syncs);
  if (code == platform::dos::kOk) code = platform::ReplaceDurably(fs, NewName(dataPath), dataPath, syncs);
  if (code != platform::dos::kOk) {
    *problem = "cannot put the message store in place in " + directory + ": " + keyfiles::CauseText(code);
    if (!keyfiles::FileOpens(fs, indexPath) || keyfiles::FileOpens(fs, dataPath)) (void)fs.Remove(NewName(dataPath));
    (void)fs.Remove(NewName(indexPath));
    return StoreSetup::kFailed;
  }
  return StoreSetup::kCreated;
}

bool StoreWorks(const std::string& directory, platform::FileSystem& fs) {
  return keyfiles::FileOpens(fs, stores::StoreDataName(directory)) &&
         keyfiles::FileOpens(fs, stores::StoreIndexName(directory));
}

}  // namespace tools

#include "tools/message_store_setup.h"

#include <memory>

#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/error_report.h"
#include "keyfiles/index_file.h"
#include "stores/message_record.h"
#include "stores/message_store.h"
#include "platform/directories.h"

namespace tools {

StoreSetup EnsureMessageStore(const std::string& directory, std::string* problem) {
  platform::ForgetNotedErrno();
  const platform::DosCode made = platform::MakeSharedDirectory(directory);
  if (made != platform::dos::kOk) {
    *problem = "cannot make the message directory " + directory + ": " + keyfiles::CauseText(made);
    return StoreSetup::kFailed;
  }
  const std::string dataPath = messaging::StoreDataName(directory);
  const std::string indexPath = messaging::StoreIndexName(directory);
  if (keyfiles::FileOpens(dataPath) || keyfiles::FileOpens(indexPath)) return StoreSetup::kAlreadyThere;

  keyfiles::DataFile data;
  keyfiles::MakeFile(data, dataPath, messaging::kMessageRecLen);
  if (!keyfiles::CallOK()) {
    *problem = "cannot create " + dataPath + ": " + keyfiles::CauseText(keyfiles::StatusCode());
    return StoreSetup::kFailed;
  }
  keyfiles::CloseFile(data);
  // The data file could be created in this directory, so the index can be
  // too; a failure here is the engine's fatal error report.
  keyfiles::IndexFile index;
  keyfiles::MakeIndex(index, indexPath, messaging::kMessageKeyLen, messaging::kMessageKeyDups);
  keyfiles::CloseIndex(index);
  return StoreSetup::kCreated;
}

}  // namespace tools

/*
 * Loads the user data file and its name index through the keyed-file engine into a UserList held
 * in memory. Both files must open before a record is read, and each exit closes what was opened.
 * The data file fills the slots in record order; the index, walked only on request, fills byName
 * in key order. InUse and FindLetter then work on the slots without touching the files.
 */
#include "stores/user_list.h"

#include <algorithm>

#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/index_file.h"
#include "platform/bytes.h"
#include "platform/file_system.h"

namespace stores {

namespace {

std::string InDir(const std::string& dir, const char* name) {
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

std::string UserDataPath(const std::string& dir) { return InDir(dir, kUserDataName); }
std::string UserIndexPath(const std::string& dir) { return InDir(dir, kUserIndexName); }

std::vector<UserRecord> UserList::InUse() const {
  std::vector<UserRecord> users;
  for (const UserSlot& slot : slots)
    if (slot.inUse) users.push_back(slot.record);
  return users;
}

std::optional<UserRecord> UserList::FindLetter(char letter, std::size_t first) const {
  // slots[i] holds record i + 1, so `first` = 8 looks at records 1 to 8; of two records with the
  // same letter the lower one wins.
  for (std::size_t i = 0; i < slots.size() && i < first; ++i)
    if (UserLetterOf(slots[i].record.data()) == letter) return slots[i].record;
  return std::nullopt;
}

bool ReadUserList(const std::string& dir, UserListParts parts, UserList* list, UserListFailure* failure) {
  return ReadUserListFiles(UserDataPath(dir), UserIndexPath(dir), parts, list, failure);
}

bool ReadUserListFiles(const std::string& dataPath, const std::string& indexPath, UserListParts parts,
                       UserList* list, UserListFailure* failure) {
  *list = UserList{};
  platform::ForgetNotedErrno();  // a failure's cause is this read's
  keyfiles::DataFile data;
  keyfiles::OpenFileReadOnly(data, dataPath, user_record::kSize);
  if (!keyfiles::CallOK()) {
    if (failure != nullptr) *failure = {dataPath, keyfiles::StatusCode()};
    return false;
  }
  // A list without its index is no list the desk could read.
  keyfiles::IndexFile index;
  keyfiles::OpenIndexReadOnly(index, indexPath, user_record::kKeyLength, 0);
  if (!keyfiles::CallOK()) {
    if (failure != nullptr) *failure = {indexPath, keyfiles::StatusCode()};
    keyfiles::CloseFile(data);
    return false;
  }
  // A list longer than any userprep makes (a file grown by someone else)
  // is not read record by record for minutes.
  const std::int32_t records = keyfiles::FileRecCount(data);
  list->longer = records > kMaxUserListRecords;
  const std::int32_t wanted = static_cast<std::int32_t>(
      std::min<std::size_t>(parts.records, static_cast<std::size_t>(kMaxUserListRecords - 1)));
  // Record numbers start at 1 and the loop stops before `read`: with 8 wanted, a count of 20 gives
  // 9 and so records 1 to 8, a count of 5 gives records 1 to 4.
  const std::int32_t read = std::min(records, wanted + 1);
  for (keyfiles::DataRef ref = 1; ref < read; ++ref) {
    UserSlot slot;
    keyfiles::GetRec(data, ref, slot.record.data());
    slot.inUse = platform::LoadI32(slot.record.data() + user_record::kStatusOffset) == 0;
    // Free records are kept too: without them a slot's place would no longer tell its record
    // number.
    list->slots.push_back(slot);
  }
  if (parts.names == ReadNames::kYes) {
    keyfiles::ResetKeyPos(index);
    // Neither parts.records nor kMaxUserListRecords bounds this walk, so byName can hold users
    // that slots leaves out.
    for (;;) {
      keyfiles::DataRef ref = 0;
      std::string key;
      keyfiles::NextKey(index, ref, key);
      if (!keyfiles::CallOK()) break;
      UserRecord record{};
      keyfiles::GetRec(data, ref, record.data());
      list->byName.push_back(record);
    }
  }
  keyfiles::CloseIndex(index);
  keyfiles::CloseFile(data);
  return true;
}

}  // namespace stores

/*
 * Packs a user into the fixed-size record and reads its fields back, both by the offsets in
 * user_record.
 */
#include "stores/user_record.h"

#include "platform/bytes.h"

namespace stores {

using namespace user_record;

UserRecord BuildUserRecord(char letter, const std::string& name, const std::string& messageDir) {
  // Starting from zeros keeps the reserved areas zero, as no store below touches them.
  UserRecord record{};
  platform::StoreI32(record.data() + kStatusOffset, 0);
  platform::StoreCountedPadded<kLetterCapacity>(record.data() + kLetterOffset, std::string(1, letter));
  platform::StoreCountedPadded<kNameCapacity>(record.data() + kNameOffset, name);
  platform::StoreCountedPadded<kMessageDirCapacity>(record.data() + kMessageDirOffset, messageDir);
  return record;
}

// Skips the field's count byte: letter 'A' has its count at offset 4 and itself at 5.
char UserLetterOf(const std::uint8_t* record) { return static_cast<char>(record[kLetterByte]); }

std::string UserNameOf(const std::uint8_t* record) {
  return platform::LoadCounted<kNameCapacity>(record + kNameOffset);
}

std::string MessageDirOf(const std::uint8_t* record) {
  return platform::LoadCounted<kMessageDirCapacity>(record + kMessageDirOffset);
}

}  // namespace stores

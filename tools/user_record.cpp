/*
 * Turns a typed name into its stored form and lays out a user's 171-byte record, the letter
 * serving also as the message directory.
 */
#include "tools/user_record.h"

#include "console/console.h"
#include "platform/bytes.h"

namespace tools {

std::string UserNameFromAnswer(const std::string& answer) {
  return console::PadRight(console::UpperCase(answer.substr(0, user_record::kNameCapacity)),
                           user_record::kNameCapacity);
}

UserRecord BuildUserRecord(char letter, const std::string& name) {
  using namespace user_record;
  // Value initialisation zeroes all 171 bytes, so the two reserved areas, which no line below
  // writes, come out as zeros.
  UserRecord record{};
  platform::StoreI32(record.data() + kStatusOffset, 0);
  platform::StoreCountedPadded<kLetterCapacity>(record.data() + kLetterOffset, std::string(1, letter));
  platform::StoreCountedPadded<kNameCapacity>(record.data() + kNameOffset, name);
  platform::StoreCountedPadded<kMessageDirCapacity>(record.data() + kMessageDirOffset, std::string(1, letter));
  return record;
}

std::string MessageDirectoryOf(char letter) { return std::string(1, letter); }

}  // namespace tools

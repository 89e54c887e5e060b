// The record of the user list "User.dat" (171 bytes) and its key in
// "User.nx1" (the 16-character name, no duplicates). userprep writes the
// list; the shell finds its user in it, and the send dialog lists it.
//
//   OFFSET  SIZE  FIELD
//   0       4     status: 0, the record is in use
//   4       48    letter, Str47: the user's letter and 46 blanks
//   52      17    name, Str16: upper case, filled with blanks to 16
//   69      34    reserved (zeros; read by no one)
//   103     41    message center, Str40: the user's message directory below
//                 the user-list directory (userprep writes the letter)
//   144     27    reserved (zeros; read by no one)
//
// The shell finds its user by the byte at offset 5, the letter itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace stores {

inline constexpr char kUserDataName[] = "User.dat";
inline constexpr char kUserIndexName[] = "User.nx1";

namespace user_record {
inline constexpr std::uint16_t kSize = 171;
inline constexpr std::size_t kStatusOffset = 0;
inline constexpr std::size_t kLetterOffset = 4, kLetterCapacity = 47;
inline constexpr std::size_t kLetterByte = kLetterOffset + 1;  // the first character of the letter field
inline constexpr std::size_t kNameOffset = 52, kNameCapacity = 16;
inline constexpr std::size_t kReserved1Offset = 69, kReserved1Size = 34;
inline constexpr std::size_t kMessageDirOffset = 103, kMessageDirCapacity = 40;
inline constexpr std::size_t kReserved2Offset = 144, kReserved2Size = 27;
inline constexpr std::uint8_t kKeyLength = kNameCapacity;
static_assert(kLetterOffset + kLetterCapacity + 1 == kNameOffset);
static_assert(kNameOffset + kNameCapacity + 1 == kReserved1Offset);
static_assert(kReserved1Offset + kReserved1Size == kMessageDirOffset);
static_assert(kMessageDirOffset + kMessageDirCapacity + 1 == kReserved2Offset);
static_assert(kReserved2Offset + kReserved2Size == kSize);
}  // namespace user_record

using UserRecord = std::array<std::uint8_t, user_record::kSize>;

// The record of user `letter` with the stored name `name` (16 characters,
// upper case) and the message-center field `messageDir`, each filled with
// blanks to its field; status 0, reserved areas zero.
UserRecord BuildUserRecord(char letter, const std::string& name, const std::string& messageDir);

// The fields of a stored record (`record` holds at least kSize bytes).
char UserLetterOf(const std::uint8_t* record);
std::string UserNameOf(const std::uint8_t* record);
std::string MessageDirOf(const std::uint8_t* record);

}  // namespace stores

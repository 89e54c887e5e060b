// The record of the user list "User.dat" (171 bytes) and its key in
// "User.nx1" (16 characters, no duplicates).
//
//   OFFSET  SIZE  FIELD
//   0       4     status: 0, the record is in use
//   4       48    letter, Str47: the user's letter and 46 blanks
//   52      17    name, Str16: upper case, filled with blanks to 16
//   69      34    reserved (zeros; read by no one)
//   103     41    message directory, Str40: the letter and 39 blanks
//   144     27    reserved (zeros; read by no one)
//
// The shell finds its user by the byte at offset 5 (the letter), and the
// message directory, trailing blanks removed, names the user's message
// store below the user-list directory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tools {

namespace user_record {
inline constexpr std::uint16_t kSize = 171;
inline constexpr std::size_t kStatusOffset = 0;
inline constexpr std::size_t kLetterOffset = 4, kLetterCapacity = 47;
inline constexpr std::size_t kNameOffset = 52, kNameCapacity = 16;
inline constexpr std::size_t kReserved1Offset = 69, kReserved1Size = 34;
inline constexpr std::size_t kMessageDirOffset = 103, kMessageDirCapacity = 40;
inline constexpr std::size_t kReserved2Offset = 144, kReserved2Size = 27;
static_assert(kLetterOffset + kLetterCapacity + 1 == kNameOffset);
static_assert(kNameOffset + kNameCapacity + 1 == kReserved1Offset);
static_assert(kReserved1Offset + kReserved1Size == kMessageDirOffset);
static_assert(kMessageDirOffset + kMessageDirCapacity + 1 == kReserved2Offset);
static_assert(kReserved2Offset + kReserved2Size == kSize);
}  // namespace user_record

inline constexpr char kUserDataFile[] = "User.dat";
inline constexpr char kUserIndexFile[] = "User.nx1";
inline constexpr std::uint8_t kUserKeyLength = 16;
inline constexpr char kFirstLetter = 'A';
inline constexpr int kMaxUsers = 8;  // letters A to H

using UserRecord = std::array<std::uint8_t, user_record::kSize>;

// The stored name for a typed answer: its first 16 characters, upper case
// (a..z only), filled with blanks to 16. Not trimmed: leading blanks stay.
std::string UserNameFromAnswer(const std::string& answer);

// The record of user `letter` with the stored name `name` (16 characters,
// as UserNameFromAnswer gives it). Reserved areas are zero.
UserRecord BuildUserRecord(char letter, const std::string& name);

// The message directory of a user: the letter alone.
std::string MessageDirectoryOf(char letter);

}  // namespace tools

// The six command-line arguments of deskhall and how their texts are read.
//
//   #  name          form
//   1  UserDir       path, kept whole
//   2  MenuDir       path, kept whole; its last character is the user's
//                    letter
//   3  buffer fd     number: the launcher's descriptor for the hand-off
//   4  buffer offset number: byte offset of the 64-byte buffer in it
//   5  StartChoice   number: main menu line highlighted at start (0 = none)
//   6  StartStation  number: station list entry current at start
//
// A missing argument reads as an empty text. Paths join with "/": a
// directory and a file name become dir + "/" + name, so a MenuDir that ends
// in "/" has "/" as its user letter, which matches no user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shell {

struct Arguments {
  std::string UserDir;
  std::string MenuDir;
  std::uint16_t BufferSegment = 0;  // the descriptor number on Linux
  std::uint16_t BufferOffset = 0;
  std::uint16_t StartChoice = 0;
  std::uint16_t StartStation = 0;
};

// The number rule: leading blanks are skipped, an optional sign may follow,
// a leading "$" makes the rest hexadecimal; the digits must run to the end
// of the text. Any other text reads as 0. Only the low 16 bits are kept
// (so "-1" is 65535 and "65537" is 1).
std::uint16_t ReadNumber(const std::string& text);

// The desk's own options, given before the six arguments: --top-left keeps
// the desk in the top left corner of a larger terminal (else it is
// centred), --no-mouse leaves the mouse to the terminal.
struct DisplayOptions {
  bool topLeft = false;
  bool noMouse = false;
};
inline constexpr const char* kTopLeftOption = "--top-left";
inline constexpr const char* kNoMouseOption = "--no-mouse";

// Takes the leading display options off `args`.
DisplayOptions TakeDisplayOptions(std::vector<std::string>* args);

// `args` are the program's arguments without the program name.
Arguments ReadArguments(const std::vector<std::string>& args);

// The last character of MenuDir; 0 when MenuDir is empty.
char UserLetterOf(const std::string& menuDir);

// dir + "/" + name.
std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace shell

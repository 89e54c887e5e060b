/*
 * Checks how the shell's start arguments turn into two paths and four 16-bit numbers.
 * ReadArguments takes them by position, and the last character of the menu path then serves as the
 * user letter. Nothing here expects an error: a missing number or one that breaks the number rule
 * reads as 0.
 */
#include "shell/arguments.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

// Leading blanks, one sign and then an optional $ for hex are accepted; a trailing blank or stray
// character makes the whole text 0. Values wrap modulo 65536, so 70000 gives 4464 and -1 gives
// 65535.
TEST(ReadNumber, FollowsTheNumberRule) {
  const struct {
    const char* text;
    std::uint16_t value;
  } cases[] = {
      {"3", 3},          {" 3", 3},        {"   12", 12},     {"+7", 7},         {"-1", 65535},
      {"$10", 16},       {"$ff", 255},     {"$FFFF", 65535}, {"-$1", 65535},    {" $1A", 26},
      {"65535", 65535},  {"65536", 0},     {"65537", 1},     {"70000", 4464},   {"$10001", 1},
      {"", 0},           {" ", 0},         {"x3", 0},        {"3x", 0},         {"3 ", 0},
      {"+", 0},          {"-", 0},         {"$", 0},         {"$g", 0},         {"1.5", 0},
      {"--1", 0},        {"$-1", 0},       {"0", 0},         {"007", 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadNumber(c.text), c.value) << '"' << c.text << '"';
  }
  // 10^20 mod 65536: the low 16 bits of a value of any length.
  EXPECT_EQ(ReadNumber("100000000000000000000"), 0);  // 10^20 = 2^20 * 5^20
  // Tells wrapping from an overflow that merely yields 0, which the line above would also accept.
  EXPECT_EQ(ReadNumber("100000000000000000001"), 1);
}

TEST(ReadArguments, MissingArgumentsReadAsEmptyAndZero) {
  const Arguments none = ReadArguments({});
  EXPECT_EQ(none.UserDir, "");
  EXPECT_EQ(none.MenuDir, "");
  EXPECT_EQ(none.BufferSegment, 0);
  EXPECT_EQ(none.BufferOffset, 0);
  EXPECT_EQ(none.StartChoice, 0);
  EXPECT_EQ(none.StartStation, 0);

  const Arguments some = ReadArguments({"/net/users", "/net/menu/B", "5"});
  EXPECT_EQ(some.UserDir, "/net/users");
  EXPECT_EQ(some.MenuDir, "/net/menu/B");
  EXPECT_EQ(some.BufferSegment, 5);
  EXPECT_EQ(some.BufferOffset, 0);
}

TEST(ReadArguments, ReadsAllSix) {
  // The bad sixth argument reads as 0 without disturbing its neighbours, and a seventh is dropped.
  const Arguments a = ReadArguments({"/u", "/m/A", "$9", " 128", " 3", "x3", "ignored"});
  EXPECT_EQ(a.BufferSegment, 9);
  EXPECT_EQ(a.BufferOffset, 128);
  EXPECT_EQ(a.StartChoice, 3);
  EXPECT_EQ(a.StartStation, 0);
}

TEST(ReadArguments, PathsAreKeptWhole) {
  // 203 characters: a cut anywhere would lose the final letter checked below.
  const std::string longPath = "/" + std::string(200, 'd') + "/A";
  const Arguments a = ReadArguments({longPath, longPath});
  EXPECT_EQ(a.UserDir, longPath);
  EXPECT_EQ(a.MenuDir, longPath);
  EXPECT_EQ(UserLetterOf(a.MenuDir), 'A');
}

TEST(UserLetter, IsTheLastCharacterOfTheMenuDirectory) {
  EXPECT_EQ(UserLetterOf("/net/menu/B"), 'B');
  EXPECT_EQ(UserLetterOf("/net/menu/B/"), '/');  // matches no user
  EXPECT_EQ(UserLetterOf("/net/menu/b"), 'b');
  EXPECT_EQ(UserLetterOf(""), '\0');
  EXPECT_EQ(JoinPath("/net/menu/B", "MM.DAT"), "/net/menu/B/MM.DAT");
}

}  // namespace
}  // namespace shell

// Change stamps: the stamp file's name and the value of a stamp.
#include "sharing/change_stamp.h"

#include <gtest/gtest.h>

#include "platform/stamp_file.h"

namespace sharing {
namespace {

TEST(StampFileNameTest, SitsBesideTheDataFile) {
  EXPECT_EQ(StampFileName("F:\\USERS\\A\\Message.dat"), "F:\\USERS\\A\\Message.FLG");
  EXPECT_EQ(StampFileName("F:\\NEWS\\SPORT.DAT"), "F:\\NEWS\\SPORT.FLG");
  EXPECT_EQ(StampFileName("/net/users/A/Message.dat"), "/net/users/A/Message.FLG");
  EXPECT_EQ(StampFileName("SPORT.DAT"), "SPORT.FLG");
}

TEST(StampValueTest, CarriesTheDosDateAndDiffersForEveryIdentity) {
  platform::StampIdentity a;
  a.inode = 12;
  a.seconds = 1766397600;  // some moment of 2025/2026
  a.nanoseconds = 5;
  a.dosDateTime = (((2026 - 1980) << 9 | 12 << 5 | 22) << 16) | (10 << 11);
  const std::uint64_t value = StampValue(a);
  EXPECT_EQ(StampDayOfMonth(value), 22);
  EXPECT_EQ(StampDayOfMonth(0), 0);
  EXPECT_NE(value, 0u);
  platform::StampIdentity b = a;
  b.inode = 13;
  EXPECT_NE(StampValue(b), value);
  b = a;
  b.nanoseconds = 6;
  EXPECT_NE(StampValue(b), value);
  b = a;
  b.seconds += 1;  // same two-second DOS time
  EXPECT_NE(StampValue(b), value);
  // The DOS form of a moment before 1980 is 1980-01-01, never 0.
  EXPECT_EQ(platform::DosDateTimeOf(0), (1u << 5 | 1u) << 16);
}

}  // namespace
}  // namespace sharing

// The records the setup tools write: the user list record and its name, and
// the station records.
#include <gtest/gtest.h>

#include <string>

#include "stores/user_record.h"
#include "platform/bytes.h"
#include "tools/news_file_maker.h"
#include "tools/user_list.h"
#include "tools/user_list_maker.h"

namespace {

std::string Field(const std::uint8_t* p, std::size_t size) { return std::string(reinterpret_cast<const char*>(p), size); }

TEST(UserNameFromAnswer, UpperCaseFilledAndCutToSixteen) {
  struct Case {
    std::string answer, name;
  } cases[] = {
      {"smith", "SMITH           "},
      {"abcdefghijklmnopqrst", "ABCDEFGHIJKLMNOP"},  // 20 typed, 16 kept
      {"  lead", "  LEAD          "},                // not trimmed
      {"   ", "                "},                   // blanks only: 16 blanks
      {"o'neil-2\x81x", "O'NEIL-2\x81X      "},          // only a..z change
      {"Exactly16Letters", "EXACTLY16LETTERS"},
  };
  for (const Case& c : cases) EXPECT_EQ(tools::UserNameFromAnswer(c.answer), c.name) << c.answer;
}

TEST(UserRecord, FieldsAtTheirOffsetsAndReservedAreasZero) {
  const stores::UserRecord r = stores::BuildUserRecord('A', tools::UserNameFromAnswer("smith"), "A");
  ASSERT_EQ(r.size(), 171u);
  EXPECT_EQ(platform::LoadI32(r.data()), 0);
  EXPECT_EQ(r[4], 47);
  EXPECT_EQ(Field(&r[5], 47), "A" + std::string(46, ' '));
  EXPECT_EQ(r[52], 16);
  EXPECT_EQ(Field(&r[53], 16), "SMITH" + std::string(11, ' '));
  EXPECT_EQ(r[103], 40);
  EXPECT_EQ(Field(&r[104], 40), "A" + std::string(39, ' '));
  for (std::size_t i = 69; i < 103; ++i) EXPECT_EQ(r[i], 0) << i;
  for (std::size_t i = 144; i < 171; ++i) EXPECT_EQ(r[i], 0) << i;
  // The shell finds its user by the byte at offset 5.
  EXPECT_EQ(stores::BuildUserRecord('H', "X", "H").at(5), 'H');
}

TEST(NewsRecords, PlaceholderIsNoNewsItem) {
  const stores::NewsRecord r = tools::BuildPlaceholderNewsRecord();
  ASSERT_EQ(r.size(), 64u);
  // A status other than 0 makes every shell skip the record ("No News!").
  EXPECT_NE(platform::LoadI32(r.data()), 0);
  EXPECT_EQ(platform::LoadI32(r.data()), -1);
  for (std::size_t i = 4; i < 64; ++i) EXPECT_EQ(r[i], 0) << i;
}

TEST(NewsRecords, ItemAsABroadcastWritesIt) {
  const stores::NewsRecord r = tools::BuildNewsItem('3', "alice", "welcome to the lobby");
  EXPECT_EQ(platform::LoadI32(r.data()), 0);
  EXPECT_EQ(r[4], 1);
  EXPECT_EQ(r[5], '3');
  EXPECT_EQ(r[6], 16);
  EXPECT_EQ(Field(&r[7], 16), "ALICE" + std::string(11, ' '));
  EXPECT_EQ(r[23], 40);
  EXPECT_EQ(Field(&r[24], 40), "WELCOME TO THE LOBBY" + std::string(20, ' '));

  for (const char bad : {'7', 'x', ' ', '\0'}) EXPECT_EQ(tools::BuildNewsItem(bad, "a", "b")[5], '1') << int(bad);
  EXPECT_EQ(Field(&tools::BuildNewsItem('0', "a", std::string(50, 'q'))[24], 40), std::string(40, 'Q'));
}

}  // namespace

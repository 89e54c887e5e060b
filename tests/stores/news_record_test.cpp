// News records: the removal rule of an item and the remove day typed in
// the news dialog.
#include "stores/news_record.h"

#include <gtest/gtest.h>

#include <string>

namespace news {
namespace {

TEST(RemoveDayTest, DigitsZeroToSixStayAnythingElseIsMonday) {
  for (char c = '0'; c <= '6'; ++c) EXPECT_EQ(stores::RemoveDayOf(c), std::string(1, c));
  for (char c : {'7', '9', 'A', 'Z', ' ', '-'}) EXPECT_EQ(stores::RemoveDayOf(c), "1") << c;
}

TEST(RemovalRuleTest, WeekdayAndDayOfTheMonth) {
  struct Case {
    const char* removeDay;
    int weekday;
    int stampDay;
    int today;
    bool expires;
  };
  const Case cases[] = {
      {"2", 2, 5, 22, true},    // today's weekday, stamped another day
      {"2", 2, 22, 22, false},  // stamped on a day with today's number (this month or an earlier one)
      {"2", 2, 0, 22, true},    // no stamp at all
      {"3", 2, 5, 22, false},   // another weekday
      {"0", 0, 1, 2, true},     // Sunday
      {"6", 6, 30, 31, true},   // Saturday
      {"7", 2, 5, 22, false},   // not a weekday digit: stays for ever
      {"A", 2, 5, 22, false},
      {"", 2, 5, 22, false},
      {" ", 2, 5, 22, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stores::ItemExpires(c.removeDay, c.weekday, c.stampDay, c.today), c.expires)
        << "'" << c.removeDay << "' weekday " << c.weekday << " stamp day " << c.stampDay << " today " << c.today;
  }
}

}  // namespace
}  // namespace news

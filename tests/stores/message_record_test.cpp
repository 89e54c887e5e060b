#include "stores/message_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bytes.h"
#include "stores/scramble.h"

namespace messaging {
namespace {

namespace r = stores::message_record;

// A record's fields read one by one, the four lines joined before the
// unscrambling: what a listing has always shown of a record.
stores::MessageEntry ReadFieldByField(const stores::MessageRecord& record, keyfiles::DataRef recNo) {
  stores::MessageEntry entry;
  entry.RecNo = recNo;
  entry.Date = platform::LoadCounted<12>(record.data() + r::kDate);
  entry.Time = platform::LoadCounted<8>(record.data() + r::kTime);
  entry.Sender = platform::LoadCounted<16>(record.data() + r::kSender);
  entry.Recipient = platform::LoadCounted<16>(record.data() + r::kRecipient);
  std::string joined;
  for (std::size_t i = 0; i < 4; ++i) joined += platform::LoadCounted<40>(record.data() + r::kLine1 + i * r::kLineStride);
  entry.Text = stores::UnscrambleText(joined);
  return entry;
}

void ExpectSame(const stores::MessageEntry& got, const stores::MessageEntry& want, const std::string& what) {
  EXPECT_EQ(got.RecNo, want.RecNo) << what;
  EXPECT_EQ(got.Date, want.Date) << what;
  EXPECT_EQ(got.Time, want.Time) << what;
  EXPECT_EQ(got.Sender, want.Sender) << what;
  EXPECT_EQ(got.Recipient, want.Recipient) << what;
  EXPECT_EQ(got.Text, want.Text) << what;
}

TEST(MessageRecordTest, OneEntryReadAgainShowsExactlyTheLastRecord) {
  // Records as the desk writes them and as other hands may have left them:
  // short lines (the joined text shifts, and so do the amounts), empty
  // fields, and counts above a field's length (read cut to it). One entry
  // is read into again and again, longer records before shorter ones, so
  // that nothing of an earlier record may remain in it.
  struct Case {
    const char* what;
    std::uint8_t dateCount, timeCount, senderCount, recipientCount;
    std::uint8_t lineCounts[4];
  };
  const Case cases[] = {
      {"as the desk writes it", 12, 8, 16, 16, {40, 40, 40, 40}},
      {"short lines", 12, 8, 5, 3, {9, 0, 40, 1}},
      {"empty", 0, 0, 0, 0, {0, 0, 0, 0}},
      {"counts beyond the fields", 255, 200, 17, 99, {41, 255, 40, 77}},
      {"one line", 12, 8, 16, 16, {40, 0, 0, 0}},
      {"the last line only", 1, 1, 1, 1, {0, 0, 0, 33}},
  };
  stores::MessageEntry reused;
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      stores::MessageRecord record{};
      for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 73 + round * 5 + 11);
      record[r::kDate] = c.dateCount;
      record[r::kTime] = c.timeCount;
      record[r::kSender] = c.senderCount;
      record[r::kRecipient] = c.recipientCount;
      for (std::size_t i = 0; i < 4; ++i) record[r::kLine1 + i * r::kLineStride] = c.lineCounts[i];
      const keyfiles::DataRef recNo = 7 + round;
      stores::ReadMessageRecord(record, recNo, reused);
      ExpectSame(reused, ReadFieldByField(record, recNo), c.what);
      ExpectSame(stores::ReadMessageRecord(record, recNo), ReadFieldByField(record, recNo), c.what);
    }
  }
}

TEST(MessageRecordTest, BuiltRecordReadsBackAsTyped) {
  const stores::StoredLines lines{stores::PrepareLine("hello, b!"), stores::PrepareLine(""), stores::PrepareLine(std::string(45, 'x')), stores::PrepareLine("4")};
  const stores::MessageRecord record = stores::BuildMessageRecord("26.12.22 Tue", "10:11:12", "ALICE           ", "BOB", lines);
  const stores::MessageEntry entry = stores::ReadMessageRecord(record, 3);
  EXPECT_EQ(entry.Date, "26.12.22 Tue");
  EXPECT_EQ(entry.Time, "10:11:12");
  EXPECT_EQ(entry.Sender, "ALICE           ");
  EXPECT_EQ(entry.Recipient, "BOB");
  EXPECT_EQ(entry.Text, "HELLO, B!" + std::string(31, ' ') + std::string(40, ' ') + std::string(40, 'X') + "4" +
                            std::string(39, ' '));
}

}  // namespace
}  // namespace messaging

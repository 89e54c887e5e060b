// The read-ahead buffer on its own, over a file of bytes in memory that
// counts its reads: which reads reach the file, and that no read gives
// bytes older than the last write.
#include "keyfiles/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace keyfiles_test {
namespace {

constexpr std::size_t kRec = 16;
constexpr int kRecords = 400;

class CountingFile final : public platform::File {
 public:
  CountingFile() : bytes_(kRec * kRecords) {
    for (std::size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<std::uint8_t>(i / kRec);
  }
  platform::DosCode ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* transferred) override {
    ++reads;
    if (failNextRead) {
      failNextRead = false;
      *transferred = 0;
      return 30;  // read fault
    }
    const std::size_t from = std::min<std::size_t>(offset, bytes_.size());
    *transferred = std::min(size, bytes_.size() - from);
    std::memcpy(buffer, bytes_.data() + from, *transferred);
    return platform::dos::kOk;
  }
  platform::DosCode WriteAt(std::uint64_t offset, const void* buffer, std::size_t size,
                            std::size_t* transferred) override {
    if (bytes_.size() < offset + size) bytes_.resize(offset + size);
    std::memcpy(bytes_.data() + offset, buffer, size);
    *transferred = size;
    return platform::dos::kOk;
  }
  platform::DosCode Size(std::uint64_t* size) override {
    *size = bytes_.size();
    return platform::dos::kOk;
  }
  platform::DosCode Commit() override { return platform::dos::kOk; }
  platform::DosCode Close() override { return platform::dos::kOk; }

  // A change that does not pass through the buffer (another workstation).
  void Change(int rec, std::uint8_t fill) {
    if (bytes_.size() < (rec + 1) * kRec) bytes_.resize((rec + 1) * kRec);
    std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(rec * kRec), kRec, fill);
  }

  int reads = 0;
  bool failNextRead = false;

 private:
  std::vector<std::uint8_t> bytes_;
};

std::vector<std::uint8_t> Get(keyfiles::ReadAhead& ahead, CountingFile& file, int rec) {
  std::vector<std::uint8_t> out(kRec, 0xCC);
  std::size_t got = 0;
  EXPECT_EQ(ahead.Read(file, rec * kRec, kRec, out.data(), &got), platform::dos::kOk) << rec;
  EXPECT_EQ(got, kRec) << rec;
  return out;
}

std::vector<std::uint8_t> Filled(std::uint8_t fill) { return std::vector<std::uint8_t>(kRec, fill); }

// A write through the handle: to the file, then into the buffer.
void WriteThrough(keyfiles::ReadAhead& ahead, CountingFile& file, int rec, std::uint8_t fill) {
  const auto bytes = Filled(fill);
  std::size_t put = 0;
  file.WriteAt(rec * kRec, bytes.data(), kRec, &put);
  ahead.Written(rec * kRec, bytes.data(), put);
}

// How many reads a pattern of record numbers costs. A scan meets lone
// records among its own (an index's root and inner pages between its
// leaves) and goes on with its block after them.
TEST(ReadAheadTest, ScansReadBlocksAndLoneRecordsDoNotBreakThem) {
  struct Case {
    const char* name;
    std::vector<int> order;
    int minReads, maxReads;
  };
  std::vector<int> up, down, upWithRoot, downWithRoot, scattered, alternating;
  for (int r = 1; r < kRecords; ++r) up.push_back(r);
  for (int r = kRecords - 1; r >= 1; --r) down.push_back(r);
  for (int r = 2; r < kRecords; ++r) {
    upWithRoot.push_back(r);
    if (r % 8 == 0) upWithRoot.push_back(1);  // far behind the scan
  }
  for (int r = kRecords - 1; r >= 2; --r) {
    downWithRoot.push_back(r);
    if (r % 8 == 0) downWithRoot.push_back(1);  // far ahead of a backwards scan
  }
  for (int i = 0; i < 40; ++i) scattered.push_back((i * 97) % (kRecords - 1) + 1);
  for (int i = 0; i < 40; ++i) alternating.push_back(i % 2 == 0 ? 10 + i : kRecords - 1 - i);
  // 399 records of 16 bytes: blocks of 1, 2, 4, ... records, at most 128 KiB.
  const int ramp = 10;
  const Case cases[] = {
      {"forwards", up, 2, ramp},
      {"backwards", down, 2, ramp},
      {"forwards with the root read now and then", upWithRoot, 2, ramp + static_cast<int>(upWithRoot.size() / 8) + 1},
      {"backwards with the root read now and then", downWithRoot, 2,
       ramp + static_cast<int>(downWithRoot.size() / 8) + 1},
      {"scattered: one read each", scattered, static_cast<int>(scattered.size()),
       static_cast<int>(scattered.size())},
      {"alternating ends: one read each", alternating, static_cast<int>(alternating.size()),
       static_cast<int>(alternating.size())},
  };
  for (const Case& c : cases) {
    CountingFile file;
    keyfiles::ReadAhead ahead;
    for (const int r : c.order) ASSERT_EQ(Get(ahead, file, r), Filled(static_cast<std::uint8_t>(r))) << c.name;
    EXPECT_GE(file.reads, c.minReads) << c.name;
    EXPECT_LE(file.reads, c.maxReads) << c.name;
  }
}

// After each change the next read gives the file's bytes as they are now.
TEST(ReadAheadTest, NoReadGivesBytesOlderThanTheLastWrite) {
  struct Case {
    const char* name;
    void (*change)(keyfiles::ReadAhead&, CountingFile&);
    int rec;  // read back after the change
    std::uint8_t want;
  };
  const Case cases[] = {
      {"a record inside the block", [](keyfiles::ReadAhead& a, CountingFile& f) { WriteThrough(a, f, 6, 0xA1); }, 6,
       0xA1},
      {"the first record of the block", [](keyfiles::ReadAhead& a, CountingFile& f) { WriteThrough(a, f, 4, 0xA2); },
       4, 0xA2},
      {"the record before the block", [](keyfiles::ReadAhead& a, CountingFile& f) { WriteThrough(a, f, 3, 0xA3); }, 3,
       0xA3},
      {"the record after the block", [](keyfiles::ReadAhead& a, CountingFile& f) { WriteThrough(a, f, 8, 0xA4); }, 8, 0xA4},
      {"a record past the end of the file", [](keyfiles::ReadAhead& a, CountingFile& f) { WriteThrough(a, f, kRecords, 0xA5); },
       kRecords, 0xA5},
      {"another workstation, then forgotten",
       [](keyfiles::ReadAhead& a, CountingFile& f) {
         f.Change(5, 0xA6);
         a.Forget();
       },
       5, 0xA6},
  };
  for (const Case& c : cases) {
    CountingFile file;
    keyfiles::ReadAhead ahead;
    for (const int r : {1, 2, 3, 4, 5}) Get(ahead, file, r);  // records 4 to 7 are in the buffer
    c.change(ahead, file);
    EXPECT_EQ(Get(ahead, file, c.rec), Filled(c.want)) << c.name;
    // The records around it are as the file holds them.
    for (int r = 1; r <= 8; ++r) {
      if (r == c.rec) continue;
      EXPECT_EQ(Get(ahead, file, r), Filled(static_cast<std::uint8_t>(r))) << c.name << " record " << r;
    }
  }
}

// A block read after the end of a short file ends there; the file grown
// later is read, not taken as missing.
TEST(ReadAheadTest, AGrownFileIsReadPastTheOldEnd) {
  CountingFile file;
  keyfiles::ReadAhead ahead;
  for (int r = kRecords - 4; r < kRecords; ++r) Get(ahead, file, r);
  WriteThrough(ahead, file, kRecords, 0xB1);  // an added record
  EXPECT_EQ(Get(ahead, file, kRecords), Filled(0xB1));
}

// A failed read leaves nothing behind: the next read goes to the file.
TEST(ReadAheadTest, AFailedReadKeepsNoBytes) {
  CountingFile file;
  keyfiles::ReadAhead ahead;
  for (const int r : {1, 2, 3}) Get(ahead, file, r);  // records 2 and 3 in the buffer
  file.failNextRead = true;
  std::vector<std::uint8_t> out(kRec);
  std::size_t got = 0;
  EXPECT_EQ(ahead.Read(file, 4 * kRec, kRec, out.data(), &got), 30);
  EXPECT_EQ(got, 0u);
  file.Change(2, 0xC1);
  EXPECT_EQ(Get(ahead, file, 2), Filled(0xC1));
}

}  // namespace
}  // namespace keyfiles_test

// A scan of a real data file on a local disk, which the read-ahead serves
// from a read-only map: records read in any order are those of the file,
// a write through another handle shows at once, a record appended after
// the map is read all the same, and a file cut short behind the map is the
// engine's read error for the record asked for, never a crash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>

#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/error_report.h"
#include "platform/file_system.h"
#include "platform/file_system_traits.h"
#include "platform/read_only_map.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr std::uint16_t kRecLen = 64;
constexpr int kRecords = 20000;  // 1.25 MiB: long enough to be mapped

using Record = std::array<std::uint8_t, kRecLen>;

Record Filled(std::uint8_t value) {
  Record record{};
  record.fill(value);
  record[0] = record[1] = record[2] = record[3] = 0;  // in use
  return record;
}

class MappedScan : public ::testing::Test {
 protected:
  void SetUp() override {
    keyfiles::KeyFilesInit();
    keyfiles::SetErrorScreen(nullptr);
    if (!platform::ReadOnlyMapAllowed(platform::TraitsOf(AT_FDCWD, dir_.Path())))
      GTEST_SKIP() << "TMPDIR is not on a local disk: its files are not mapped";
    name_ = dir_.File("SCAN.DAT");
    keyfiles::DataFile data;
    keyfiles::MakeFile(data, files_, name_, kRecLen);
    for (int i = 1; i < kRecords; ++i) {
      keyfiles::DataRef ref = 0;
      const Record record = Filled(static_cast<std::uint8_t>(i));
      keyfiles::AddRec(data, ref, record.data());
    }
    keyfiles::CloseFile(data);
    keyfiles::OpenFile(data_, files_, name_, kRecLen);
  }
  void TearDown() override {
    if (data_.file) keyfiles::CloseFile(data_);
  }
  // Records from `from` down to `to`, newest first as a listing reads them.
  void ScanDown(int from, int to) {
    Record got{};
    for (int ref = from; ref >= to; --ref) {
      keyfiles::GetRec(data_, ref, got.data());
      ASSERT_EQ(got[8], static_cast<std::uint8_t>(ref)) << "record " << ref;
    }
  }
  void WriteThroughOtherHandle(int ref, std::uint8_t value) {
    const int fd = ::open(name_.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const Record record = Filled(value);
    ASSERT_EQ(::pwrite(fd, record.data(), kRecLen, static_cast<off_t>(ref) * kRecLen), kRecLen);
    ::close(fd);
  }

  testsupport::TempDir dir_;
  platform::FileSystem& files_ = platform::FileSystem::Posix();
  std::string name_;
  keyfiles::DataFile data_;
};

TEST_F(MappedScan, RecordsInAnyOrderAreTheFilesAndShowEveryWrite) {
  ScanDown(kRecords - 1, kRecords - 40);
  Record got{};
  for (const int ref : {3, 19250, 17, 120, 1}) {
    keyfiles::GetRec(data_, ref, got.data());
    EXPECT_EQ(got[8], static_cast<std::uint8_t>(ref));
  }
  WriteThroughOtherHandle(17, 0xEE);
  keyfiles::GetRec(data_, 17, got.data());
  EXPECT_EQ(got[8], 0xEE) << "the map shows a write of another handle at once";
  // Appended after the map was made: read past it.
  WriteThroughOtherHandle(kRecords, 0x77);
  keyfiles::GetRec(data_, kRecords, got.data());
  EXPECT_EQ(got[8], 0x77);
}

TEST_F(MappedScan, AFileCutShortBehindTheMapIsAReadErrorNotACrash) {
  ScanDown(kRecords - 1, kRecords - 40);
  const int fd = ::open(name_.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 10 * kRecLen), 0);
  ::close(fd);
  Record got{};
  {
    const keyfiles::FailuresThrown told;
    EXPECT_THROW(keyfiles::GetRec(data_, kRecords - 41, got.data()), keyfiles::EngineFailure);
    EXPECT_THROW(keyfiles::GetRec(data_, 5000, got.data()), keyfiles::EngineFailure);
  }
  keyfiles::GetRec(data_, 5, got.data());
  EXPECT_EQ(got[8], 5) << "the records the file still holds are read";
  data_.file.reset();  // nothing more is written into the cut file
}

}  // namespace

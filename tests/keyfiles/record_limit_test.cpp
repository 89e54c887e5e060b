// Record numbers are 32-bit signed: a data file that already holds the
// largest one (a store grown to 2^31 records) has no next record. An append
// is reported as damage, never counted on into negative numbers; the
// checker says so of such a file, too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "keyfiles/checker.h"
#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/error_report.h"
#include "platform/bytes.h"
#include "platform/program_end.h"

namespace keyfiles_test {
namespace {

// Runs the engine and the checker over a file system in memory whose file claims about 30 GB but
// stores nothing. Its size is worked out from a record count, reads are made up on the spot, and
// writes only raise a counter that the test looks at afterwards. The test opens it at three sizes
// around the limit and expects the append to end in ProgramEnd with the counter still at 0.
constexpr std::uint16_t kRecLen = 14;

// One file of 2^31 records of kRecLen bytes: a sound header (no free
// record), zeros after it; writes are taken and forgotten.
class HugeFile final : public platform::File {
 public:
  // The counter belongs to the file system, so it outlasts the handle; the file system must
  // outlive every file it gives out.
  HugeFile(std::uint64_t records, int* writes) : size_(records * kRecLen), writes_(writes) {}
  platform::DosCode ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* transferred) override {
    std::memset(buffer, 0, size);
    // Only a read from offset 0 that covers a whole record gets the header fields. The -1 leaves
    // AddRec no freed record to reuse, so it has to go for a new number at the end.
    if (offset == 0 && size >= kRecLen) {
      auto* bytes = static_cast<std::uint8_t*>(buffer);
      platform::StoreI32(bytes + keyfiles::kHeaderFreeHead, -1);
      platform::StoreU16(bytes + keyfiles::kHeaderRecSize, kRecLen);
    }
    *transferred = offset >= size_ ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - offset));
    return platform::dos::kOk;
  }
  platform::DosCode WriteAt(std::uint64_t, const void*, std::size_t size, std::size_t* transferred) override {
    ++*writes_;
    *transferred = size;
    return platform::dos::kOk;
  }
  platform::DosCode Size(std::uint64_t* size) override {
    *size = size_;
    return platform::dos::kOk;
  }
  platform::DosCode Commit() override { return platform::dos::kOk; }
  platform::DosCode Close() override { return platform::dos::kOk; }

 private:
  std::uint64_t size_;
  int* writes_;
};

class HugeFileSystem final : public platform::FileSystem {
 public:
  explicit HugeFileSystem(std::uint64_t records) : records_(records) {}
  // The name is ignored: each open, the checker's too, gives a new file of the same size on the
  // same counter.
  platform::DosCode OpenExisting(const std::string&, std::unique_ptr<platform::File>* file) override {
    *file = std::make_unique<HugeFile>(records_, &writes);
    return platform::dos::kOk;
  }
  platform::DosCode CreateTruncate(const std::string&, std::unique_ptr<platform::File>* file) override {
    file->reset();
    return platform::dos::kAccessDenied;
  }
  int writes = 0;

 private:
  std::uint64_t records_;
};

TEST(RecordLimitTest, AnAppendPastTheLargestRecordNumberIsDamage) {
  const std::uint64_t full = static_cast<std::uint64_t>(std::numeric_limits<keyfiles::DataRef>::max());
  // At full, 2147483647 records, the numbers 0 to 2147483646 are taken. The append is refused
  // there too: the count after it would be 2147483648, one more than a DataRef holds.
  for (const std::uint64_t records : {full, full + 1, full + 1000}) {
    SCOPED_TRACE(records);
    keyfiles::KeyFilesInit();
    HugeFileSystem fs(records);
    keyfiles::SetReportFileSystem(&fs);
    keyfiles::DataFile file;
    keyfiles::OpenFile(file, fs, "Message.dat", kRecLen);
    ASSERT_TRUE(keyfiles::CallOK());
    // The count stops at the maximum for the two larger sizes as well, rather than wrapping to a
    // negative number.
    EXPECT_EQ(keyfiles::FileRecCount(file), std::numeric_limits<keyfiles::DataRef>::max());
    const std::vector<std::uint8_t> record(kRecLen, 0);
    keyfiles::DataRef ref = 0;
    bool ended = false;
    try {
      keyfiles::AddRec(file, ref, record.data());
    } catch (const platform::ProgramEnd& end) {
      ended = true;
      EXPECT_EQ(end.exitCode, keyfiles::kFatalErrorExitCode);
    }
    EXPECT_TRUE(ended) << "record " << ref << " was added";
    EXPECT_EQ(keyfiles::StatusCode(), keyfiles::codes::kDataDamaged);
    EXPECT_EQ(fs.writes, 0) << "nothing written past the limit";
    if (records > full) {
      std::string problem;
      EXPECT_FALSE(keyfiles::CheckDataFile(fs, "Message.dat", kRecLen, &problem));
      EXPECT_EQ(problem, "more records than a record number can count");
    }
    file.file.reset();
    // fs ends with this pass of the loop, so its address must not stay registered.
    keyfiles::SetReportFileSystem(nullptr);
  }
}

}  // namespace
}  // namespace keyfiles_test

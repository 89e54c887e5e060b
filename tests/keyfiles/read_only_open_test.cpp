// Data and index files opened for reading only, on the real files: the
// records read as through a read-write handle, the close writes nothing
// (bytes and modification time stay), and a write through such a handle is
// the fatal error report, never a silent change.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/error_report.h"
#include "keyfiles/index_file.h"
#include "platform/file_system.h"
#include "platform/program_end.h"
#include "tests/support/temp_dir.h"

namespace {

// A fixture builds a data file with one record and its index through the engine, sets both an hour
// back in time and takes away their write permission. Each test then opens these files through the
// read-only calls and asks CallOK right after each open whether it worked. File contents are read
// around the engine with a plain stream, before the open and again at the end, so the comparison
// does not rest on what the engine says of itself.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ReadOnlyOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    keyfiles::KeyFilesInit();
    keyfiles::SetErrorScreen(nullptr);
    data_ = dir_.File("LIST.DAT");
    index_ = dir_.File("LIST.NX1");
    keyfiles::DataFile data;
    keyfiles::MakeFile(data, data_, 20);
    keyfiles::IndexFile index;
    keyfiles::MakeIndex(index, index_, 8, 0);
    std::array<std::uint8_t, 20> record{};
    record[5] = 'B';
    keyfiles::DataRef ref = 0;
    keyfiles::AddRec(data, ref, record.data());
    std::string key = "BOB";
    keyfiles::AddKey(index, ref, key);
    keyfiles::CloseIndex(index);
    keyfiles::CloseFile(data);
    // An hour back, so that even a write made straight after the setup would show as a changed
    // time.
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& path : {data_, index_}) {
      std::filesystem::last_write_time(path, past);
      // With mode 0444 an ordinary user's open for writing is refused by the system.
      ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    }
    past_ = past;
  }

  testsupport::TempDir dir_{testsupport::TempDir::Use::kEntered};  // the engine keeps names of 66 characters
  std::string data_, index_;
  std::filesystem::file_time_type past_;
};

TEST_F(ReadOnlyOpen, ReadsAndClosesWithoutWriting) {
  const std::string dataBefore = Bytes(data_), indexBefore = Bytes(index_);
  keyfiles::DataFile data;
  keyfiles::OpenFileReadOnly(data, data_, 20);
  ASSERT_TRUE(keyfiles::CallOK());
  keyfiles::IndexFile index;
  keyfiles::OpenIndexReadOnly(index, index_, 8, 0);
  ASSERT_TRUE(keyfiles::CallOK());
  // One added record gives a count of 2: record 0, the header, is counted, and the added one is
  // record 1.
  EXPECT_EQ(keyfiles::FileRecCount(data), 2);
  std::array<std::uint8_t, 20> record{};
  keyfiles::GetRec(data, 1, record.data());
  EXPECT_EQ(record[5], 'B');
  keyfiles::FlushFile(data);
  keyfiles::CloseIndex(index);
  keyfiles::CloseFile(data);
  EXPECT_EQ(Bytes(data_), dataBefore);
  EXPECT_EQ(Bytes(index_), indexBefore);
  for (const auto& path : {data_, index_}) EXPECT_EQ(std::filesystem::last_write_time(path), past_) << path;
}

TEST_F(ReadOnlyOpen, AWriteIsTheFatalReport) {
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_.Path());  // VIRIDED.ERR goes here
  const std::string before = Bytes(data_);
  keyfiles::DataFile data;
  keyfiles::OpenFileReadOnly(data, data_, 20);
  ASSERT_TRUE(keyfiles::CallOK());
  std::array<std::uint8_t, 20> record{};
  // The checks in the handler run only if PutRec throws; this flag makes a quiet return fail as
  // well.
  bool ended = false;
  try {
    keyfiles::PutRec(data, 1, record.data());
  } catch (const platform::ProgramEnd& end) {
    ended = true;
    EXPECT_EQ(end.exitCode, keyfiles::kFatalErrorExitCode);
    // Searching backwards from position 0 can match only at the start, so this asks for a prefix
    // and leaves the rest of the text open.
    EXPECT_EQ(end.reason.rfind(data_ + ", record 1: error 6: Invalid file handle", 0), 0u) << end.reason;
  }
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(ended);
  EXPECT_EQ(Bytes(data_), before);
}

}  // namespace

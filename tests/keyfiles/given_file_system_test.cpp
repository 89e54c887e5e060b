// The engine's calls that take a file system reach their files through it
// alone: a program passes its network's or its change's file system, and
// nothing is made, opened or looked for through the engine's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "keyfiles/checker.h"
#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/index_file.h"
#include "tests/keyfiles/keyfiles_fixture.h"
#include "tests/support/keyfiles_memory_file_system.h"

namespace keyfiles_test {
namespace {

constexpr std::uint16_t kRecLen = 20;
constexpr std::uint8_t kKeyLen = 8;

// Grants reading only: an open for writing is refused, as for a member who
// may read a file but not write it.
class ReadingOnly : public MemoryFileSystem {
 public:
  platform::DosCode OpenExisting(const std::string&, std::unique_ptr<platform::File>*) override {
    return platform::dos::kAccessDenied;
  }
  platform::DosCode OpenExistingReadOnly(const std::string& path, std::unique_ptr<platform::File>* file) override {
    return MemoryFileSystem::OpenExisting(path, file);
  }
};

class GivenFileSystem : public KeyFilesTest {
 protected:
  // A data file with one record and an index with its key, made through
  // `files` (given_ unless told); the engine's own file system (fs_) stays
  // empty.
  void MakePair() { MakePairIn(given_); }
  void MakePairIn(MemoryFileSystem& files) {
    keyfiles::DataFile data;
    keyfiles::MakeFile(data, files, "GIVEN.DAT", kRecLen);
    ASSERT_TRUE(keyfiles::CallOK());
    keyfiles::IndexFile index;
    keyfiles::MakeIndex(index, files, "GIVEN.NX1", kKeyLen, 0);
    ASSERT_TRUE(keyfiles::CallOK());
    const std::vector<std::uint8_t> record = Record(kRecLen, 'B');
    keyfiles::DataRef ref = 0;
    keyfiles::AddRec(data, ref, record.data());
    std::string key = "BOB";
    keyfiles::AddKey(index, ref, key);
    keyfiles::CloseIndex(index);
    keyfiles::CloseFile(data);
  }

  MemoryFileSystem given_;
};

TEST_F(GivenFileSystem, MakeFileAndMakeIndexCreateThroughTheGivenFileSystemOnly) {
  MakePair();
  for (const char* name : {"GIVEN.DAT", "GIVEN.NX1"}) {
    EXPECT_TRUE(given_.Exists(name)) << name;
    EXPECT_FALSE(fs_.Exists(name)) << name;
  }
}

TEST_F(GivenFileSystem, FileOpensLooksInTheGivenFileSystem) {
  MakePair();
  EXPECT_TRUE(keyfiles::FileOpens(given_, "GIVEN.DAT"));
  EXPECT_FALSE(keyfiles::FileOpens(fs_, "GIVEN.DAT"));
  EXPECT_FALSE(keyfiles::FileOpens(Files(), "GIVEN.DAT"));
  EXPECT_FALSE(keyfiles::FileOpens(given_, "OTHER.DAT"));
}

TEST_F(GivenFileSystem, WhatWasMadeThroughItOpensThroughIt) {
  MakePair();
  keyfiles::DataFile data;
  keyfiles::OpenFile(data, given_, "GIVEN.DAT", kRecLen);
  ASSERT_TRUE(keyfiles::CallOK());
  keyfiles::IndexFile index;
  keyfiles::OpenIndex(index, given_, "GIVEN.NX1", kKeyLen, 0);
  ASSERT_TRUE(keyfiles::CallOK());
  keyfiles::DataRef ref = 0;
  std::string key;
  keyfiles::NextKey(index, ref, key);
  ASSERT_TRUE(keyfiles::CallOK());
  EXPECT_EQ(key, "BOB");
  std::vector<std::uint8_t> record(kRecLen, 0);
  keyfiles::GetRec(data, ref, record.data());
  EXPECT_EQ(record, Record(kRecLen, 'B'));
  keyfiles::CloseIndex(index);
  keyfiles::CloseFile(data);
  // The engine's own file system has no such files: its opens are refused.
  keyfiles::OpenFile(data, Files(), "GIVEN.DAT", kRecLen);
  EXPECT_FALSE(keyfiles::CallOK());
}

TEST_F(GivenFileSystem, TheChecksReadThroughTheGivenFileSystem) {
  MakePair();
  std::string problem;
  EXPECT_TRUE(keyfiles::CheckDataFile(given_, "GIVEN.DAT", kRecLen, &problem)) << problem;
  EXPECT_TRUE(keyfiles::CheckIndex(given_, "GIVEN.NX1", kKeyLen, false, &problem)) << problem;
  EXPECT_TRUE(keyfiles::CheckDataAndIndex(given_, "GIVEN.DAT", kRecLen, "GIVEN.NX1", kKeyLen, false, &problem))
      << problem;
  std::vector<keyfiles::IndexEntryFound> entries;
  ASSERT_TRUE(keyfiles::ReadIndexEntries(given_, "GIVEN.NX1", kKeyLen, false, &entries, &problem)) << problem;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Key, "BOB");
  // Through the engine's own file system there is nothing to check.
  EXPECT_FALSE(keyfiles::CheckDataFile(Files(), "GIVEN.DAT", kRecLen, &problem));
}

TEST_F(GivenFileSystem, TheKeysAreCheckedAgainstTheRecordsWithoutWritePermission) {
  ReadingOnly readable;
  MakePairIn(readable);
  const keyfiles::PairCheck found = keyfiles::CheckDataAndIndexDetail(
      readable, "GIVEN.DAT", kRecLen, "GIVEN.NX1", kKeyLen, false,
      [](const std::uint8_t* record) { return record[4] == 'B' ? std::string("BOB") : std::string("OTHER"); });
  EXPECT_TRUE(found.Clean()) << found.Text();
  EXPECT_EQ(found.DataProblem, "");
}

}  // namespace
}  // namespace keyfiles_test

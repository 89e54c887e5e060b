// The engine's calls that take a file system reach their files through it
// alone: a program passes its network's or its change's file system, and
// nothing is made, opened or looked for through the engine's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/index_file.h"
#include "tests/keyfiles/keyfiles_fixture.h"
#include "tests/support/keyfiles_memory_file_system.h"

namespace keyfiles_test {
namespace {

constexpr std::uint16_t kRecLen = 20;
constexpr std::uint8_t kKeyLen = 8;

class GivenFileSystem : public KeyFilesTest {
 protected:
  // A data file with one record and an index with its key, made through
  // `given_`; the engine's own file system (fs_) stays empty.
  void MakePair() {
    keyfiles::DataFile data;
    keyfiles::MakeFile(data, given_, "GIVEN.DAT", kRecLen);
    ASSERT_TRUE(keyfiles::CallOK());
    keyfiles::IndexFile index;
    keyfiles::MakeIndex(index, given_, "GIVEN.NX1", kKeyLen, 0);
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
  EXPECT_FALSE(keyfiles::FileOpens("GIVEN.DAT"));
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
  keyfiles::OpenFile(data, "GIVEN.DAT", kRecLen);
  EXPECT_FALSE(keyfiles::CallOK());
}

}  // namespace
}  // namespace keyfiles_test

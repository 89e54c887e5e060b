// Fixture of the setup-tool tests: a fresh keyed-file engine on the real
// file system, run inside a temporary directory (the tools work in the
// current directory), and readers of the files they make.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/engine_file_system.h"
#include "keyfiles/engine.h"
#include "keyfiles/index_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runs.h"
#include "tools/user_list_maker.h"

namespace tools_test {

class InTempDir : public ::testing::Test, public testsupport::EngineFileSystem {
 protected:
  void SetUp() override {
    char buffer[4096];
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    previous_ = buffer;
    ASSERT_EQ(::chdir(dir_.Path().c_str()), 0);
    keyfiles::KeyFilesInit();
    keyfiles::SetErrorScreen(nullptr);
  }
  void TearDown() override {
    keyfiles::SetErrorScreen(nullptr);
    ASSERT_EQ(::chdir(previous_.c_str()), 0);
  }

  testsupport::TempDir dir_{testsupport::TempDir::Use::kEntered};
  std::string previous_;
};

// The same for a plain TEST: the current directory is a fresh one while
// the object lives.
class InTempDirScope {
 public:
  InTempDirScope() {
    char buffer[4096];
    if (::getcwd(buffer, sizeof buffer) != nullptr) previous_ = buffer;
    if (::chdir(dir_.Path().c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir_.Path();
  }
  ~InTempDirScope() { (void)::chdir(previous_.c_str()); }

 private:
  testsupport::TempDir dir_{testsupport::TempDir::Use::kEntered};
  std::string previous_;
};

using testsupport::FileSize;
using testsupport::ReadAll;

// The answers of the user list dialog, one per letter from A on; the rest
// are not given.
class ListAnswers final : public tools::AnswerSource {
 public:
  explicit ListAnswers(std::vector<std::string> answers) : answers_(std::move(answers)) {}
  bool Answer(char, int index, std::string* answer) override {
    if (static_cast<std::size_t>(index) >= answers_.size()) return false;
    *answer = answers_[static_cast<std::size_t>(index)];
    return true;
  }

 private:
  std::vector<std::string> answers_;
};

// Every (key, data reference) of an index, in key order.
inline std::vector<std::pair<std::string, keyfiles::DataRef>> IndexEntries(const std::string& path, int keyLen,
                                                                           bool dups) {
  std::vector<std::pair<std::string, keyfiles::DataRef>> entries;
  keyfiles::IndexFile index;
  keyfiles::OpenIndex(index, path, static_cast<std::uint8_t>(keyLen), dups ? 1 : 0);
  if (!keyfiles::CallOK()) return entries;
  for (;;) {
    keyfiles::DataRef ref = 0;
    std::string key;
    keyfiles::NextKey(index, ref, key);
    if (!keyfiles::CallOK()) break;
    entries.emplace_back(key, ref);
  }
  keyfiles::CloseIndex(index);
  return entries;
}

}  // namespace tools_test

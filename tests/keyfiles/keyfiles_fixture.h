// The fixture of the keyed-file tests: a fresh engine on an in-memory file
// system, and helpers that run a call expected to end the program with the
// fatal error report.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/error_report.h"
#include "keyfiles/index_file.h"
#include "platform/bytes.h"
#include "platform/program_end.h"
#include "tests/support/keyfiles_memory_file_system.h"

namespace keyfiles_test {

class KeyFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keyfiles::KeyFilesInit();
    UseFileSystem(fs_);
    keyfiles::SetErrorScreen(nullptr);
  }
  void TearDown() override {
    keyfiles::SetErrorScreen(nullptr);
    keyfiles::SetReportFileSystem(nullptr);
  }

  // The file system the test's engine calls go through (Files()), the
  // error report's file too: the in-memory one unless a test puts another
  // in front of it.
  void UseFileSystem(platform::FileSystem& files) {
    files_ = &files;
    keyfiles::SetReportFileSystem(&files);
  }
  platform::FileSystem& Files() { return *files_; }

  // Runs `call`, which must end the program; returns the code reported.
  int ExpectFatal(const std::function<void()>& call) {
    fs_.Contents("VIRIDED.ERR").clear();
    bool ended = false;
    try {
      call();
    } catch (const platform::ProgramEnd& end) {
      ended = true;
      EXPECT_EQ(end.exitCode, keyfiles::kFatalErrorExitCode);
      EXPECT_NE(end.reason.find("error " + std::to_string(keyfiles::StatusCode())), std::string::npos) << end.reason;
    }
    EXPECT_TRUE(ended) << "the call returned instead of ending the program";
    EXPECT_EQ(keyfiles::RegisteredDepth(), 0);
    return keyfiles::StatusCode();
  }

  // The lines of VIRIDED.ERR without their CR LF; the first (time) line dropped.
  std::vector<std::string> ReportLines() {
    std::vector<std::string> lines;
    const std::string text = fs_.Text("VIRIDED.ERR");
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find("\r\n", start);
      if (end == std::string::npos) {
        lines.push_back(text.substr(start) + "<no CR LF>");
        break;
      }
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  }

  static std::vector<std::uint8_t> Record(std::uint16_t size, std::uint8_t fill) {
    std::vector<std::uint8_t> r(size, fill);
    platform::StoreI32(r.data(), 0);
    return r;
  }

  std::int32_t I32At(const std::string& path, std::size_t offset) {
    return platform::LoadI32(fs_.Contents(path).data() + offset);
  }

  MemoryFileSystem fs_;
  platform::FileSystem* files_ = &fs_;
};

}  // namespace keyfiles_test

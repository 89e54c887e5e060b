// The frame of the contention tests: readers in processes of their own
// that load a shared file as fast as they can while writers in processes
// of their own change it, until the writers are done.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/msgnews_fixture.h"

namespace changeloop {

constexpr int kReaders = 8;
constexpr int kWriters = 8;
constexpr int kPerWriter = 200;

class ContentionTest : public msgnews::MsgNewsTest {
 protected:
  // These tests measure nothing but need the real pauses between attempts.
  ContentionTest() { sharing::SetBackOffPause({}); }

  std::string StopFile() const { return Path("stop"); }
  bool Stopped() const { return msgnews::Exists(StopFile()); }

  // Starts the readers, runs the writers to their end, stops the readers;
  // returns the writers' exit codes (the count of refused changes).
  std::vector<int> RunWithReaders(const std::function<int()>& reader, const std::function<int(int)>& writer) {
    std::vector<pid_t> readers;
    for (int i = 0; i < kReaders; ++i) readers.push_back(msgnews::Spawn(reader));
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) writers.push_back(msgnews::Spawn([&, w] { return writer(w); }));
    const std::vector<int> codes = msgnews::WaitAll(writers, std::chrono::seconds(120));
    FILE* stop = std::fopen(StopFile().c_str(), "w");
    if (stop != nullptr) std::fclose(stop);
    const std::vector<int> readerCodes = msgnews::WaitAll(readers, std::chrono::seconds(30));
    for (int code : readerCodes) EXPECT_EQ(code, 0) << "a reader failed";
    return codes;
  }
};

}  // namespace changeloop

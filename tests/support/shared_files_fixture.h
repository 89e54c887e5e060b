// The fixture of the tests of shared files without a screen (sharing,
// stores): the keyed-file engine on the real files of a fresh directory,
// the test entered into it, and helpers that make message stores and user
// lists, hold a lock in another process and run bounded child processes
// for the tests with many workstations.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/engine_file_system.h"
#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/index_file.h"
#include "platform/bytes.h"
#include "platform/text.h"
#include "sharing/shared_lock.h"
#include "tests/support/temp_dir.h"

namespace msgnews {

inline void MakeDir(const std::string& path) { ::mkdir(path.c_str(), 0775); }

inline bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The whole file as bytes ("" when it cannot be read).
inline std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, got);
    std::fclose(in);
  }
  return bytes;
}

inline long long FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Whether a change is in flight at the journal `journal`: there, with
// bytes in it. The empty journal that changes keep between them is none.
inline bool JournalInFlight(const std::string& journal) { return FileSize(journal) > 0; }

// An empty store: "Message.dat" (224) and "Message.nx1" (16, duplicates).
inline void MakeStore(const std::string& dir, bool withIndex = true) {
  MakeDir(dir);
  keyfiles::DataFile data;
  keyfiles::MakeFile(data, dir + "/Message.dat", 224);
  ASSERT_TRUE(keyfiles::CallOK());
  keyfiles::CloseFile(data);
  if (!withIndex) return;
  keyfiles::IndexFile index;
  keyfiles::MakeIndex(index, dir + "/Message.nx1", 16, 1);
  ASSERT_TRUE(keyfiles::CallOK());
  keyfiles::CloseIndex(index);
}

// A store in `dir` whose data file has another record length (100): the
// engine's open of it ends the program with the fatal report.
inline void MakeStoreOfAnotherRecordLength(const std::string& dir) {
  MakeDir(dir.substr(0, dir.rfind('/')));
  MakeDir(dir);
  keyfiles::DataFile data;
  keyfiles::MakeFile(data, dir + "/Message.dat", 100);
  const std::vector<std::uint8_t> record(100, 0);
  for (int i = 0; i < 3; ++i) {
    keyfiles::DataRef ref = 0;
    keyfiles::AddRec(data, ref, record.data());
  }
  keyfiles::CloseFile(data);
  keyfiles::IndexFile index;
  keyfiles::MakeIndex(index, dir + "/Message.nx1", 16, 1);
  keyfiles::CloseIndex(index);
}

// The "File: " line of the fatal report VIRIDED.ERR in the current
// directory; the whole report when it has none, "" when there is none.
inline std::string ReportedFile() {
  const std::string text = ReadFileBytes("VIRIDED.ERR");
  const std::size_t at = text.find("File: ");
  return at == std::string::npos ? text : text.substr(at, text.find("\r\n", at) - at);
}

// Runs `body` in a child process; the child's exit code is body's result.
inline pid_t Spawn(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int code = 99;
    try {
      code = body();
    } catch (...) {
      code = 98;
    }
    ::_exit(code);
  }
  return pid;
}

// Waits for every child until the deadline; kills the ones still running
// then. Returns the exit codes (-1 for a child killed or ended by a signal).
inline std::vector<int> WaitAll(const std::vector<pid_t>& pids, std::chrono::seconds limit) {
  std::vector<int> codes(pids.size(), -2);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::size_t left = pids.size();
  while (left > 0) {
    for (std::size_t i = 0; i < pids.size(); ++i) {
      if (codes[i] != -2) continue;
      int status = 0;
      if (::waitpid(pids[i], &status, WNOHANG) == pids[i]) {
        codes[i] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        --left;
      }
    }
    if (left == 0) break;
    if (std::chrono::steady_clock::now() > deadline) {
      for (std::size_t i = 0; i < pids.size(); ++i) {
        if (codes[i] != -2) continue;
        ::kill(pids[i], SIGKILL);
        ::waitpid(pids[i], nullptr, 0);
        codes[i] = -1;
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return codes;
}

// Another workstation holding the lock of a shared file: a child process
// that first does its own work (`before`, false when it failed), then takes
// the lock and keeps it until Free(). The constructor returns once the
// child holds the lock, or has given up.
class LockHolder {
 public:
  explicit LockHolder(const std::string& guarded, const std::function<bool()>& before = {}) {
    if (::pipe(ready_) != 0 || ::pipe(go_) != 0) return;
    child_ = Spawn([&] {
      if (before && !before()) return 1;
      std::unique_ptr<sharing::HeldLock> lock;
      if (sharing::TakeLock(guarded, 10, sharing::LockMode::kExclusive, &lock) != sharing::AcquireResult::kTaken)
        return 2;
      char c = 'x';
      if (::write(ready_[1], &c, 1) != 1) return 3;
      if (::read(go_[0], &c, 1) != 1) return 4;
      lock.reset();
      return 0;
    });
    ::close(ready_[1]);  // a child that ends early closes the last writer
    ready_[1] = -1;
    char c = 0;
    holding_ = ::read(ready_[0], &c, 1) == 1;
  }
  ~LockHolder() {
    if (child_ > 0) Free();
    for (int fd : {ready_[0], ready_[1], go_[0], go_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool Holding() const { return holding_; }
  // Lets the child release the lock and end; its exit code (0: all went well).
  int Free() {
    if (child_ <= 0) return -1;
    const char c = 'x';
    if (::write(go_[1], &c, 1) != 1) return -1;
    const int code = WaitAll({child_}, std::chrono::seconds(20))[0];
    child_ = -1;
    return code;
  }

 private:
  int ready_[2] = {-1, -1};
  int go_[2] = {-1, -1};
  pid_t child_ = -1;
  bool holding_ = false;
};

class SharedFilesTest : public ::testing::Test, public testsupport::EngineFileSystem {
 protected:
  SharedFilesTest() {
    keyfiles::KeyFilesInit();
    // The attempts at a busy lock follow each other at once: the tests
    // that hold a lock elsewhere poll many times. Tests of the back-off
    // itself set their own pause.
    sharing::SetBackOffPause([](unsigned) {});
  }

  ~SharedFilesTest() override { sharing::SetBackOffPause({}); }

  std::string Path(const std::string& name) const { return dir_.File(name); }

  // The file `name` in the test's folder, made anew with `text`.
  void Put(const std::string& name, const std::string& text) {
    FILE* f = std::fopen(Path(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

  // A user list of (name, message directory) pairs in the test's folder.
  void MakeUserList(const std::vector<std::pair<std::string, std::string>>& people) {
    keyfiles::DataFile users;
    keyfiles::IndexFile index;
    keyfiles::MakeFile(users, Path("User.dat"), 171);
    keyfiles::MakeIndex(index, Path("User.nx1"), 16, 0);
    for (const auto& [name, field] : people) {
      std::vector<std::uint8_t> record(171, 0);
      platform::StoreCountedPadded<47>(record.data() + 4, field);
      platform::StoreCountedPadded<16>(record.data() + 52, name);
      platform::StoreCountedPadded<40>(record.data() + 103, field);
      keyfiles::DataRef ref = 0;
      keyfiles::AddRec(users, ref, record.data());
      std::string key = platform::PadRight(name, 16);
      keyfiles::AddKey(index, ref, key);
    }
    keyfiles::CloseIndex(index);
    keyfiles::CloseFile(users);
  }

  testsupport::TempDir dir_{testsupport::TempDir::Use::kEntered};
};

}  // namespace msgnews

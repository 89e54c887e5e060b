// The loops of the all-or-nothing tests of shared changes: for N = 1, 2,
// ... until the change completes, the N-th file call of a change fails
// (with the disk read error, the disk write error, or a full disk: a write
// that transfers nothing), and, in a child process, the N-th write kills
// the program. After each N the next holder of the lock (of a store B or a
// station SPORT.DAT in the run's directory) recovers, and the scenario
// checks what it finds.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "sharing/sync_setting.h"
#include "platform/program_end.h"
#include "tests/support/keyfiles_fault_file_system.h"
#include "tests/support/msgnews_fixture.h"
#include "tests/support/shared_bytes.h"

namespace changeloop {

using keyfiles_test::FaultFileSystem;

constexpr platform::DosCode kFullDisk = 0;  // a write that transfers nothing
constexpr int kCallLimit = 400;             // far more calls than any change makes

// One kind of change on its files: how they are made, the change itself
// (true when it reported success), and the checks after it.
struct Scenario {
  std::function<void(const std::string& root)> prepare;
  // Runs through `files` (the fault-injecting file system of the loop).
  std::function<bool(platform::FileSystem& files, const std::string& root)> change;
  // After the next holder's recovery; `reported` is the change's success.
  std::function<void(const std::string& root, bool reported, const std::string& where)> check;
};

class ChangeFaultLoop : public msgnews::MsgNewsTest {
 protected:
  ChangeFaultLoop() {
    // The fatal report goes into the current directory: the test's own.
    char* cwd = ::getcwd(nullptr, 0);
    oldCwd_ = cwd == nullptr ? "." : cwd;
    std::free(cwd);
    if (::chdir(dir_.Path().c_str()) != 0) ADD_FAILURE() << "chdir";
  }
  ~ChangeFaultLoop() override {
    if (::chdir(oldCwd_.c_str()) != 0) ADD_FAILURE() << "chdir back";
    ::unsetenv("DESKHALL_SYNC");
  }

  // A fresh network directory for one run, named from the current
  // directory (a station's name has at most 40 characters).
  std::string FreshRoot(int run) {
    const std::string root = "run" + std::to_string(run);
    msgnews::MakeDir(root);
    return root;
  }

  // (a) the N-th file call fails with `code`.
  void RunFaultLoop(const std::string& name, const Scenario& scenario, platform::DosCode code) {
    int run = 0;
    for (int n = 1; n <= kCallLimit; ++n) {
      const std::string where = name + ", code " + std::to_string(code) + ", call " + std::to_string(n);
      const std::string root = FreshRoot(++run);
      scenario.prepare(root);
      FaultFileSystem faults(platform::FileSystem::Posix());
      faults.Arm(FaultFileSystem::Call::kAny, n, code);
      keyfiles::SetReportFileSystem(&faults);
      bool reported = false;
      bool ended = false;
      try {
        reported = scenario.change(faults, root);
      } catch (const platform::ProgramEnd&) {
        ended = true;
      }
      const bool tripped = faults.Tripped();
      keyfiles::SetReportFileSystem(nullptr);
      keyfiles::KeyFilesInit();
      sharedcheck::AsNextHolder(root + "/B/Message.dat");
      sharedcheck::AsNextHolder(root + "/SPORT.DAT");
      scenario.check(root, reported && !ended, where);
      if (ended) {
        // The user is told: the report names the failure.
        const auto report = sharedcheck::ReadBytes("VIRIDED.ERR");
        EXPECT_NE(std::string(report.begin(), report.end()).find("Error "), std::string::npos) << where;
        ::unlink("VIRIDED.ERR");
      }
      if (HasFailure()) return;
      if (!tripped) return;  // the change ran to its end before the N-th call
    }
    ADD_FAILURE() << name << ": never completed";
  }

  // (b) the N-th write kills the program.
  void RunKillLoop(const std::string& name, const Scenario& scenario) {
    int run = 1000;
    for (int n = 1; n <= kCallLimit; ++n) {
      const std::string where = name + ", killed at write " + std::to_string(n);
      const std::string root = FreshRoot(++run);
      scenario.prepare(root);
      const pid_t child = msgnews::Spawn([&] {
        FaultFileSystem faults(platform::FileSystem::Posix());
        faults.OnWrite([n](int count) {
          if (count == n) ::raise(SIGKILL);
        });
        keyfiles::SetReportFileSystem(&faults);
        const bool reported = scenario.change(faults, root);
        keyfiles::SetReportFileSystem(nullptr);
        return reported ? 0 : 1;
      });
      const std::vector<int> codes = msgnews::WaitAll({child}, std::chrono::seconds(30));
      const bool killed = codes[0] == -1;
      sharedcheck::AsNextHolder(root + "/B/Message.dat");
      sharedcheck::AsNextHolder(root + "/SPORT.DAT");
      scenario.check(root, codes[0] == 0, where);
      if (HasFailure()) return;
      if (!killed) return;
    }
    ADD_FAILURE() << name << ": never completed";
  }

  void RunAll(const std::string& name, const Scenario& scenario) {
    for (const platform::DosCode code : {platform::dos::kDiskReadError, platform::dos::kDiskWriteError, kFullDisk}) {
      RunFaultLoop(name, scenario, code);
    }
    RunKillLoop(name, scenario);
  }

  std::string oldCwd_;
};

}  // namespace changeloop

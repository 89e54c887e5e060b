// A private network of three accounts for the tests of the private mode:
// ALICE, BOB and CAROL with temporary uids (no account of the machine),
// each with a group of its own, made by the real userprep --private as
// root, and a copy of the drop program setgid to a temporary drop group.
// The programs run as those accounts through setpriv.
//
// Without root (or setpriv, or with a temporary folder that other accounts
// cannot reach or that is mounted nosuid) every test is skipped, and says
// why.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/engine_file_system.h"
#include "keyfiles/engine.h"
#include "platform/process_launch.h"
#include "stores/drop_fold.h"
#include "stores/drop_folder.h"
#include "stores/message_drop.h"
#include "tests/support/pty_session.h"
#include "tests/support/shared_files_check.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runs.h"

namespace privatenet {

inline constexpr unsigned kAlice = 47001, kBob = 47002, kCarol = 47003, kStranger = 47009;
inline constexpr unsigned kDropGroup = 47900;
// Each account's own group (none of them is in the drop group).
inline constexpr unsigned GroupOf(unsigned uid) { return uid + 100; }

struct RunOutcome {
  int code = -1;  // the exit status; -1 when ended by a signal or stopped
  std::string output;
};

// Runs `argv` as the account `uid` (its own group, no others) through
// setpriv, with exactly the environment `env`, `input` on standard input,
// in `cwd`; waits at most 60 s, then kills it.
inline RunOutcome RunAs(unsigned uid, const std::vector<std::string>& argv, const std::string& input,
                 const std::vector<std::string>& env, const std::string& cwd) {
  RunOutcome run;
  const std::string setpriv = platform::FindOnPath("setpriv");
  std::vector<std::string> all = {setpriv, "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(GroupOf(uid)),
                                  "--clear-groups", "--"};
  all.insert(all.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (auto& a : all) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> envCopy = env;
  std::vector<char*> envp;
  for (auto& e : envCopy) envp.push_back(e.data());
  envp.push_back(nullptr);
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  (void)!::write(in[1], input.data(), input.size());
  ::close(in[1]);
  ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  bool ended = false;
  while (!ended) {
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<std::size_t>(got));
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      while ((got = ::read(out[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<std::size_t>(got));
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ::close(out[0]);
      run.output += "(stopped after 60 s)";
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::close(out[0]);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Runs `act` in a child process that has become the account `uid` with the
// real group `gid` and the effective group `effectiveGid` (no others): its
// result (an errno, or 0) comes back. At most 30 s.
inline int AsAccount(unsigned uid, unsigned gid, unsigned effectiveGid, const std::function<int()>& act) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, effectiveGid, effectiveGid) != 0 ||
        ::setresuid(uid, uid, uid) != 0)
      ::_exit(200);
    ::_exit(act());
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
inline int AsAccount(unsigned uid, const std::function<int()>& act) {
  return AsAccount(uid, GroupOf(uid), GroupOf(uid), act);
}

class PrivateNetworkTest : public ::testing::Test, public testsupport::EngineFileSystem {
 protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs root: the private mode is tested with temporary accounts (setpriv), as in CI";
    if (platform::FindOnPath("setpriv").empty()) GTEST_SKIP() << "setpriv (util-linux) is not installed";
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
    const std::string probe = dir_.Path();
    if (AsAccount(kCarol, [&] { return ::access(probe.c_str(), X_OK) == 0 ? 0 : 1; }) != 0)
      GTEST_SKIP() << "the temporary folder " << probe << " cannot be reached by other accounts (set TMPDIR)";
    struct statvfs fs {};
    if (::statvfs(probe.c_str(), &fs) == 0 && (fs.f_flag & ST_NOSUID) != 0)
      GTEST_SKIP() << "the temporary folder " << probe << " is mounted nosuid: a setgid drop program cannot run there";
    ASSERT_EQ(::mkdir(Net().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir_.File("bin").c_str(), 0755), 0);
    std::filesystem::copy_file(testsupport::BinaryPath("msgdrop"), Drop());
    ASSERT_EQ(::chown(Drop().c_str(), 0, kDropGroup), 0);
    ASSERT_EQ(::chmod(Drop().c_str(), 02755), 0);
    const int made = testsupport::ExitStatusOf(
        "cd '" + Net() + "' && printf 'ALICE\\nBOB\\nCAROL\\n' | '" + testsupport::BinaryPath("userprep") +
        "' --private " + std::to_string(kDropGroup) + " --account A=" + std::to_string(kAlice) +
        " --account B=" + std::to_string(kBob) + " --account C=" + std::to_string(kCarol) + " >'" +
        dir_.File("userprep.out") + "' 2>&1");
    ASSERT_EQ(made, 0) << testsupport::ReadAll(dir_.File("userprep.out"));
    keyfiles::KeyFilesInit();
  }

  std::string Net() const { return dir_.File("net"); }
  std::string Store(char letter) const { return Net() + "/" + std::string(1, letter); }
  std::string Drop() const { return dir_.File("bin/msgdrop"); }
  std::vector<std::string> DropEnvironment() const {
    return {std::string(stores::kDropProgramVariable) + "=" + Drop(), "PATH=/usr/bin:/bin"};
  }

  // msgpost as `uid`, in the test's folder, with `args` after --dir net.
  RunOutcome Post(unsigned uid, const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {testsupport::BinaryPath("msgpost"), "--dir", "net"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunAs(uid, argv, "", DropEnvironment(), dir_.Path());
  }
  // The drop program itself as `uid`, the message `input` on its input.
  RunOutcome DropAs(unsigned uid, const std::vector<std::string>& args, const std::string& input,
             const std::vector<std::string>& env = {}) const {
    std::vector<std::string> argv = {Drop()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunAs(uid, argv, input, env, dir_.Path());
  }
  static std::string Message(const std::string& first) {
    return stores::DropInput({first, "", "", ""});
  }
  static unsigned OwnerOf(char letter) { return letter == 'A' ? kAlice : letter == 'B' ? kBob : kCarol; }
  // The owner's fold of the drops waiting for the store of `letter`, as
  // the owner's account: 0 when it ran (folded or nothing waiting), else
  // 20 + the result.
  int FoldAs(char letter) const {
    const std::string net = Net();
    const std::string field(1, letter);
    return AsAccount(OwnerOf(letter), [&] {
      keyfiles::KeyFilesInit();
      const auto store = stores::OpenStoreDirectory(net, field);
      if (store == nullptr) return 10;
      const stores::FoldOutcome outcome = stores::FoldDrops(platform::FileSystem::Posix(), sharing::SyncPolicy{}, *store);
      if (outcome.result == stores::FoldOutcome::Result::kNone ||
          outcome.result == stores::FoldOutcome::Result::kFolded)
        return 0;
      ADD_FAILURE() << outcome.problem;
      return 20 + static_cast<int>(outcome.result);
    });
  }
  // The first lines of a store's messages, read as root once its owner
  // has taken in the drops waiting.
  std::vector<std::string> Texts(char letter) const {
    EXPECT_EQ(FoldAs(letter), 0) << "the fold of " << letter;
    return sharedcheck::ListedTexts(Store(letter));
  }

  testsupport::TempDir dir_;
};

}  // namespace privatenet

/*
 * Picks unused numeric ids and runs test code or programs under them. In-process work goes through
 * RunChild, which forks, lets a callback change the account, runs the body and turns the child's
 * new gtest failures into an exit code that the parent reads as a bool. RunAs and RunInChild
 * differ just in that callback. Programs get the same account through a setpriv argument list or
 * shell prefix instead.
 */
#include "tests/support/accounts.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>

namespace testsupport {

namespace {

// Ids taken by this process so far.
std::set<unsigned>& Taken() {
  // Shared by user and group ids, so a number handed out as one is not handed out later as the
  // other.
  static std::set<unsigned> taken;
  return taken;
}

template <typename Used>
std::vector<unsigned> FreeIds(int count, Used used) {
  std::vector<unsigned> ids;
  // Far above the ids of accounts and system groups, and away from the
  // ids that other test processes of this run take at the same moment.
  unsigned next = 200000 + static_cast<unsigned>(::getpid() % 5000) * 50;
  // Each process starts at its own block of 50: pid 12345 gives 2345 * 50 + 200000 = 317250. Ids
  // in use or already taken are skipped, so a long search can run into the next block.
  while (static_cast<int>(ids.size()) < count) {
    if (!used(next) && Taken().insert(next).second) ids.push_back(next);
    ++next;
  }
  return ids;
}

}  // namespace

std::string AccountsUnavailable() {
  if (::geteuid() != 0) return "needs root to act as several accounts (file permissions do not hold for root's tests "
                               "either way, and only root can take other ids)";
  if (::access("/usr/bin/setpriv", X_OK) != 0) return "needs /usr/bin/setpriv (util-linux)";
  return "";
}

std::vector<uid_t> FreeUserIds(int count) {
  const auto ids = FreeIds(count, [](unsigned id) { return ::getpwuid(static_cast<uid_t>(id)) != nullptr; });
  return std::vector<uid_t>(ids.begin(), ids.end());
}

std::vector<gid_t> FreeGroupIds(int count) {
  const auto ids = FreeIds(count, [](unsigned id) { return ::getgrgid(static_cast<gid_t>(id)) != nullptr; });
  return std::vector<gid_t>(ids.begin(), ids.end());
}

namespace {

// `become` runs first in the child; false ends it at once (exit 3).
bool RunChild(const std::function<bool()>& become, const std::function<void()>& body) {
  // Text still buffered at the fork would be copied into the child and printed twice.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    // The child inherits the results the test has so far; counting from here keeps earlier
    // failures from being blamed on the body. This needs a running test.
    const int partsBefore = result->total_part_count();
    if (!become()) ::_exit(3);
    int code = 0;
    try {
      body();
    } catch (...) {
      ADD_FAILURE() << "the child's body ended with an exception";
    }
    for (int i = partsBefore; i < result->total_part_count(); ++i)
      if (result->GetTestPartResult(i).failed()) code = 1;
    // _exit does not flush stdio, so the failure messages would be lost without this.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  // A child killed by a signal counts as failed, as do exit codes 1 and 3.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool RunAs(const Account& account, mode_t mask, const std::function<void()>& body) {
  return RunChild(
      [&] {
        std::vector<gid_t> groups = account.groups;
        // The user id goes last, because without root the process could no longer set its groups.
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(account.gid, account.gid, account.gid) != 0 ||
            ::setresuid(account.uid, account.uid, account.uid) != 0 || ::geteuid() != account.uid) {
          std::fprintf(stderr, "RunAs: cannot become uid %u\n", static_cast<unsigned>(account.uid));
          return false;
        }
        ::umask(mask);
        return true;
      },
      body);
}

bool RunInChild(const std::function<void()>& body) {
  return RunChild([] { return true; }, body);
}

std::vector<std::string> SetprivPrefix(const Account& account) {
  std::string groups;
  for (const gid_t g : account.groups) groups += (groups.empty() ? "" : ",") + std::to_string(g);
  std::vector<std::string> prefix{"/usr/bin/setpriv", "--reuid=" + std::to_string(account.uid),
                                  "--regid=" + std::to_string(account.gid)};
  // An empty list must still drop the caller's supplementary groups.
  prefix.push_back(groups.empty() ? "--clear-groups" : "--groups=" + groups);
  prefix.push_back("--");
  return prefix;
}

std::string SetprivCommand(const Account& account, mode_t mask) {
  char octal[8];
  std::snprintf(octal, sizeof octal, "%03o", static_cast<unsigned>(mask));
  std::string command = std::string("umask ") + octal + " && ";
  for (const std::string& part : SetprivPrefix(account)) command += part + " ";
  return command;
}

void ChownTree(const std::string& path, uid_t owner, gid_t group) {
  EXPECT_EQ(::lchown(path.c_str(), owner, group), 0) << path;
  std::error_code error;
  // The walk does not descend into linked directories, and a failed lchown is reported without
  // stopping it.
  for (auto it = std::filesystem::recursive_directory_iterator(path, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    EXPECT_EQ(::lchown(it->path().c_str(), owner, group), 0) << it->path();
}

}  // namespace testsupport

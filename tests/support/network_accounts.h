// Two accounts of one network group, made up for a test (no entry in the
// password file is needed): a victim and a hostile member. As root the
// tests act as them through setpriv (programs) or a child process that
// takes their ids (a step in the middle of an operation); otherwise they
// are skipped, with the reason.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace testsupport {

inline constexpr uid_t kVictim = 61701;
inline constexpr uid_t kHostile = 61702;
inline constexpr gid_t kNetworkGroup = 61700;

inline std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// `command` (a shell command line) run in `dir` as `uid` with the network
// group, under `umask`.
inline std::string As(uid_t uid, const std::string& dir, const std::string& command, const char* umask = "002") {
  return "/usr/bin/setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(kNetworkGroup) +
         " --groups=" + std::to_string(kNetworkGroup) + " -- /bin/sh -c " +
         Quoted(std::string("umask ") + umask + " && cd " + Quoted(dir) + " && " + command);
}

// Runs `step` in a child process as `uid` with the network group; true
// when it returned true.
inline bool RunAs(uid_t uid, const std::function<bool()>& step) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    const gid_t group = kNetworkGroup;
    const bool dropped = ::setgroups(1, &group) == 0 && ::setresgid(group, group, group) == 0 &&
                         ::setresuid(uid, uid, uid) == 0;
    ::_exit(dropped && step() ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A network directory `net` (made here) of the group, setgid, that both
// accounts may enter and write, inside `parent` (a test's own directory,
// opened to them for entering). "" when the accounts can be used, else why
// not.
inline std::string MakeNetworkForAccounts(const std::string& parent, const std::string& net) {
  if (::geteuid() != 0) return "needs root to act as two accounts";
  if (::access("/usr/bin/setpriv", X_OK) != 0) return "needs /usr/bin/setpriv";
  if (::chmod(parent.c_str(), 0755) != 0) return "cannot open the test directory to the accounts";
  if (::mkdir(net.c_str(), 0770) != 0 || ::chown(net.c_str(), 0, kNetworkGroup) != 0 ||
      ::chmod(net.c_str(), 02770) != 0)
    return "cannot make the network directory";
  if (std::system(As(kVictim, net, "test -w .").c_str()) != 0)
    return "the temporary directory cannot be reached by other accounts (its parents are closed)";
  return std::string();
}

}  // namespace testsupport

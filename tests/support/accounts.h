// Accounts for the tests that must run as the members of a network do:
// file permissions hold only for an account without privileges, and the
// suite runs as root in CI. As root these tests make up user and group
// ids that no account of the machine has (no entry in /etc/passwd or
// /etc/group is made or needed) and run the code under test as them: in a
// child process of the test (RunAs), or a program through setpriv
// (SetprivPrefix). Where the machine cannot (not root, no setpriv) such a
// test says why and is skipped, never passed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct Account {
  uid_t uid = 0;
  gid_t gid = 0;                 // the primary group
  std::vector<gid_t> groups;     // the supplementary groups (the network's)
};

// Why accounts cannot be made up here, or "" when they can (root, with
// /usr/bin/setpriv for programs).
std::string AccountsUnavailable();

// `count` user ids (or group ids) that no account (group) of the machine
// has and that no file of the test has yet, different in every call of
// this process.
std::vector<uid_t> FreeUserIds(int count);
std::vector<gid_t> FreeGroupIds(int count);

// Runs `body` in a child process as `account` with the umask `mask`
// (supplementary groups, then group, then user: every privilege gone, for
// good). True when the child ended by itself without a failed expectation;
// the child's failures are printed as gtest prints them. For tests that
// run code of the project in-process.
bool RunAs(const Account& account, mode_t mask, const std::function<void()>& body);
// The same without a change of account: `body` in a child process of its
// own, on a copy of the test's state.
bool RunInChild(const std::function<void()>& body);

// The argv prefix that runs a program as `account`:
// /usr/bin/setpriv --reuid=U --regid=G --groups=G1,G2 --
std::vector<std::string> SetprivPrefix(const Account& account);
// The same as a shell command prefix, with the umask set first:
// "umask 022 && /usr/bin/setpriv ... -- ".
std::string SetprivCommand(const Account& account, mode_t mask);

// Gives `path` and everything beneath it to `owner` (lchown, never through
// a symbolic link).
void ChownTree(const std::string& path, uid_t owner, gid_t group);

}  // namespace testsupport

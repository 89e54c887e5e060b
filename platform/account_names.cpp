// The look-ups of accounts and groups by name, apart from the rest of
// private_access.cpp: they go through NSS, and a program that never names
// an account (the drop program, linked statically) links none of them.
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>

#include <cstdlib>
#include <vector>

#include "platform/private_access.h"

namespace platform {

namespace {

bool Number(const std::string& text, unsigned* value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *value = static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10));
  return true;
}

}  // namespace

bool LookUpAccount(const std::string& nameOrNumber, unsigned* uid) {
  if (Number(nameOrNumber, uid)) return true;
  if (nameOrNumber.empty()) return false;
  const passwd* entry = ::getpwnam(nameOrNumber.c_str());
  if (entry == nullptr) return false;
  *uid = entry->pw_uid;
  return true;
}

bool LookUpGroup(const std::string& nameOrNumber, unsigned* gid) {
  if (Number(nameOrNumber, gid)) return true;
  if (nameOrNumber.empty()) return false;
  const group* entry = ::getgrnam(nameOrNumber.c_str());
  if (entry == nullptr) return false;
  *gid = entry->gr_gid;
  return true;
}

std::string AccountText(unsigned uid) {
  const std::string number = std::to_string(uid);
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_name == nullptr)
    return number;
  return std::string(found->pw_name) + " (" + number + ")";
}

}  // namespace platform

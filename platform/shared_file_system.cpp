/*
 * Words the refusal for a shared directory whose file system is unfit for several workstations, an
 * empty string meaning no objection. The override is asked first, then the directory is resolved
 * to its real path, its traits are taken, and those alone decide the text. The two mount-table
 * functions work only on the strings and entries handed to them and keep no state.
 */
#include "platform/shared_file_system.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fcntl.h>

#include "platform/file_system_traits.h"

namespace platform {

namespace {

// Mount points and sources in mountinfo escape blank, tab, newline and
// backslash as a backslash and three octal digits.
std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The decoded character is not looked at again: "\134040" gives a backslash followed by a
    // plain "040", not a blank.
    if (text[i] == '\\' && i + 3 < text.size()) {
      const std::string digits = text.substr(i + 1, 3);
      if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

bool ParseMountInfoLine(const std::string& line, MountEntry* entry) {
  // id parent major:minor root mountpoint options [optional...] - type source superoptions
  std::stringstream in(line);
  // Splitting comes before unescaping, so a blank inside a mount point, still written \040 here,
  // cannot shift the later fields.
  std::vector<std::string> fields;
  std::string field;
  while (in >> field) fields.push_back(field);
  std::size_t dash = 0;
  // The optional fields vary in number, so the type is found from the lone "-", sought from index
  // 6 on; 0 can therefore stand for "not found". With one optional field the dash is at 7, the
  // type at 8 and the source at 9.
  for (std::size_t i = 6; i < fields.size(); ++i) {
    if (fields[i] == "-") {
      dash = i;
      break;
    }
  }
  if (dash == 0 || dash + 2 >= fields.size() || fields[4].empty() || fields[4][0] != '/') return false;
  entry->mountPoint = Unescape(fields[4]);
  entry->fsType = fields[dash + 1];
  entry->source = Unescape(fields[dash + 2]);
  entry->superOptions = dash + 3 < fields.size() ? fields[dash + 3] : std::string();
  return true;
}

const MountEntry* MountHolding(const std::vector<MountEntry>& mounts, const std::string& path) {
  const MountEntry* best = nullptr;
  for (const MountEntry& mount : mounts) {
    const std::string& point = mount.mountPoint;
    // The character after the prefix must be "/", so "/mnt/a" holds "/mnt/a/b" but not "/mnt/ab".
    // The result points into `mounts` and lasts no longer than its elements.
    const bool holds = point == "/" || path == point ||
                       (path.size() > point.size() && path.compare(0, point.size(), point) == 0 &&
                        path[point.size()] == '/');
    if (holds && (best == nullptr || point.size() >= best->mountPoint.size())) best = &mount;
  }
  return best;
}

bool SingleWorkstation() {
  const char* single = std::getenv(kSingleWorkstationVariable);
  return single != nullptr && std::string(single) == "1";
}

std::string SharedFileSystemRefusal(const std::string& directory) {
  if (SingleWorkstation()) return std::string();
  char resolved[PATH_MAX];
  // realpath fails on an empty name, hence "." for the current directory.
  if (::realpath(directory.empty() ? "." : directory.c_str(), resolved) == nullptr) return std::string();
  const FileSystemTraits traits = TraitsOf(AT_FDCWD, resolved);
  return SharedFileSystemRefusalFor(resolved, traits);
}

std::string SharedFileSystemRefusalFor(const std::string& shownDirectory, const FileSystemTraits& traits) {
  // Must precede the plain pass below, which would accept a GlusterFS volume whose locks work but
  // whose settings are missing.
  if (traits.locksReachClients && !traits.glusterSettingsMissing.empty()) {
    std::string settings;
    std::string commands;
    for (const std::string& setting : traits.glusterSettingsMissing) {
      settings += (settings.empty() ? "" : ", ") + setting;
      commands += (commands.empty() ? "" : "; ") + std::string("gluster volume set VOLUME ") + setting;
    }
    return "The shared directory " + shownDirectory + " is on GlusterFS without the settings that keep one " +
           "workstation's changes from overwriting another's (" + settings + "): set them on the volume (" +
           commands + ") and mount it again; on a network of a single workstation set " +
           std::string(kSingleWorkstationVariable) + "=1.";
  }
  if (traits.locksReachClients) return std::string();
  const std::string& why = traits.locksStayBecause;
  const std::string start = "The shared directory " + shownDirectory + " is on ";
  const std::string end =
      ": their changes would overwrite each other. "
      "Share it through MooseFS, GlusterFS or NFS with locking instead; on a network of a single workstation set " +
      std::string(kSingleWorkstationVariable) + "=1.";
  // When the reason is just the mount type, it is named once instead of being repeated in
  // brackets.
  if (traits.mountType.empty() || why == traits.mountType)
    return start + why + ", which is not known to carry file locks to the other workstations" + end;
  return start + why + " (" + traits.mountType + "), which does not carry file locks to the other workstations" + end;
}

}  // namespace platform

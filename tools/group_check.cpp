/*
 * Compares the mode bits and group of each shared path with what its use needs and with the user
 * directory's group, and turns every mismatch into report text. Each finding is paired with the
 * command that cures it, so a report's summary says what is wrong and its note lists the commands
 * in the same order. The commands are only printed, not run.
 */
#include "tools/group_check.h"

#include <set>

#include "platform/file_status.h"

namespace tools {

namespace {

constexpr unsigned kGroupRead = 0040;
constexpr unsigned kGroupWrite = 0020;
constexpr unsigned kGroupSearch = 0010;
constexpr unsigned kOthersWrite = 0002;
constexpr unsigned kSetGroup = 02000;
constexpr unsigned kSticky = 01000;

void Add(std::string* text, const std::string& finding) { *text += (text->empty() ? "" : "; ") + finding; }

}  // namespace

std::vector<FileReport> CheckGroupAccess(const std::string& userDir, const std::vector<SharedPath>& paths) {
  std::vector<FileReport> reports;
  platform::FileStatus top;
  // A user directory whose status cannot be read gives an empty list, which looks the same to the
  // caller as having no findings.
  if (!platform::StatusOf(userDir, &top)) return reports;
  const bool grouped = top.directory && (top.mode & kSetGroup) != 0;
  const std::string group = platform::GroupName(top.group);
  std::set<std::string> seen;
  for (const SharedPath& shared : paths) {
    // The first entry for a path wins; a later one with another use or shown name is ignored.
    if (!seen.insert(shared.path).second) continue;
    platform::FileStatus st;
    // Only what is there as itself: a symbolic link is never used.
    if (!platform::StatusOf(shared.path, &st) || (!st.directory && !st.regular)) continue;
    // The use given by the caller, not the type found on disk, decides which bits are needed.
    const bool directory = shared.use == SharedUse::kDirectory;
    std::string findings;
    std::vector<std::string> fixes;
    if ((st.mode & kOthersWrite) != 0) {
      Add(&findings, "writable by everyone");
      fixes.push_back("chmod o-w " + shared.shown);
    }
    if (grouped) {
      if (st.group != top.group) {
        Add(&findings, "not in the network's group " + group + " (its group is " + platform::GroupName(st.group) + ")");
        fixes.push_back("chgrp " + group + " " + shared.shown);
      }
      // All the needed bits must be set, not just one. A written file needs 0060: mode 0640 leaves
      // 0040 of it and is reported, while the same mode passes for a file that is only read.
      const unsigned needed = directory ? kGroupRead | kGroupWrite | kGroupSearch
                              : shared.use == SharedUse::kWritten ? kGroupRead | kGroupWrite
                                                                   : kGroupRead;
      if ((st.mode & needed) != needed) {
        Add(&findings, std::string("the group cannot ") +
                           (directory ? "make files in it" : shared.use == SharedUse::kWritten ? "write it" : "read it") +
                           " (" + platform::ModeText(st) + ")");
        fixes.push_back(std::string("chmod ") + (directory ? "g+rwx " : shared.use == SharedUse::kWritten ? "g+rw " : "g+r ") +
                        shared.shown);
      }
      if (directory && (st.mode & kSetGroup) == 0) {
        Add(&findings, "not setgid: what is made in it does not get the network's group");
        fixes.push_back("chmod g+s " + shared.shown);
      }
      if (directory && (st.mode & kSticky) != 0) {
        Add(&findings, "sticky: members cannot replace each other's change stamps in it");
        fixes.push_back("chmod -t " + shared.shown);
      }
    }
    if (findings.empty()) continue;
    FileReport report;
    // back() needs a non-empty string, so a directory entry must come with a shown name.
    report.name = shared.shown + (directory && shared.shown.back() != '/' ? "/" : "");
    report.state = FileState::kNotShared;
    report.summary = "members cannot share it: " + findings;
    std::string fix;
    for (const std::string& f : fixes) fix += (fix.empty() ? "" : "; ") + f;
    report.notes.push_back("the administrator runs, in the user directory: " + fix);
    reports.push_back(report);
  }
  return reports;
}

}  // namespace tools

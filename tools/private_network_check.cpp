#include "tools/private_network_check.h"

#include "keyfiles/error_report.h"
#include "platform/directory_list.h"
#include "platform/private_access.h"
#include "platform/process_launch.h"
#include "platform/text.h"
#include "stores/message_drop.h"
#include "stores/message_store.h"
#include "stores/private_network.h"
#include "stores/user_record.h"
#include "tools/command_line.h"
#include "tools/user_list.h"

namespace tools {

namespace {

std::string Octal(unsigned mode) {
  static const char digits[] = "01234567";
  std::string text;
  for (int shift = 9; shift >= 0; shift -= 3) text += digits[(mode >> shift) & 7];
  return text;
}

// The store's own files, Message.dat and Message.nx1, in any case.
bool IsStoreFile(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return upper == "MESSAGE.DAT" || upper == "MESSAGE.NX1";
}

std::string InDir(const std::string& userDir, const std::string& name) { return userDir + "/" + name; }

// Root's and writable by nobody else; a finding otherwise.
void CheckAdministrators(const std::string& path, const std::string& shown, std::vector<std::string>* findings) {
  platform::FileFacts facts;
  if (!platform::FactsOf(path, &facts)) {
    findings->push_back(shown + " is missing");
    return;
  }
  if (facts.isLink || facts.uid != 0 || (facts.mode & 022) != 0 || (!facts.isDirectory && facts.links != 1))
    findings->push_back(shown + " must be root's and writable by nobody else (owner " + std::to_string(facts.uid) +
                        ", mode " + Octal(facts.mode) + ")");
}

void Finish(FileReport& report, const std::vector<std::string>& findings, const std::string& clean,
            const std::string& remedy = "userprep --rename NAME NAME (as root) settles the layout again") {
  if (findings.empty()) {
    report.summary = clean;
    return;
  }
  report.state = FileState::kDamaged;
  report.summary = "not private: " + findings.front();
  for (std::size_t i = 1; i < findings.size(); ++i) report.notes.push_back(findings[i]);
  report.notes.push_back(remedy);
}

}  // namespace

std::string NetworkModeLine(const std::string& userDir) {
  if (!stores::IsPrivateNetwork(userDir)) return "network: shared (every member may read and write every store)";
  stores::AccountMap map;
  std::string problem;
  if (!stores::ReadTrustedAccountMap(userDir, &map, &problem)) return "network: private, but " + problem;
  return "network: private (drop group " + std::to_string(map.dropGroup) + ", " +
         std::to_string(map.accounts.size()) + (map.accounts.size() == 1 ? " account)" : " accounts)");
}

std::vector<FileReport> CheckPrivateLayout(const std::string& userDir) {
  std::vector<FileReport> reports;
  if (!stores::IsPrivateNetwork(userDir)) return reports;
  FileReport own;
  own.name = stores::kAccountMapName;
  stores::AccountMap map;
  std::string problem;
  std::vector<std::string> findings;
  if (!stores::ReadTrustedAccountMap(userDir, &map, &problem)) findings.push_back(problem);
  CheckAdministrators(userDir, "the user directory", &findings);
  CheckAdministrators(InDir(userDir, stores::kUserDataName), stores::kUserDataName, &findings);
  CheckAdministrators(InDir(userDir, stores::kUserIndexName), stores::kUserIndexName, &findings);
  Finish(own, findings, "ok, the administrator's; " + std::to_string(map.accounts.size()) + " accounts");
  reports.push_back(own);
  if (!problem.empty()) return reports;

  std::vector<stores::UserRecord> users;
  if (ReadUserList(userDir, &users)) {
    for (const auto& user : users) {
      const char letter = stores::UserLetterOf(user.data());
      const std::string name = platform::TrimRight(stores::UserNameOf(user.data()));
      const std::string dir = platform::TrimRight(stores::MessageDirOf(user.data()));
      FileReport report;
      report.name = dir + "/ (" + Utf8FromStored(name) + ", private)";
      findings.clear();
      const auto account = map.AccountOf(letter);
      if (!account) findings.push_back(std::string("user ") + letter + " has no account in " + stores::kAccountMapName);
      platform::FileFacts facts;
      const std::string path = InDir(userDir, dir);
      if (!platform::FactsOf(path, &facts) || !facts.isDirectory) {
        findings.push_back("the message directory is missing or not a directory");
      } else {
        if ((account && facts.uid != *account) || facts.gid != map.dropGroup || (facts.mode & 07) != 0 ||
            (facts.mode & 02070) != 02070 || (facts.mode & 0700) != 0700)
          findings.push_back("the message directory must be the account's (" +
                             (account ? std::to_string(*account) : std::string("none")) + ") and the drop group's (" +
                             std::to_string(map.dropGroup) + ") with mode 2770: owner " + std::to_string(facts.uid) +
                             ", group " + std::to_string(facts.gid) + ", mode " + Octal(facts.mode));
        std::vector<platform::DirectoryEntry> entries;
        const platform::DosCode listed = platform::ListDirectory(path, &entries);
        if (listed != platform::dos::kOk && findings.empty()) {
          // A member's deskcheck: another's store is not to be looked into.
          report.state = FileState::kNotChecked;
          report.summary = "not checked: cannot read the message directory here: " + keyfiles::CauseText(listed) +
                           "; the administrator (root) can check it";
          reports.push_back(report);
          continue;
        }
        for (const auto& entry : entries) {
          platform::FileFacts file;
          if (!platform::FactsOf(path + "/" + entry.name, &file)) continue;
          if (!file.isRegular || file.links != 1)
            findings.push_back(entry.name + " is not a plain file with one link");
          else if (IsStoreFile(entry.name) && ((account && file.uid != *account) || file.gid != map.dropGroup ||
                                                (file.mode & 0660) != 0660 || (file.mode & 07117) != 0))
            // The store itself is the account's: the drop program writes
            // into it, and a rebuild gives it back; side files are made by
            // whoever delivered last.
            findings.push_back(entry.name + " must be the account's (" +
                               (account ? std::to_string(*account) : std::string("none")) + ") and the drop group's (" +
                               std::to_string(map.dropGroup) + ") with mode 0660: owner " + std::to_string(file.uid) +
                               ", group " + std::to_string(file.gid) + ", mode " + Octal(file.mode));
          else if (file.gid != map.dropGroup || (file.mode & 060) != 060)
            findings.push_back(entry.name + " must be readable and writable by the drop group (group " +
                               std::to_string(file.gid) + ", mode " + Octal(file.mode) + ")");
        }
      }
      Finish(report, findings, "ok, account " + (account ? std::to_string(*account) : std::string("none")) +
                                   " and the drop group alone");
      reports.push_back(report);
    }
  }

  FileReport drop;
  drop.name = std::string(stores::kDropProgramName) + " (" + stores::DropProgramPath() + ")";
  findings.clear();
  platform::FileFacts facts;
  if (!platform::FactsOf(stores::DropProgramPath(), &facts) || !facts.isRegular) {
    findings.push_back("the drop program is not there");
  } else if (facts.uid != 0 || facts.gid != map.dropGroup || (facts.mode & 02000) == 0 || (facts.mode & 022) != 0 ||
             (facts.mode & 04000) != 0) {
    findings.push_back("the drop program must be root's, setgid to the drop group " + std::to_string(map.dropGroup) +
                       " and writable by nobody else (owner " + std::to_string(facts.uid) + ", group " +
                       std::to_string(facts.gid) + ", mode " + Octal(facts.mode) + ")");
  }
  Finish(drop, findings, "ok, setgid to the drop group",
         "as root: chown root:" + std::to_string(map.dropGroup) + " msgdrop && chmod 2755 msgdrop");
  reports.push_back(drop);
  return reports;
}

}  // namespace tools

/*
 * Compares the owners, groups, link counts and mode bits of a private network with what its
 * account map demands. The map is read first, since its accounts and drop group are the yardstick
 * for the message directories, the drop folders and the drop program. The checks append sentences
 * to a list of findings, and Finish turns that list into the state, summary and notes of a report.
 * The disk is changed in two cases: a missing drop folder is made under repair, and an owner's
 * waiting drops are folded into the store. A shared network gets its mode line and no reports.
 */
#include "tools/private_network_check.h"

#include <optional>

#include "platform/beneath.h"

#include "keyfiles/error_report.h"
#include "stores/drop_fold.h"
#include "stores/drop_folder.h"

#include "platform/cp437.h"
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

// Four octal digits, from the setuid, setgid and sticky digit down to the bits for others: shifts
// 9, 6, 3 and 0 turn 02750 into "2750" and 0644 into "0644". Bits above these twelve are dropped.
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
  // The facts are only filled in when FactsOf succeeds, so a path without them is reported as
  // missing and none of its bits are judged.
  platform::FileFacts facts;
  if (!platform::FactsOf(path, &facts)) {
    findings->push_back(shown + " is missing");
    return;
  }
  // The mask 022 picks the write bits of group and others: 0644 & 022 is 0 and passes, 0664 & 022
  // is 020 and is a finding. A second hard link would be another name for the same file, so a file
  // must have just one; directories are exempt because their subdirectories can raise the count.
  if (facts.isLink || facts.uid != 0 || (facts.mode & 022) != 0 || (!facts.isDirectory && facts.links != 1))
    findings->push_back(shown + " must be root's and writable by nobody else (owner " + std::to_string(facts.uid) +
                        ", mode " + Octal(facts.mode) + ")");
}

// The order of the findings matters: the first becomes the summary and the others follow as notes,
// after any notes the report already holds, with the remedy last. Callers therefore push the most
// telling finding first.
void Finish(FileReport& report, const std::vector<std::string>& findings, const std::string& clean,
            const std::string& remedy = "userprep --rename NAME NAME (as root) settles the layout again") {
  if (findings.empty()) {
    report.summary = report.state == FileState::kRepaired ? clean + " (repaired)" : clean;
    return;
  }
  // This overrides kRepaired, so a report with a repair and a remaining finding counts as damaged;
  // the repair is then told only by its note.
  report.state = FileState::kDamaged;
  report.summary = "not private: " + findings.front();
  for (std::size_t i = 1; i < findings.size(); ++i) report.notes.push_back(findings[i]);
  report.notes.push_back(remedy);
}

// Makes the missing drop folder of `path` for deskcheck --repair, run by
// root or by the store's account: the account's and the drop group's,
// mode 2730. "" when made, else why not.
std::string MakeDropFolder(const std::string& folder, const std::optional<unsigned>& account, unsigned dropGroup) {
  const unsigned self = platform::EffectiveAccount();
  // Without an account there is nobody to give the folder to, so even root makes none. Any other
  // caller must be the account itself, because the ownership is handed over below only when root
  // runs this.
  if (!account || (self != 0 && self != *account))
    return "it is made by root or by the store's account (deskcheck --repair as either)";
  const platform::DosCode made = platform::MakeDirectoryWithMode(folder, stores::kDropFolderMode);
  if (made != platform::dos::kOk) return "cannot make it: " + keyfiles::CauseText(made);
  // Root gives it away; the account's own folder takes the drop group and
  // the setgid bit from its message directory.
  if (self == 0) {
    const platform::DosCode given = platform::GiveDirectory(folder, *account, dropGroup, stores::kDropFolderMode);
    if (given != platform::dos::kOk) return "made, but cannot give it to its account: " + keyfiles::CauseText(given);
  }
  return "";
}

// The drop folder of the message directory `path`: the account's and the
// drop group's, mode 2730; the drops waiting in it, and each left aside.
// With `repair` a missing one is made (`*made`).
void CheckDropFolder(const std::string& path, const std::optional<unsigned>& account, unsigned dropGroup,
                     bool repair, std::vector<std::string>* findings, std::vector<std::string>* notes, bool* made) {
  // Findings make the report damaged, while notes only inform: waiting drops and those left aside
  // are notes and do not spoil a clean result.
  const std::string folder = stores::DropFolderOf(path);
  platform::FileFacts facts;
  if (!platform::FactsOf(folder, &facts)) {
    if (!repair) {
      findings->push_back("the drop folder DROP is missing (deskcheck --repair makes it)");
      return;
    }
    const std::string why = MakeDropFolder(folder, account, dropGroup);
    if (!why.empty()) {
      findings->push_back("the drop folder DROP is missing: " + why);
      return;
    }
    *made = true;
    notes->push_back("the drop folder DROP was missing: made (the account's and the drop group's, mode 2730)");
    // The folder just made is looked at again, so that it passes through the same owner, group and
    // mode tests as one that was there before. If that look fails, default facts go into the tests
    // instead of leftovers.
    if (!platform::FactsOf(folder, &facts)) facts = platform::FileFacts{};
  }
  if (!facts.isDirectory || facts.isLink) {
    findings->push_back("the drop folder DROP is not a directory (remove it; deskcheck --repair makes it)");
    return;
  }
  // The mask 07777 takes in the setuid, setgid and sticky bits, and the mode must match exactly:
  // 2770 is a finding just as 0730 is. When the user has no account, the owner is not compared but
  // group and mode still are.
  if ((account && facts.uid != *account) || facts.gid != dropGroup || (facts.mode & 07777) != stores::kDropFolderMode)
    findings->push_back("the drop folder DROP must be the account's and the drop group's with mode 2730: owner " +
                        std::to_string(facts.uid) + ", group " + std::to_string(facts.gid) + ", mode " +
                        Octal(facts.mode));
  std::size_t waiting = 0;
  std::vector<stores::DropAside> aside;
  if (!stores::LookAtDrops(path, &waiting, &aside)) {
    findings->push_back("the drop folder DROP cannot be listed");
    return;
  }
  notes->push_back("drop folder: " + std::to_string(waiting) + (waiting == 1 ? " message" : " messages") +
                   " waiting to be taken in by its owner");
  for (const stores::DropAside& drop : aside)
    notes->push_back("DROP/" + platform::ControlBytesVisible(drop.name) + " is left aside, not taken in: " + drop.why);
}

}  // namespace

std::string NetworkModeLine(const std::string& userDir) {
  if (!stores::IsPrivateNetwork(userDir)) return "network: shared (every member may read and write every store)";
  stores::AccountMap map;
  std::string problem;
  // A private network whose map cannot be read or trusted is still called private, with the reason
  // in place of the counts.
  if (!stores::ReadTrustedAccountMap(userDir, &map, &problem)) return "network: private, but " + problem;
  return "network: private (drop group " + std::to_string(map.dropGroup) + ", " +
         std::to_string(map.accounts.size()) + (map.accounts.size() == 1 ? " account)" : " accounts)");
}

std::vector<FileReport> CheckPrivateLayout(const std::string& userDir, bool repair) {
  std::vector<FileReport> reports;
  if (!stores::IsPrivateNetwork(userDir)) return reports;
  FileReport own;
  own.name = stores::kAccountMapName;
  stores::AccountMap map;
  std::string problem;
  std::vector<std::string> findings;
  // The map's problem is pushed before the administrator checks, so it becomes the summary when
  // there are several findings.
  if (!stores::ReadTrustedAccountMap(userDir, &map, &problem)) findings.push_back(problem);
  CheckAdministrators(userDir, "the user directory", &findings);
  CheckAdministrators(InDir(userDir, stores::kUserDataName), stores::kUserDataName, &findings);
  CheckAdministrators(InDir(userDir, stores::kUserIndexName), stores::kUserIndexName, &findings);
  Finish(own, findings, "ok, the administrator's; " + std::to_string(map.accounts.size()) + " accounts");
  reports.push_back(own);
  // Without a usable map there are no accounts and no drop group to compare with, so the report on
  // the map stands alone.
  if (!problem.empty()) return reports;

  std::vector<stores::UserRecord> users;
  if (ReadUserList(userDir, &users)) {
    for (const auto& user : users) {
      const char letter = stores::UserLetterOf(user.data());
      const std::string name = platform::TrimRight(stores::UserNameOf(user.data()));
      const std::string dir = platform::TrimRight(stores::MessageDirOf(user.data()));
      FileReport report;
      report.name = dir + "/ (" + Utf8FromStored(name) + ", private)";
      // One list serves all reports in turn; without this, findings of the report before would be
      // blamed on this user.
      findings.clear();
      const auto account = map.AccountOf(letter);
      if (!account) findings.push_back(std::string("user ") + letter + " has no account in " + stores::kAccountMapName);
      platform::FileFacts facts;
      const std::string path = InDir(userDir, dir);
      if (!platform::FactsOf(path, &facts) || !facts.isDirectory) {
        findings.push_back("the message directory is missing or not a directory");
      } else {
        // The three masks ask for no bits for others, setgid without group write, and full rights
        // for the owner. 2750 & 02020 is 02000 and passes; 2770 gives 02020 and 0750 gives 0, both
        // findings. The group's read and search bits are not tested.
        if ((account && facts.uid != *account) || facts.gid != map.dropGroup || (facts.mode & 07) != 0 ||
            (facts.mode & 02020) != 02000 || (facts.mode & 0700) != 0700)
          findings.push_back("the message directory must be the account's (" +
                             (account ? std::to_string(*account) : std::string("none")) + ") and the drop group's (" +
                             std::to_string(map.dropGroup) + ") with mode 2750: owner " + std::to_string(facts.uid) +
                             ", group " + std::to_string(facts.gid) + ", mode " + Octal(facts.mode));
        // A member's deskcheck cannot look into another's store (nor its drop
        // folder): what it cannot read is not checked, never damage.
        std::vector<platform::DirectoryEntry> entries;
        // The listing also tells whether the caller may read this directory; the drop folder is
        // looked at, and made, only when it succeeds.
        const platform::DosCode listed = platform::ListDirectory(path, &entries);
        bool made = false;
        if (listed == platform::dos::kOk)
          CheckDropFolder(path, account, map.dropGroup, repair, &findings, &report.notes, &made);
        if (made) report.state = FileState::kRepaired;
        // Owner and mode can be wrong even where the listing is refused, and such findings still
        // go to Finish as damage. Only an unreadable directory without findings ends as not
        // checked, and the continue keeps Finish from calling it ok.
        if (listed != platform::dos::kOk && findings.empty()) {
          // A member's deskcheck: another's store is not to be looked into.
          report.state = FileState::kNotChecked;
          report.summary = "not checked: cannot read the message directory here: " + keyfiles::CauseText(listed) +
                           "; the administrator (root) can check it";
          reports.push_back(report);
          continue;
        }
        for (const auto& entry : entries) {
          // The drop folder is a directory with tests of its own, and the plain-file test below
          // would report it.
          if (entry.name == stores::kDropFolderName) continue;
          platform::FileFacts file;
          // An entry can vanish between the listing and this look, as a temporary file does, so
          // one without facts is passed over.
          if (!platform::FactsOf(path + "/" + entry.name, &file)) continue;
          // The directory lets nobody else in; its files' own bits matter
          // only to the account and the drop group.
          if (!file.isRegular || file.links != 1)
            findings.push_back(entry.name + " is not a plain file with one link");
          else if (IsStoreFile(entry.name) && account && file.uid != *account)
            // The store itself is the account's, and a rebuild gives it back.
            findings.push_back(entry.name + " must be the account's (" + std::to_string(*account) + "): owner " +
                               std::to_string(file.uid) + ", group " + std::to_string(file.gid) + ", mode " +
                               Octal(file.mode));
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
  // The program needs setgid (02000) to run with the drop group's rights, and must have neither
  // setuid (04000) nor write bits for group or others (022). So 2755 passes, while 0755, 6755 and
  // 2775 are findings.
  if (!platform::FactsOf(stores::DropProgramPath(), &facts) || !facts.isRegular) {
    findings.push_back("the drop program is not there");
  } else if (facts.uid != 0 || facts.gid != map.dropGroup || (facts.mode & 02000) == 0 || (facts.mode & 022) != 0 ||
             (facts.mode & 04000) != 0) {
    findings.push_back("the drop program must be root's, setgid to the drop group " + std::to_string(map.dropGroup) +
                       " and writable by nobody else (owner " + std::to_string(facts.uid) + ", group " +
                       std::to_string(facts.gid) + ", mode " + Octal(facts.mode) + ")");
  }
  // The remedy runs chown before chmod because a change of owner can clear the setgid bit, which
  // chmod then sets.
  Finish(drop, findings, "ok, setgid to the drop group",
         "as root: chown root:" + std::to_string(map.dropGroup) + " msgdrop && chmod 2755 msgdrop");
  reports.push_back(drop);
  return reports;
}

std::optional<FileReport> FoldOwnersDrops(const std::string& userDir, const platform::DirectoryHandle& store,
                                          const std::string& shownDir, platform::FileSystem& files, bool syncs) {
  if (!stores::IsPrivateNetwork(userDir)) return std::nullopt;
  platform::FileFacts facts;
  // The owner is read from the held directory, not from its path, so the store compared here is
  // the very one folded below even if the name is moved meanwhile. Root passes only for a store
  // root owns.
  if (!platform::FactsOfHeld(store, &facts) || facts.uid != platform::EffectiveAccount()) return std::nullopt;
  // deskcheck is given the network's policy as one setting.
  const stores::FoldOutcome outcome = stores::FoldDrops(files, sharing::SyncPolicy{syncs, false}, store);
  FileReport report;
  report.name = shownDir + "/DROP (taken in)";
  switch (outcome.result) {
    case stores::FoldOutcome::Result::kNone: return std::nullopt;
    case stores::FoldOutcome::Result::kFolded:
      report.summary = std::to_string(outcome.folded) + (outcome.folded == 1 ? " message" : " messages") +
                       " taken into the store";
      for (const stores::DropAside& drop : outcome.aside)
        report.notes.push_back("DROP/" + drop.name + " is left aside, not taken in: " + drop.why);
      return report;
    // These three outcomes share the report below the switch, and FoldOutcomeText tells them
    // apart.
    case stores::FoldOutcome::Result::kBusy:
    case stores::FoldOutcome::Result::kNotWritable:
    case stores::FoldOutcome::Result::kFailed: break;
  }
  // The drops wait, whole, for the next fold: nothing is damaged, but what
  // --repair was to do is not done.
  report.state = FileState::kNotChecked;
  report.summary = "not taken in: " + stores::FoldOutcomeText(outcome);
  return report;
}

}  // namespace tools

#include "stores/drop_fold.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "keyfiles/engine.h"
#include "keyfiles/error_report.h"
#include "platform/bytes.h"
#include "platform/directories.h"
#include "platform/directory_list.h"
#include "platform/dos_text.h"
#include "platform/private_access.h"
#include "sharing/shared_change.h"
#include "sharing/sync_setting.h"
#include "stores/drop_folder.h"
#include "stores/message_store_files.h"

namespace stores {

namespace {

// Larger than any drop: a file this long is oversized, whatever it holds.
constexpr std::size_t kReadLimit = 4096;

std::string LedgerOf(const std::string& messageDir) { return messageDir + "/" + kFoldLedgerName; }

// The slot names waiting in `folder`, in order; false when it cannot be
// listed (a store without a drop folder has none).
bool WaitingNames(const std::string& folder, std::vector<std::string>* names) {
  names->clear();
  std::vector<platform::DirectoryEntry> entries;
  if (platform::ListDirectory(folder, &entries) != platform::dos::kOk) return false;
  for (const auto& entry : entries)
    if (DropSlotOf(entry.name)) names->push_back(entry.name);
  return true;
}

// Reads the drop `path`: "" and the drop when it may be folded, else why not.
std::string ReadDrop(const std::string& path, Drop* drop) {
  std::string text;
  platform::FileFacts facts;
  const platform::DosCode code = platform::ReadSmallFile(path, kReadLimit, &text, &facts);
  if (code == platform::dos::kDiskReadError) return "oversized (more than " + std::to_string(kReadLimit) + " bytes)";
  if (code == platform::dos::kAccessDenied && (facts.isDirectory || (!facts.isRegular && facts.mode != 0)))
    return "not a plain file";
  if (code != platform::dos::kOk)
    return platform::IsSymbolicLink(path) ? "a symbolic link" : "cannot be read: " + platform::CauseText(code);
  if (facts.links != 1) return "a file with more than one link";
  const std::string damage = DecodeDrop(text, drop);
  if (!damage.empty()) return damage;
  if (facts.uid != drop->sender) return "another account's file (" + std::to_string(facts.uid) + ")";
  return "";
}

std::set<std::uint64_t> LedgerIds(platform::File& ledger) {
  std::set<std::uint64_t> ids;
  std::uint64_t size = 0;
  if (ledger.Size(&size) != platform::dos::kOk || size < fold_ledger::kIds) return ids;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(size, 8u << 20)));
  std::size_t got = 0;
  if (ledger.ReadAt(0, bytes.data(), bytes.size(), &got) != platform::dos::kOk || got != bytes.size()) return ids;
  if (std::memcmp(bytes.data(), fold_ledger::kMagicBytes, sizeof fold_ledger::kMagicBytes) != 0) return ids;
  const std::uint64_t count = platform::LoadU32(bytes.data() + fold_ledger::kCount);
  if (fold_ledger::kIds + count * fold_ledger::kIdSize > bytes.size()) return ids;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t* at = bytes.data() + fold_ledger::kIds + i * fold_ledger::kIdSize;
    ids.insert(platform::LoadU32(at) | (static_cast<std::uint64_t>(platform::LoadU32(at + 4)) << 32));
  }
  return ids;
}

std::vector<std::uint8_t> LedgerBytes(const std::vector<std::uint64_t>& ids) {
  std::vector<std::uint8_t> bytes(fold_ledger::kIds + ids.size() * fold_ledger::kIdSize);
  std::memcpy(bytes.data(), fold_ledger::kMagicBytes, sizeof fold_ledger::kMagicBytes);
  platform::StoreU32(bytes.data() + fold_ledger::kCount, static_cast<std::uint32_t>(ids.size()));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    std::uint8_t* at = bytes.data() + fold_ledger::kIds + i * fold_ledger::kIdSize;
    platform::StoreU32(at, static_cast<std::uint32_t>(ids[i]));
    platform::StoreU32(at + 4, static_cast<std::uint32_t>(ids[i] >> 32));
  }
  return bytes;
}

// The ledger is made empty before the first fold: a change changes
// existing files only.
platform::DosCode EnsureLedger(platform::FileSystem& files, const std::string& ledger) {
  std::unique_ptr<platform::File> made;
  platform::DosCode code = files.CreateNewPrivate(ledger, &made);
  if (code == platform::dos::kFileExists) return platform::dos::kOk;
  if (code != platform::dos::kOk) return code;
  return made->Close();
}

FoldOutcome Failed(FoldOutcome::Result result, const std::string& problem) {
  FoldOutcome outcome;
  outcome.result = result;
  outcome.problem = problem;
  return outcome;
}

}  // namespace

FoldOutcome FoldDrops(platform::FileSystem& below, const sharing::SyncPolicy& policy,
                      const platform::DirectoryHandle& store) {
  const std::string& messageDir = store.Name();
  const std::string folder = DropFolderOf(messageDir);
  std::vector<std::string> names;
  // Nothing waiting: no lock is taken.
  if (!WaitingNames(folder, &names) || names.empty()) return FoldOutcome{};
  const bool sync = policy.On();
  const std::string ledgerName = LedgerOf(messageDir);
  const std::string shownData = StoreDataName(store.Path());
  if (const platform::DosCode made = EnsureLedger(below, ledgerName); made != platform::dos::kOk)
    return Failed(FoldOutcome::Result::kNotWritable,
                  "cannot make " + LedgerOf(store.Path()) + ": " + platform::CauseText(made));

  FoldOutcome outcome;
  std::vector<std::string> taken;
  try {
    const keyfiles::FailuresThrown told;
    std::vector<std::string> covered = StoreFiles(messageDir);
    covered.push_back(ledgerName);
    sharing::SharedChange change(below, StoreDataName(messageDir), covered, sharing::Stamping::kRenew, policy);
    if (change.Refused() == sharing::Refusal::kBusy)
      return Failed(FoldOutcome::Result::kBusy, "message store busy, try again");
    if (!change.Ready()) return Failed(FoldOutcome::Result::kNotWritable, change.RefusalText(shownData));
    keyfiles::DataFile data;
    keyfiles::IndexFile index;
    if (OpenStoreFiles(change.Files(), messageDir, data, index, store.Path() == messageDir ? "" : store.Path()) !=
        StoreOpened::kBoth)
      return Failed(FoldOutcome::Result::kNotWritable, "cannot open the message store " + shownData);
    std::unique_ptr<platform::File> ledger;
    if (const platform::DosCode opened = change.Files().OpenExisting(ledgerName, &ledger);
        opened != platform::dos::kOk) {
      CloseStore(data, index);
      return Failed(FoldOutcome::Result::kNotWritable,
                    "cannot open " + LedgerOf(store.Path()) + ": " + platform::CauseText(opened));
    }
    const std::set<std::uint64_t> folded = LedgerIds(*ledger);
    // Read again under the lock: another fold of the owner's may have
    // taken some meanwhile.
    if (!WaitingNames(folder, &names)) names.clear();
    std::vector<std::uint64_t> ids;
    bool staleRemoved = false;
    for (const std::string& name : names) {
      const std::string path = folder + "/" + name;
      Drop drop;
      const std::string why = ReadDrop(path, &drop);
      if (!why.empty()) {
        outcome.aside.push_back({name, why});
        continue;
      }
      if (folded.count(drop.id) != 0) {
        // Committed by the last fold, which ended before removing it.
        if (below.Remove(path) == platform::dos::kOk) staleRemoved = true;
        continue;
      }
      if (std::find(ids.begin(), ids.end(), drop.id) != ids.end()) {
        outcome.aside.push_back({name, "the same drop twice"});
        continue;
      }
      keyfiles::DataRef ref = 0;
      keyfiles::AddRec(data, ref, drop.record.data());
      const MessageEntry entry = ReadMessageRecord(drop.record, ref);
      std::string key = MessageKey(entry.Date, entry.Time);
      keyfiles::AddKey(index, ref, key);
      ids.push_back(drop.id);
      taken.push_back(path);
    }
    // A removal of an old drop is made durable before the ledger that
    // names it is replaced.
    if (staleRemoved && sync) (void)below.SyncDirectoryOf(folder + "/" + kDropGuardName);
    if (!ids.empty()) {
      const std::vector<std::uint8_t> bytes = LedgerBytes(ids);
      std::size_t written = 0;
      platform::DosCode code = ledger->WriteAt(0, bytes.data(), bytes.size(), &written);
      if (code == platform::dos::kOk && written != bytes.size()) code = platform::dos::kDiskWriteError;
      if (code != platform::dos::kOk) keyfiles::FatalErrorBecause(LedgerOf(store.Path()), 0, platform::CauseText(code));
    }
    // The ledger is closed before the store's files, whose last close is
    // the commit (a failure there is the engine's, and thrown): a ledger
    // that cannot be closed stops the change before it.
    if (const platform::DosCode closed = ledger->Close(); closed != platform::dos::kOk)
      keyfiles::FatalErrorBecause(LedgerOf(store.Path()), 0, platform::CauseText(closed));
    keyfiles::CloseIndex(index);
    keyfiles::CloseFile(data);
    (void)change.Stamp();
    outcome.folded = ids.size();
  } catch (const keyfiles::EngineFailure& failure) {
    outcome.result = FoldOutcome::Result::kFailed;
    outcome.problem = failure.Text();
    outcome.folded = 0;
    return outcome;
  }
  // Committed: the drops taken go. One left by a failed removal is found
  // in the ledger by the next fold.
  for (const std::string& path : taken) (void)below.Remove(path);
  if (!taken.empty() && sync) (void)below.SyncDirectoryOf(folder + "/" + kDropGuardName);
  outcome.result = outcome.folded > 0 || !outcome.aside.empty() ? FoldOutcome::Result::kFolded
                                                                 : FoldOutcome::Result::kNone;
  return outcome;
}

bool LookAtDrops(const std::string& messageDir, std::size_t* waiting, std::vector<DropAside>* aside) {
  *waiting = 0;
  aside->clear();
  std::vector<std::string> names;
  if (!WaitingNames(DropFolderOf(messageDir), &names)) return false;
  for (const std::string& name : names) {
    Drop drop;
    const std::string why = ReadDrop(DropFolderOf(messageDir) + "/" + name, &drop);
    if (why.empty()) {
      ++*waiting;
    } else {
      aside->push_back({name, why});
    }
  }
  return true;
}

std::string FoldOutcomeText(const FoldOutcome& outcome) {
  switch (outcome.result) {
    case FoldOutcome::Result::kNone: return "";
    case FoldOutcome::Result::kBusy:
    case FoldOutcome::Result::kNotWritable:
    case FoldOutcome::Result::kFailed: return "messages waiting in the drop folder not taken in: " + outcome.problem;
    case FoldOutcome::Result::kFolded: break;
  }
  if (outcome.aside.empty()) return "";
  // The first one named with its cause; the others counted.
  const DropAside& first = outcome.aside.front();
  std::string text = std::string(kDropFolderName) + "/" + first.name + " left aside, not taken in: " + first.why;
  if (outcome.aside.size() > 1)
    text += " (and " + std::to_string(outcome.aside.size() - 1) + " more; deskcheck tells why)";
  return text;
}

}  // namespace stores

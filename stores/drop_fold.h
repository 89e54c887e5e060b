// The owner's side of a private network's drop folder (drop_folder.h):
// the drops waiting there are folded into the owner's store in one change
// of the store (its lock, its journal, its stamp), under the owner's own
// account, by the owner's desk (at start-up and whenever the folder's
// stamp changes), msgpost and deskcheck.
//
// Exactly once: the change also rewrites the store's fold ledger
// "Message.fld" (beside the store, covered by the change's journal) with
// the ids of the drops it took. The drops are removed only after the
// commit. A fold that finds a drop whose id the ledger holds (the last
// fold committed it, then ended before its removal) removes it without
// adding it again, before its own commit; so a crash at any point adds
// each drop once. A drop that cannot be folded (damaged, too large, a
// link, a FIFO, another account's file) is left where it is and told.
//
// The ledger, little-endian:
//
//   OFFSET  SIZE  FIELD
//   0       8     magic "DHFOLD1" and 1Ah
//   8       4     number of ids N
//   12      8*N   the ids of the drops the last fold took
// An empty file is a ledger without ids; bytes after the N ids (left by a
// longer ledger before) mean nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/beneath.h"
#include "stores/message_store.h"

namespace stores {

inline constexpr char kFoldLedgerName[] = "Message.fld";
namespace fold_ledger {
inline constexpr std::size_t kMagic = 0;
inline constexpr std::size_t kCount = 8;
inline constexpr std::size_t kIds = 12;
inline constexpr std::size_t kIdSize = 8;
inline constexpr char kMagicBytes[8] = {'D', 'H', 'F', 'O', 'L', 'D', '1', '\x1a'};
static_assert(kIds == kCount + 4 && kCount == kMagic + sizeof kMagicBytes, "ledger header fields");
}  // namespace fold_ledger

// A drop left aside: its name in the folder and why.
struct DropAside {
  std::string name;
  std::string why;
};

struct FoldOutcome {
  // kNone: no drop folder or nothing waiting; kFolded: `folded` drops are
  // in the store now; kBusy / kNotWritable / kFailed: nothing folded, the
  // drops wait (`problem` says why).
  enum class Result { kNone, kFolded, kBusy, kNotWritable, kFailed } result = Result::kNone;
  std::size_t folded = 0;
  std::vector<DropAside> aside;
  std::string problem;
};

// Folds the drops waiting in the drop folder of the store `store`, through
// `files` following `sync` (the network's, a test's).
FoldOutcome FoldDrops(platform::FileSystem& files, const sharing::SyncPolicy& sync,
                      const platform::DirectoryHandle& store);

// The drops waiting in the folder of `messageDir` and those that would be
// left aside, without folding anything (deskcheck's count): false when
// the folder cannot be listed.
bool LookAtDrops(const std::string& messageDir, std::size_t* waiting, std::vector<DropAside>* aside);

// The outcome in words for a status line or a tool's report ("" for
// kNone and for kFolded with nothing aside): why the drops were not taken
// in, or the first drop left aside, by name and cause, and how many more.
// Its bytes come from shared files: a terminal line shows it through
// platform::ControlBytesVisible.
std::string FoldOutcomeText(const FoldOutcome& outcome);

}  // namespace stores

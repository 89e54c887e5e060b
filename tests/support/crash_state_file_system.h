// Power cuts as POSIX allows them, on a program's recorded file calls.
//
// RecordingFileSystem passes every call to the real files and records the
// calls that decide what reaches the disk: creates and opens (which file a
// handle is), writes, truncates, syncs of a file, syncs of a directory,
// renames and removes, the directories made (MakeDirectory; and a
// directory that appeared under the root since the last recorded call,
// made without the file system, as made just before it) and the stamps
// renewed (a new empty file put in the stamp's place). CrashModel replays the
// first k of them on a model of the directory tree (names to inodes, each
// inode with its synced bytes and the writes not synced since) and builds
// the states that a power cut after call k may leave:
//   - directory entries made, renamed or removed since their directory's
//     last sync, a made directory's own entry in its parent too (a renamed
//     directory takes everything under it along): any subset
//     of them kept (in their order; all subsets up to 6 pending entries,
//     else every prefix, each one left out alone and each kept alone); a
//     file whose directory is not there is not there;
//   - writes and truncates of a file since its last sync: any subset kept
//     (all subsets up to 6 pending, counted over all files, else the same
//     choices as for entries), and each write larger than a sector torn
//     after its first sector.
// Names are the paths relative to the directory the program ran in; a
// directory of a state is its name followed by "/".
//
// KilledAfter gives the one state a killed program leaves (everything it
// did is in the operating system's hands, nothing is lost), for runs with
// syncs off. SyncDroppingFileSystem, put in front of the recorder, leaves
// out one chosen sync (the program is told it was done): the test's proof
// that a sync it asks for is needed.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/forwarding_file_system.h"
#include "platform/file_system_traits.h"
#include "platform/lock_file.h"
#include "platform/stamp_status.h"

namespace crashstate {

struct Op {
  enum Kind { kOpen, kCreate, kCreateNew, kWrite, kTruncate, kSync, kSyncDir, kRename, kRemove, kMakeDir, kStamp } kind;
  int handle = -1;
  std::string name, to;
  std::uint64_t offset = 0;  // a write's offset, a truncate's length
  std::vector<std::uint8_t> bytes;
};

// `name` when it is `from` or lies under it, with `from` replaced by `to`;
// else `name`.
inline std::string Renamed(const std::string& name, const std::string& from, const std::string& to) {
  if (name == from) return to;
  if (name.size() > from.size() && name.compare(0, from.size(), from) == 0 && name[from.size()] == '/')
    return to + name.substr(from.size());
  return name;
}

// "./B/Message.dat" -> "B/Message.dat".
inline std::string Key(std::string path) {
  while (path.rfind("./", 0) == 0) path.erase(0, 2);
  return path;
}
inline std::string DirOf(const std::string& key) {
  const auto slash = key.rfind('/');
  return slash == std::string::npos ? "" : key.substr(0, slash);
}

// The directories under `root` (relative names), without following links.
inline std::set<std::string> DirectoriesUnder(const std::string& root) {
  std::set<std::string> dirs;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error))
      dirs.insert(std::filesystem::relative(it->path(), root).generic_string());
  }
  return dirs;
}

class RecordingFileSystem : public platform::ForwardingFileSystem {
 public:
  // `root`: the directory the program runs in (its made directories are
  // looked for there).
  explicit RecordingFileSystem(platform::FileSystem& inner, std::string root = ".")
      : ForwardingFileSystem(inner), root_(std::move(root)), dirs_(DirectoriesUnder(root_)) {}
  const std::vector<Op>& Ops() const { return ops_; }
  // The file system syncs made through a file (File::SyncFileSystem).
  int FileSystemSyncs() const { return fileSystemSyncs_; }

  platform::DosCode OpenExisting(const std::string& path, std::unique_ptr<platform::File>* file) override {
    return Wrap(inner_.OpenExisting(path, file), Op::kOpen, path, file);
  }
  platform::DosCode CreateTruncate(const std::string& path, std::unique_ptr<platform::File>* file) override {
    return Wrap(inner_.CreateTruncate(path, file), Op::kCreate, path, file);
  }
  platform::DosCode CreateNew(const std::string& path, std::unique_ptr<platform::File>* file) override {
    return Wrap(inner_.CreateNew(path, file), Op::kCreateNew, path, file);
  }
  platform::DosCode CreateNewPrivate(const std::string& path, std::unique_ptr<platform::File>* file) override {
    return Wrap(inner_.CreateNewPrivate(path, file), Op::kCreateNew, path, file);
  }
  platform::DosCode Replace(const std::string& from, const std::string& to) override {
    const platform::DosCode code = inner_.Replace(from, to);
    if (code == platform::dos::kOk) Record(Op{Op::kRename, -1, Key(from), Key(to), 0, {}});
    return code;
  }
  platform::DosCode RenameOver(const std::string& from, const std::string& to) override {
    const platform::DosCode code = inner_.RenameOver(from, to);
    if (code == platform::dos::kOk) Record(Op{Op::kRename, -1, Key(from), Key(to), 0, {}});
    return code;
  }
  platform::DosCode Remove(const std::string& path) override {
    const platform::DosCode code = inner_.Remove(path);
    if (code == platform::dos::kOk) Record(Op{Op::kRemove, -1, Key(path), "", 0, {}});
    return code;
  }
  platform::DosCode RenameToNew(const std::string& from, const std::string& to) override {
    NoteMadeDirectories();
    const platform::DosCode code = inner_.RenameToNew(from, to);
    if (code != platform::dos::kOk) return code;
    // A directory renamed is no directory made: what is known under the
    // old name is known under the new one.
    const std::string source = Key(from), target = Key(to);
    std::set<std::string> moved;
    for (const std::string& dir : dirs_) moved.insert(Renamed(dir, source, target));
    dirs_ = moved;
    Record(Op{Op::kRename, -1, source, target, 0, {}});
    return code;
  }
  platform::DosCode SyncDirectoryOf(const std::string& path) override {
    NoteMadeDirectories();  // before the sync that makes them durable
    const platform::DosCode code = inner_.SyncDirectoryOf(path);
    if (code == platform::dos::kOk) Record(Op{Op::kSyncDir, -1, DirOf(Key(path)), "", 0, {}});
    return code;
  }
  bool IsSymbolicLink(const std::string& path) override { return inner_.IsSymbolicLink(path); }
  platform::DosCode IdentityOf(const std::string& path, platform::FileIdentity* identity) override {
    return inner_.IdentityOf(path, identity);
  }
  platform::DosCode MakeDirectory(const std::string& path) override {
    NoteMadeDirectories();
    const bool existed = std::filesystem::is_directory(path);
    const platform::DosCode code = inner_.MakeDirectory(path);
    if (code == platform::dos::kOk && !existed && dirs_.insert(Key(path)).second)
      ops_.push_back(Op{Op::kMakeDir, -1, Key(path), "", 0, {}});
    return code;
  }
  platform::DosCode RenewStampFile(const std::string& path) override {
    const platform::DosCode code = inner_.RenewStampFile(path);
    if (code == platform::dos::kOk) Record(Op{Op::kStamp, -1, Key(path), "", 0, {}});
    return code;
  }

 private:
  class RecordedFile : public platform::File {
   public:
    RecordedFile(RecordingFileSystem& fs, std::unique_ptr<platform::File> inner, int handle, std::string key)
        : fs_(fs), inner_(std::move(inner)), handle_(handle), key_(std::move(key)) {}
    platform::DosCode ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* got) override {
      return inner_->ReadAt(offset, buffer, size, got);
    }
    platform::DosCode WriteAt(std::uint64_t offset, const void* buffer, std::size_t size, std::size_t* put) override {
      const platform::DosCode code = inner_->WriteAt(offset, buffer, size, put);
      if (code == platform::dos::kOk && *put > 0) {
        const auto* b = static_cast<const std::uint8_t*>(buffer);
        fs_.Record(Op{Op::kWrite, handle_, "", "", offset, std::vector<std::uint8_t>(b, b + *put)});
      }
      return code;
    }
    platform::DosCode Size(std::uint64_t* size) override { return inner_->Size(size); }
    platform::DosCode Commit() override { return inner_->Commit(); }
    platform::DosCode Close() override { return inner_->Close(); }
    platform::DosCode Sync() override {
      const platform::DosCode code = inner_->Sync();
      if (code == platform::dos::kOk) fs_.Record(Op{Op::kSync, handle_, "", "", 0, {}});
      return code;
    }
    // The whole file system made durable: taken here as this file and its
    // directory synced (less than it does, never more).
    platform::DosCode SyncFileSystem() override {
      const platform::DosCode code = inner_->SyncFileSystem();
      if (code != platform::dos::kOk) return code;
      ++fs_.fileSystemSyncs_;
      fs_.Record(Op{Op::kSync, handle_, "", "", 0, {}});
      fs_.Record(Op{Op::kSyncDir, -1, DirOf(key_), "", 0, {}});
      return code;
    }
    platform::DosCode Truncate(std::uint64_t length) override {
      const platform::DosCode code = inner_->Truncate(length);
      if (code == platform::dos::kOk) fs_.Record(Op{Op::kTruncate, handle_, "", "", length, {}});
      return code;
    }
    platform::DosCode Identity(platform::FileIdentity* identity) override { return inner_->Identity(identity); }

   private:
    RecordingFileSystem& fs_;
    std::unique_ptr<platform::File> inner_;
    int handle_;
    std::string key_;
  };

  platform::DosCode Wrap(platform::DosCode code, Op::Kind kind, const std::string& path,
                         std::unique_ptr<platform::File>* file) {
    if (code != platform::dos::kOk || !*file) return code;
    const int handle = nextHandle_++;
    Record(Op{kind, handle, Key(path), "", 0, {}});
    *file = std::make_unique<RecordedFile>(*this, std::move(*file), handle, Key(path));
    return code;
  }

  // Directories that appeared since the last call were made before this
  // one (parents first: the set is in name order).
  void NoteMadeDirectories() {
    for (const std::string& dir : DirectoriesUnder(root_)) {
      if (dirs_.insert(dir).second) ops_.push_back(Op{Op::kMakeDir, -1, dir, "", 0, {}});
    }
  }
  void Record(Op op) {
    NoteMadeDirectories();
    ops_.push_back(std::move(op));
  }

  std::string root_;
  std::set<std::string> dirs_;
  std::vector<Op> ops_;
  int nextHandle_ = 0;
  int fileSystemSyncs_ = 0;
};

// Passes every call on to `inner` but leaves out the sync (of a file or of
// a directory, counted together from 0 in the order they come) number
// `dropped`, telling the program that it was done.
class SyncDroppingFileSystem : public platform::ForwardingFileSystem {
 public:
  // `recorder`: the recorder behind, whose calls so far mark where the
  // sync was left out.
  SyncDroppingFileSystem(RecordingFileSystem& recorder, int dropped)
      : ForwardingFileSystem(static_cast<platform::FileSystem&>(recorder)), recorder_(recorder), dropped_(dropped) {}
  // The syncs asked for so far (the dropped one included).
  int Syncs() const { return syncs_; }
  // The recorded calls before the left-out sync (all of them when none was
  // left out): a cut before it finds what a run with every sync finds.
  std::size_t DroppedAt() const { return droppedAt_; }

  platform::DosCode OpenExisting(const std::string& path, std::unique_ptr<platform::File>* file) override {
    return Wrap(inner_.OpenExisting(path, file), file);
  }
  platform::DosCode OpenExistingReadOnly(const std::string& path, std::unique_ptr<platform::File>* file) override {
    return Wrap(inner_.OpenExistingReadOnly(path, file), file);
  }
  platform::DosCode CreateTruncate(const std::string& path, std::unique_ptr<platform::File>* file) override {
    return Wrap(inner_.CreateTruncate(path, file), file);
  }
  platform::DosCode CreateNew(const std::string& path, std::unique_ptr<platform::File>* file) override {
    return Wrap(inner_.CreateNew(path, file), file);
  }
  platform::DosCode CreateNewPrivate(const std::string& path, std::unique_ptr<platform::File>* file) override {
    return Wrap(inner_.CreateNewPrivate(path, file), file);
  }
  platform::DosCode Replace(const std::string& from, const std::string& to) override { return inner_.Replace(from, to); }
  platform::DosCode ReplaceRefusingLink(const std::string& from, const std::string& to) override {
    return inner_.ReplaceRefusingLink(from, to);
  }
  platform::DosCode RenameOver(const std::string& from, const std::string& to) override {
    return inner_.RenameOver(from, to);
  }
  platform::DosCode Remove(const std::string& path) override { return inner_.Remove(path); }
  platform::DosCode RenameToNew(const std::string& from, const std::string& to) override {
    return inner_.RenameToNew(from, to);
  }
  bool PlainFileHasBytes(const std::string& path) override { return inner_.PlainFileHasBytes(path); }
  bool PlainFileIsEmpty(const std::string& path) override { return inner_.PlainFileIsEmpty(path); }
  bool IsSymbolicLink(const std::string& path) override { return inner_.IsSymbolicLink(path); }
  platform::DosCode IdentityOf(const std::string& path, platform::FileIdentity* identity) override {
    return inner_.IdentityOf(path, identity);
  }
  platform::DosCode IdentityAndTimeOf(const std::string& path, platform::FileIdentity* identity,
                                      platform::FileTime* modified) override {
    return inner_.IdentityAndTimeOf(path, identity, modified);
  }
  platform::DosCode SyncDirectoryOf(const std::string& path) override {
    return Dropped() ? platform::dos::kOk : inner_.SyncDirectoryOf(path);
  }

 private:
  bool Dropped() {
    if (syncs_++ != dropped_) return false;
    droppedAt_ = recorder_.Ops().size();
    return true;
  }

  class DroppingFile : public platform::File {
   public:
    DroppingFile(SyncDroppingFileSystem& fs, std::unique_ptr<platform::File> inner)
        : fs_(fs), inner_(std::move(inner)) {}
    platform::DosCode ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* got) override {
      return inner_->ReadAt(offset, buffer, size, got);
    }
    platform::DosCode WriteAt(std::uint64_t offset, const void* buffer, std::size_t size, std::size_t* put) override {
      return inner_->WriteAt(offset, buffer, size, put);
    }
    platform::DosCode Size(std::uint64_t* size) override { return inner_->Size(size); }
    platform::DosCode Commit() override { return inner_->Commit(); }
    platform::DosCode Close() override { return inner_->Close(); }
    platform::DosCode Sync() override { return fs_.Dropped() ? platform::dos::kOk : inner_->Sync(); }
    platform::DosCode SyncFileSystem() override {
      return fs_.Dropped() ? platform::dos::kOk : inner_->SyncFileSystem();
    }
    bool SingleLink() override { return inner_->SingleLink(); }
    platform::DosCode Truncate(std::uint64_t length) override { return inner_->Truncate(length); }
    platform::DosCode Identity(platform::FileIdentity* identity) override { return inner_->Identity(identity); }
    bool SeenAtOpen(platform::OpenedFile* seen) override { return inner_->SeenAtOpen(seen); }

   private:
    SyncDroppingFileSystem& fs_;
    std::unique_ptr<platform::File> inner_;
  };

  platform::DosCode Wrap(platform::DosCode code, std::unique_ptr<platform::File>* file) {
    if (code == platform::dos::kOk && *file) *file = std::make_unique<DroppingFile>(*this, std::move(*file));
    return code;
  }

  RecordingFileSystem& recorder_;
  int dropped_;
  int syncs_ = 0;
  std::size_t droppedAt_ = static_cast<std::size_t>(-1);
};

// One state the disk may be in after a power cut: each name's bytes (a
// directory as its name and "/", without bytes).
using DiskState = std::map<std::string, std::vector<std::uint8_t>>;

class CrashModel {
 public:
  // The files under `root` before the program ran, all on the disk.
  explicit CrashModel(const std::string& root) {
    for (const std::string& dir : DirectoriesUnder(root)) current_[dir] = durable_[dir] = kDirectory;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      Inode inode;
      inode.durable.assign(std::istreambuf_iterator<char>(in), {});
      const std::string key = std::filesystem::relative(entry.path(), root).generic_string();
      inodes_.push_back(inode);
      current_[key] = durable_[key] = static_cast<int>(inodes_.size()) - 1;
    }
    initial_ = durable_;
  }

  // The inode that `name` names on the disk before the program ran (-1:
  // none): the stamp the change found.
  int InitialInode(const std::string& name) const {
    const auto it = initial_.find(name);
    return it == initial_.end() ? -1 : it->second;
  }

  // Replays `ops` (the first k calls) and returns every state listed in the
  // file comment, each with the inode its stamp name `watched` has.
  std::vector<std::pair<DiskState, int>> StatesAfter(const std::vector<Op>& ops, std::size_t k,
                                                     const std::string& watched) {
    CrashModel model = *this;
    for (std::size_t i = 0; i < k && i < ops.size(); ++i) model.Apply(ops[i]);
    return model.States(watched);
  }

  // The state that the program killed after the first k calls leaves:
  // every name and every write as it made them, with the inode its stamp
  // name `watched` has.
  std::pair<DiskState, int> KilledAfter(const std::vector<Op>& ops, std::size_t k, const std::string& watched) const {
    CrashModel model = *this;
    for (std::size_t i = 0; i < k && i < ops.size(); ++i) model.Apply(ops[i]);
    DiskState disk;
    for (const auto& [name, inode] : model.current_) {
      if (inode == kDirectory) {
        disk[name + "/"] = {};
        continue;
      }
      const Inode& file = model.inodes_[static_cast<std::size_t>(inode)];
      std::vector<std::uint8_t> bytes = file.durable;
      for (const Pending& p : file.pending) ApplyPending(bytes, p);
      disk[name] = bytes;
    }
    const auto stamp = model.current_.find(watched);
    return {disk, stamp == model.current_.end() ? -1 : stamp->second};
  }

 private:
  struct Pending {
    bool truncate = false;
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
  };
  struct Inode {
    std::vector<std::uint8_t> durable;
    std::vector<Pending> pending;
  };
  // The inode number of a directory's entry.
  static constexpr int kDirectory = -2;

  struct EntryOp {
    enum Kind { kLink, kRename, kUnlink } kind;
    std::string name, to;
    int inode = -1;
  };

  static void ApplyPending(std::vector<std::uint8_t>& bytes, const Pending& p) {
    if (p.truncate) {
      bytes.resize(static_cast<std::size_t>(p.offset), 0);
      return;
    }
    if (bytes.size() < p.offset + p.bytes.size()) bytes.resize(static_cast<std::size_t>(p.offset + p.bytes.size()), 0);
    std::copy(p.bytes.begin(), p.bytes.end(), bytes.begin() + static_cast<long>(p.offset));
  }

  void Apply(const Op& op) {
    switch (op.kind) {
      case Op::kOpen:
        if (current_.count(op.name) != 0) handles_[op.handle] = current_[op.name];
        break;
      case Op::kCreate:
        if (current_.count(op.name) != 0) {
          handles_[op.handle] = current_[op.name];
          inodes_[static_cast<std::size_t>(current_[op.name])].pending.push_back(Pending{true, 0, {}});
          break;
        }
        [[fallthrough]];
      case Op::kCreateNew:
        inodes_.push_back(Inode{});
        handles_[op.handle] = current_[op.name] = static_cast<int>(inodes_.size()) - 1;
        entries_.push_back(EntryOp{EntryOp::kLink, op.name, "", current_[op.name]});
        break;
      case Op::kWrite:
      case Op::kTruncate:
        if (handles_.count(op.handle) != 0)
          inodes_[static_cast<std::size_t>(handles_[op.handle])].pending.push_back(
              Pending{op.kind == Op::kTruncate, op.offset, op.bytes});
        break;
      case Op::kSync:
        if (handles_.count(op.handle) != 0) {
          Inode& inode = inodes_[static_cast<std::size_t>(handles_[op.handle])];
          for (const Pending& p : inode.pending) ApplyPending(inode.durable, p);
          inode.pending.clear();
        }
        break;
      case Op::kSyncDir: {
        std::vector<EntryOp> rest;
        for (const EntryOp& e : entries_) {
          if (DirOf(e.name) != op.name) {
            rest.push_back(e);
          } else if (e.kind == EntryOp::kRename && e.inode == kDirectory) {
            // The directory's contents were durable under it already.
            durable_ = RenamedUnder(durable_, e.name, e.to);
          }
        }
        entries_ = rest;
        for (auto it = durable_.begin(); it != durable_.end();) {
          it = DirOf(it->first) == op.name && current_.count(it->first) == 0 ? durable_.erase(it) : std::next(it);
        }
        for (const auto& [name, inode] : current_)
          if (DirOf(name) == op.name) durable_[name] = inode;
        break;
      }
      case Op::kRename:
        if (current_.count(op.name) == 0) break;
        entries_.push_back(EntryOp{EntryOp::kRename, op.name, op.to, current_[op.name]});
        if (current_[op.name] == kDirectory) {
          current_ = RenamedUnder(current_, op.name, op.to);
          break;
        }
        current_[op.to] = current_[op.name];
        current_.erase(op.name);
        break;
      case Op::kMakeDir:
        current_[op.name] = kDirectory;
        entries_.push_back(EntryOp{EntryOp::kLink, op.name, "", kDirectory});
        break;
      case Op::kStamp:
        // A new empty file in the stamp's place, in one rename.
        inodes_.push_back(Inode{});
        current_[op.name] = static_cast<int>(inodes_.size()) - 1;
        entries_.push_back(EntryOp{EntryOp::kLink, op.name, "", current_[op.name]});
        break;
      case Op::kRemove:
        if (current_.count(op.name) == 0) break;
        entries_.push_back(EntryOp{EntryOp::kUnlink, op.name, "", current_[op.name]});
        current_.erase(op.name);
        break;
    }
  }

  // `names` with the directory `from` and everything under it named under
  // `to`.
  static std::map<std::string, int> RenamedUnder(const std::map<std::string, int>& names, const std::string& from,
                                                 const std::string& to) {
    std::map<std::string, int> moved;
    for (const auto& [name, inode] : names) moved[Renamed(name, from, to)] = inode;
    return moved;
  }

  // Which subsets of n pending things to keep: all of them up to 6, else
  // every prefix, every one left out alone and every one kept alone.
  static std::vector<std::vector<bool>> Choices(std::size_t n) {
    std::vector<std::vector<bool>> choices;
    if (n <= 6) {
      for (unsigned mask = 0; mask < (1u << n); ++mask) {
        std::vector<bool> keep(n);
        for (std::size_t i = 0; i < n; ++i) keep[i] = (mask >> i) & 1u;
        choices.push_back(keep);
      }
    } else {
      for (std::size_t upto = 0; upto <= n; ++upto) {
        std::vector<bool> keep(n, false);
        for (std::size_t i = 0; i < upto; ++i) keep[i] = true;
        choices.push_back(keep);
      }
      for (std::size_t i = 0; i < n; ++i) {
        std::vector<bool> allBut(n, true), only(n, false);
        allBut[i] = false;
        only[i] = true;
        choices.push_back(allBut);
        choices.push_back(only);
      }
    }
    return choices;
  }

  // Whether the directory `dir` and each one above it has its entry.
  static bool DirectoryThere(const std::map<std::string, int>& names, const std::string& dir) {
    for (std::string d = dir; !d.empty(); d = DirOf(d)) {
      const auto it = names.find(d);
      if (it == names.end() || it->second != kDirectory) return false;
    }
    return true;
  }

  std::vector<std::pair<DiskState, int>> States(const std::string& watched) const {
    // The pending writes of all files, in order.
    std::vector<std::pair<int, std::size_t>> writes;
    for (std::size_t i = 0; i < inodes_.size(); ++i)
      for (std::size_t p = 0; p < inodes_[i].pending.size(); ++p) writes.emplace_back(static_cast<int>(i), p);
    std::vector<std::vector<bool>> contentChoices = Choices(writes.size());
    std::vector<std::pair<DiskState, int>> states;
    for (const auto& dirKeep : Choices(entries_.size())) {
      std::map<std::string, int> names = durable_;
      for (std::size_t e = 0; e < entries_.size(); ++e) {
        if (!dirKeep[e]) continue;
        const EntryOp& op = entries_[e];
        if (op.kind == EntryOp::kLink) names[op.name] = op.inode;
        if (op.kind == EntryOp::kUnlink) names.erase(op.name);
        if (op.kind == EntryOp::kRename && op.inode == kDirectory) names = RenamedUnder(names, op.name, op.to);
        if (op.kind == EntryOp::kRename && op.inode != kDirectory) {
          names.erase(op.name);
          names[op.to] = op.inode;
        }
      }
      const auto build = [&](const std::vector<bool>& keep, std::size_t tornWrite) {
        std::vector<std::vector<std::uint8_t>> bytes(inodes_.size());
        for (std::size_t i = 0; i < inodes_.size(); ++i) bytes[i] = inodes_[i].durable;
        for (std::size_t w = 0; w < writes.size(); ++w) {
          if (!keep[w]) continue;
          Pending p = inodes_[static_cast<std::size_t>(writes[w].first)].pending[writes[w].second];
          if (w == tornWrite && !p.truncate) p.bytes.resize(512);
          ApplyPending(bytes[static_cast<std::size_t>(writes[w].first)], p);
        }
        DiskState disk;
        for (const auto& [name, inode] : names) {
          if (!DirectoryThere(names, DirOf(name))) continue;  // lost with its directory
          if (inode == kDirectory) {
            disk[name + "/"] = {};
          } else {
            disk[name] = bytes[static_cast<std::size_t>(inode)];
          }
        }
        const auto stamp = names.find(watched);
        states.emplace_back(disk, stamp == names.end() ? -1 : stamp->second);
      };
      for (const auto& keep : contentChoices) build(keep, writes.size());
      const std::vector<bool> all(writes.size(), true);
      for (std::size_t w = 0; w < writes.size(); ++w) {
        const Pending& p = inodes_[static_cast<std::size_t>(writes[w].first)].pending[writes[w].second];
        if (!p.truncate && p.bytes.size() > 512) build(all, w);
      }
    }
    return states;
  }

  std::vector<Inode> inodes_;
  std::map<std::string, int> current_, durable_, initial_;
  std::vector<EntryOp> entries_;
  std::map<int, int> handles_;
};

// A fingerprint of a state (FNV-1a over its names and bytes), so that a
// test checks each distinct state once.
inline std::uint64_t FingerprintOf(const DiskState& state) {
  std::uint64_t hash = 1469598103934665603ull;
  const auto mix = [&hash](const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    const std::uint8_t end = 0xFF;  // where one field ends
    hash = (hash ^ end) * 1099511628211ull;
  };
  for (const auto& [name, bytes] : state) {
    mix(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
    mix(bytes.data(), bytes.size());
  }
  return hash;
}

// Writes `state` into the empty directory `root`.
inline void Materialize(const DiskState& state, const std::string& root) {
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  for (const auto& [name, bytes] : state) {
    const std::filesystem::path path = std::filesystem::path(root) / name;
    if (!name.empty() && name.back() == '/') {
      std::filesystem::create_directories(path);
      continue;
    }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
}

}  // namespace crashstate

// A FileSystem that passes calls to another one and fails a chosen call:
// the n-th call of a kind (counted from the moment the fault is armed), or
// the n-th file call of any kind, returns a DOS code or transfers nothing.
// It also counts every call, for tests that check how many transfers an
// operation takes, and can run a hook before every write (a test that
// kills its process at the n-th write). It can also keep the order of the
// calls that decide what reaches the disk (writes, truncates, syncs,
// renames, removes), each with the last component of its file's name.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/forwarding_file_system.h"
#include "platform/file_system_traits.h"
#include "platform/lock_file.h"
#include "platform/stamp_file.h"

namespace keyfiles_test {

class FaultFileSystem : public platform::ForwardingFileSystem {
 public:
  // kOpen: OpenExisting, CreateTruncate and CreateNew; kRename: Replace,
  // RenameOver, RenameToNew and Remove; kAny: every call of the kinds before it. The
  // directory side after it: kMkdir (MakeDirectory), kLock (the open of a
  // lock file), kStamp (a stamp's renewal).
  enum class Call { kRead, kWrite, kCommit, kClose, kOpen, kRename, kTruncate, kSync, kAny, kMkdir, kLock, kStamp };
  struct Counts {
    int opens = 0, creates = 0, reads = 0, writes = 0, sizes = 0, commits = 0, closes = 0;
    int renames = 0, truncates = 0, syncs = 0;
    int mkdirs = 0, locks = 0, stamps = 0;  // not in Total: the directory side
    int Total() const { return opens + creates + reads + writes + commits + closes + renames + truncates + syncs; }
  };

  explicit FaultFileSystem(platform::FileSystem& inner) : ForwardingFileSystem(inner) {}

  // Fails the n-th call (1 = the next) of `call` with `code`; code 0 makes
  // a read or write succeed but transfer nothing (a full disk, a short
  // file), and any other call fail with the disk write error.
  void Arm(Call call, int n, platform::DosCode code) {
    armed_ = true;
    tripped_ = false;
    call_ = call;
    remaining_ = n;
    code_ = code;
  }
  void Disarm() { armed_ = false; }
  // Whether the armed call came (the operation reached it).
  bool Tripped() const { return tripped_; }
  const Counts& Count() const { return counts_; }
  void ResetCounts() { counts_ = Counts{}; }
  // Runs before every write with the number of writes so far (1 = this one).
  void OnWrite(std::function<void(int)> hook) { onWrite_ = std::move(hook); }
  // Runs after every write that went through, with its number.
  void AfterWrite(std::function<void(int)> hook) { afterWrite_ = std::move(hook); }
  // Runs after every truncate that went through, with the file's path and
  // the new length (a journal emptied: its commit).
  void AfterTruncate(std::function<void(const std::string&, std::uint64_t)> hook) { afterTruncate_ = std::move(hook); }
  // Appends "write NAME", "truncate NAME", "sync NAME", "syncdir NAME" (the
  // file whose directory is synced), "rename NAME" (the name that goes),
  // "remove NAME", "mkdir NAME" and "stamp NAME" (a stamp renewed) to `log`
  // from now on; null stops it.
  void RecordOrder(std::vector<std::string>* log) { log_ = log; }

  platform::DosCode OpenExisting(const std::string& path, std::unique_ptr<platform::File>* file) override {
    ++counts_.opens;
    platform::DosCode code = 0;
    if (Trips(Call::kOpen, &code)) return Failed(code);
    std::unique_ptr<platform::File> inner;
    code = inner_.OpenExisting(path, &inner);
    if (code == platform::dos::kOk) *file = std::make_unique<FaultFile>(*this, std::move(inner), path);
    return code;
  }
  // A file opened for reading only stays so (counted as an open).
  platform::DosCode OpenExistingReadOnly(const std::string& path, std::unique_ptr<platform::File>* file) override {
    ++counts_.opens;
    platform::DosCode code = 0;
    if (Trips(Call::kOpen, &code)) return Failed(code);
    std::unique_ptr<platform::File> inner;
    code = inner_.OpenExistingReadOnly(path, &inner);
    if (code == platform::dos::kOk) *file = std::make_unique<FaultFile>(*this, std::move(inner), path);
    return code;
  }
  platform::DosCode CreateTruncate(const std::string& path, std::unique_ptr<platform::File>* file) override {
    ++counts_.creates;
    platform::DosCode code = 0;
    if (Trips(Call::kOpen, &code)) return Failed(code);
    std::unique_ptr<platform::File> inner;
    code = inner_.CreateTruncate(path, &inner);
    if (code == platform::dos::kOk) *file = std::make_unique<FaultFile>(*this, std::move(inner), path);
    return code;
  }
  platform::DosCode CreateNew(const std::string& path, std::unique_ptr<platform::File>* file) override {
    ++counts_.creates;
    platform::DosCode code = 0;
    if (Trips(Call::kOpen, &code)) return Failed(code);
    std::unique_ptr<platform::File> inner;
    code = inner_.CreateNew(path, &inner);
    if (code == platform::dos::kOk) *file = std::make_unique<FaultFile>(*this, std::move(inner), path);
    return code;
  }
  platform::DosCode Replace(const std::string& from, const std::string& to) override {
    ++counts_.renames;
    platform::DosCode code = 0;
    if (Trips(Call::kRename, &code)) return Failed(code);
    return inner_.Replace(from, to);
  }
  platform::DosCode RenameOver(const std::string& from, const std::string& to) override {
    ++counts_.renames;
    platform::DosCode code = 0;
    if (Trips(Call::kRename, &code)) return Failed(code);
    Note("rename", from);
    return inner_.RenameOver(from, to);
  }
  platform::DosCode Remove(const std::string& path) override {
    ++counts_.renames;
    platform::DosCode code = 0;
    if (Trips(Call::kRename, &code)) return Failed(code);
    Note("remove", path);
    return inner_.Remove(path);
  }
  platform::DosCode IdentityOf(const std::string& path, platform::FileIdentity* identity) override {
    return inner_.IdentityOf(path, identity);
  }
  platform::DosCode IdentityAndTimeOf(const std::string& path, platform::FileIdentity* identity,
                                      platform::FileTime* modified) override {
    return inner_.IdentityAndTimeOf(path, identity, modified);
  }
  platform::DosCode SyncDirectoryOf(const std::string& path) override {
    ++counts_.syncs;
    platform::DosCode code = 0;
    if (Trips(Call::kSync, &code)) return Failed(code);
    Note("syncdir", path);
    return inner_.SyncDirectoryOf(path);
  }
  platform::DosCode RenameToNew(const std::string& from, const std::string& to) override {
    ++counts_.renames;
    platform::DosCode code = 0;
    if (Trips(Call::kRename, &code)) return Failed(code);
    Note("rename", from);
    return inner_.RenameToNew(from, to);
  }
  platform::DosCode MakeDirectory(const std::string& path) override {
    ++counts_.mkdirs;
    platform::DosCode code = 0;
    if (Trips(Call::kMkdir, &code)) return Failed(code);
    Note("mkdir", path);
    return inner_.MakeDirectory(path);
  }
  platform::DosCode OpenLock(const std::string& path, std::unique_ptr<platform::HeldLockFile>* held) override {
    ++counts_.locks;
    platform::DosCode code = 0;
    if (Trips(Call::kLock, &code)) return Failed(code);
    return inner_.OpenLock(path, held);
  }
  platform::DosCode RenewStampFile(const std::string& path) override {
    ++counts_.stamps;
    platform::DosCode code = 0;
    if (Trips(Call::kStamp, &code)) return Failed(code);
    Note("stamp", path);
    return inner_.RenewStampFile(path);
  }

 private:
  void Note(const char* what, const std::string& path) {
    if (log_ == nullptr) return;
    const auto cut = path.find_last_of('/');
    log_->push_back(std::string(what) + " " + (cut == std::string::npos ? path : path.substr(cut + 1)));
  }

  static platform::DosCode Failed(platform::DosCode code) {
    return code == 0 ? platform::dos::kDiskWriteError : code;
  }

  // True (with the code) when this call is the armed one.
  bool Trips(Call call, platform::DosCode* code) {
    if (!armed_ || (call != call_ && (call_ != Call::kAny || call > Call::kAny))) return false;
    if (--remaining_ != 0) return false;
    armed_ = false;
    tripped_ = true;
    *code = code_;
    return true;
  }

  class FaultFile : public platform::File {
   public:
    FaultFile(FaultFileSystem& fs, std::unique_ptr<platform::File> inner, std::string path)
        : fs_(fs), inner_(std::move(inner)), path_(std::move(path)) {}
    platform::DosCode ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* transferred) override {
      ++fs_.counts_.reads;
      platform::DosCode code = 0;
      if (fs_.Trips(Call::kRead, &code)) {
        *transferred = 0;
        return code;
      }
      return inner_->ReadAt(offset, buffer, size, transferred);
    }
    platform::DosCode WriteAt(std::uint64_t offset, const void* buffer, std::size_t size,
                              std::size_t* transferred) override {
      ++fs_.counts_.writes;
      if (fs_.onWrite_) fs_.onWrite_(fs_.counts_.writes);
      platform::DosCode code = 0;
      if (fs_.Trips(Call::kWrite, &code)) {
        *transferred = 0;
        return code;
      }
      fs_.Note("write", path_);
      const platform::DosCode written = inner_->WriteAt(offset, buffer, size, transferred);
      if (fs_.afterWrite_) fs_.afterWrite_(fs_.counts_.writes);
      return written;
    }
    platform::DosCode Size(std::uint64_t* size) override {
      ++fs_.counts_.sizes;
      return inner_->Size(size);
    }
    platform::DosCode Commit() override {
      ++fs_.counts_.commits;
      platform::DosCode code = 0;
      if (fs_.Trips(Call::kCommit, &code)) return Failed(code);
      return inner_->Commit();
    }
    platform::DosCode Sync() override {
      ++fs_.counts_.syncs;
      platform::DosCode code = 0;
      if (fs_.Trips(Call::kSync, &code)) return Failed(code);
      fs_.Note("sync", path_);
      return inner_->Sync();
    }
    platform::DosCode SyncFileSystem() override {
      ++fs_.counts_.syncs;
      platform::DosCode code = 0;
      if (fs_.Trips(Call::kSync, &code)) return Failed(code);
      fs_.Note("syncfs", path_);
      return inner_->SyncFileSystem();
    }
    platform::DosCode Truncate(std::uint64_t length) override {
      ++fs_.counts_.truncates;
      platform::DosCode code = 0;
      if (fs_.Trips(Call::kTruncate, &code)) return Failed(code);
      fs_.Note("truncate", path_);
      const platform::DosCode truncated = inner_->Truncate(length);
      if (truncated == platform::dos::kOk && fs_.afterTruncate_) fs_.afterTruncate_(path_, length);
      return truncated;
    }
    platform::DosCode Identity(platform::FileIdentity* identity) override { return inner_->Identity(identity); }
    bool SeenAtOpen(platform::OpenedFile* seen) override { return inner_->SeenAtOpen(seen); }
    platform::DosCode Close() override {
      ++fs_.counts_.closes;
      platform::DosCode code = 0;
      if (fs_.Trips(Call::kClose, &code)) {
        (void)inner_->Close();
        return Failed(code);
      }
      return inner_->Close();
    }

   private:
    FaultFileSystem& fs_;
    std::unique_ptr<platform::File> inner_;
    std::string path_;
  };

  Counts counts_;
  bool armed_ = false;
  bool tripped_ = false;
  Call call_ = Call::kRead;
  int remaining_ = 0;
  platform::DosCode code_ = 0;
  std::function<void(int)> onWrite_;
  std::function<void(int)> afterWrite_;
  std::function<void(const std::string&, std::uint64_t)> afterTruncate_;
  std::vector<std::string>* log_ = nullptr;
};

}  // namespace keyfiles_test

// A FileSystem for the menu file's fault loops: it passes every call to
// another one and either fails the n-th file call of any kind (open,
// create, read, write, cut, close, rename, remove) with a DOS code, or
// "kills the program" at the n-th write: that write and every call after it
// have no effect and fail, as if the process had died there.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/forwarding_file_system.h"

namespace windowstest {

class FaultFileSystem : public platform::ForwardingFileSystem {
 public:
  explicit FaultFileSystem(platform::FileSystem& inner) : ForwardingFileSystem(inner) {}

  // Fails the n-th call (1 = the next) with `code`.
  void FailCall(int n, platform::DosCode code) {
    failAt_ = n;
    code_ = code;
  }
  // Kills at the n-th write (1 = the next).
  void KillAtWrite(int n) { killAtWrite_ = n; }
  // True once the armed fault has happened.
  bool Tripped() const { return tripped_; }

  platform::DosCode OpenExisting(const std::string& path, std::unique_ptr<platform::File>* file) override {
    if (platform::DosCode code = Call(false)) return code;
    std::unique_ptr<platform::File> inner;
    const platform::DosCode code = inner_.OpenExisting(path, &inner);
    if (code == platform::dos::kOk) *file = std::make_unique<FaultFile>(*this, std::move(inner));
    return code;
  }
  platform::DosCode CreateTruncate(const std::string& path, std::unique_ptr<platform::File>* file) override {
    if (platform::DosCode code = Call(false)) return code;
    std::unique_ptr<platform::File> inner;
    const platform::DosCode code = inner_.CreateTruncate(path, &inner);
    if (code == platform::dos::kOk) *file = std::make_unique<FaultFile>(*this, std::move(inner));
    return code;
  }
  platform::DosCode Replace(const std::string& from, const std::string& to) override {
    if (platform::DosCode code = Call(false)) return code;
    return inner_.Replace(from, to);
  }
  platform::DosCode Remove(const std::string& path) override {
    if (platform::DosCode code = Call(false)) return code;
    return inner_.Remove(path);
  }

  // The directory side of the seam passes through (ForwardingFileSystem),
  // so that the layer below sees every call.

 private:
  static constexpr platform::DosCode kDead = 6;  // invalid handle: nothing happens

  // 0 when the call may go on; otherwise its result.
  platform::DosCode Call(bool write) {
    if (dead_) return kDead;
    ++calls_;
    if (write) ++writes_;
    if (write && killAtWrite_ > 0 && writes_ == killAtWrite_) {
      dead_ = true;
      tripped_ = true;
      return kDead;
    }
    if (failAt_ > 0 && calls_ == failAt_) {
      tripped_ = true;
      return code_;
    }
    return platform::dos::kOk;
  }

  class FaultFile : public platform::File {
   public:
    FaultFile(FaultFileSystem& fs, std::unique_ptr<platform::File> inner) : fs_(fs), inner_(std::move(inner)) {}
    platform::DosCode ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* transferred) override {
      *transferred = 0;
      if (platform::DosCode code = fs_.Call(false)) return code;
      return inner_->ReadAt(offset, buffer, size, transferred);
    }
    platform::DosCode WriteAt(std::uint64_t offset, const void* buffer, std::size_t size,
                              std::size_t* transferred) override {
      *transferred = 0;
      if (platform::DosCode code = fs_.Call(true)) return code;
      return inner_->WriteAt(offset, buffer, size, transferred);
    }
    platform::DosCode Size(std::uint64_t* size) override {
      *size = 0;
      if (fs_.dead_) return kDead;
      return inner_->Size(size);
    }
    platform::DosCode Truncate(std::uint64_t size) override {
      if (platform::DosCode code = fs_.Call(false)) return code;
      return inner_->Truncate(size);
    }
    platform::DosCode Commit() override {
      if (platform::DosCode code = fs_.Call(false)) return code;
      return inner_->Commit();
    }
    platform::DosCode Close() override {
      if (platform::DosCode code = fs_.Call(false)) return code;
      return inner_->Close();
    }

   private:
    FaultFileSystem& fs_;
    std::unique_ptr<platform::File> inner_;
  };

  int calls_ = 0;
  int writes_ = 0;
  int failAt_ = 0;
  int killAtWrite_ = 0;
  platform::DosCode code_ = 0;
  bool dead_ = false;
  bool tripped_ = false;
};

}  // namespace windowstest

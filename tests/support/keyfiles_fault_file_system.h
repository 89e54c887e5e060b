// A FileSystem that passes calls to another one and fails a chosen call:
// the n-th read, write, commit or close (counted from the moment the fault
// is armed) returns a DOS code, or transfers nothing. It also counts every
// call, for tests that check how many transfers an operation takes.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace keyfiles_test {

class FaultFileSystem : public platform::FileSystem {
 public:
  enum class Call { kRead, kWrite, kCommit, kClose };
  struct Counts {
    int opens = 0, creates = 0, reads = 0, writes = 0, sizes = 0, commits = 0, closes = 0;
  };

  explicit FaultFileSystem(platform::FileSystem& inner) : inner_(inner) {}

  // Fails the n-th call (1 = the next) of `call` with `code`; code 0 makes
  // the call succeed but transfer nothing (a full disk, a short file).
  void Arm(Call call, int n, platform::DosCode code) {
    armed_ = true;
    call_ = call;
    remaining_ = n;
    code_ = code;
  }
  void Disarm() { armed_ = false; }
  const Counts& Count() const { return counts_; }
  void ResetCounts() { counts_ = Counts{}; }

  platform::DosCode OpenExisting(const std::string& path, std::unique_ptr<platform::File>* file) override {
    ++counts_.opens;
    std::unique_ptr<platform::File> inner;
    const platform::DosCode code = inner_.OpenExisting(path, &inner);
    if (code == platform::dos::kOk) *file = std::make_unique<FaultFile>(*this, std::move(inner));
    return code;
  }
  platform::DosCode CreateTruncate(const std::string& path, std::unique_ptr<platform::File>* file) override {
    ++counts_.creates;
    std::unique_ptr<platform::File> inner;
    const platform::DosCode code = inner_.CreateTruncate(path, &inner);
    if (code == platform::dos::kOk) *file = std::make_unique<FaultFile>(*this, std::move(inner));
    return code;
  }

 private:
  // True (with the code) when this call is the armed one.
  bool Trips(Call call, platform::DosCode* code) {
    if (!armed_ || call != call_) return false;
    if (--remaining_ != 0) return false;
    armed_ = false;
    *code = code_;
    return true;
  }

  class FaultFile : public platform::File {
   public:
    FaultFile(FaultFileSystem& fs, std::unique_ptr<platform::File> inner) : fs_(fs), inner_(std::move(inner)) {}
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
      platform::DosCode code = 0;
      if (fs_.Trips(Call::kWrite, &code)) {
        *transferred = 0;
        return code;
      }
      return inner_->WriteAt(offset, buffer, size, transferred);
    }
    platform::DosCode Size(std::uint64_t* size) override {
      ++fs_.counts_.sizes;
      return inner_->Size(size);
    }
    platform::DosCode Commit() override {
      ++fs_.counts_.commits;
      platform::DosCode code = 0;
      if (fs_.Trips(Call::kCommit, &code)) return code;
      return inner_->Commit();
    }
    platform::DosCode Close() override {
      ++fs_.counts_.closes;
      platform::DosCode code = 0;
      if (fs_.Trips(Call::kClose, &code)) {
        (void)inner_->Close();
        return code;
      }
      return inner_->Close();
    }

   private:
    FaultFileSystem& fs_;
    std::unique_ptr<platform::File> inner_;
  };

  platform::FileSystem& inner_;
  Counts counts_;
  bool armed_ = false;
  Call call_ = Call::kRead;
  int remaining_ = 0;
  platform::DosCode code_ = 0;
};

}  // namespace keyfiles_test

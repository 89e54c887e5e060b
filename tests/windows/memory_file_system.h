// An in-memory FileSystem for the windows tests and the menu file fuzzer:
// files are byte vectors by name, every write call is recorded, and a test
// can cap how many bytes the "disk" takes or fail the reads of a file.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace windowstest {

class MemoryFileSystem : public platform::FileSystem {
 public:
  struct Stored {
    std::vector<std::uint8_t> bytes;
    int creations = 0;
  };

  platform::DosCode OpenExisting(const std::string& path, std::unique_ptr<platform::File>* file) override {
    auto it = files_.find(path);
    if (it == files_.end()) return platform::dos::kFileNotFound;
    *file = std::make_unique<MemoryFile>(*this, it->second);
    return platform::dos::kOk;
  }
  platform::DosCode CreateTruncate(const std::string& path, std::unique_ptr<platform::File>* file) override {
    if (refuseCreate || refuseCreateOf.count(path) != 0) return platform::dos::kAccessDenied;
    Stored& stored = files_[path];
    stored.bytes.clear();
    ++stored.creations;
    *file = std::make_unique<MemoryFile>(*this, stored);
    return platform::dos::kOk;
  }

  platform::DosCode Replace(const std::string& from, const std::string& to) override {
    auto it = files_.find(from);
    if (it == files_.end()) return platform::dos::kFileNotFound;
    Stored& target = files_[to];
    target.bytes = std::move(it->second.bytes);
    target.creations += it->second.creations;
    files_.erase(it);
    return platform::dos::kOk;
  }
  platform::DosCode Remove(const std::string& path) override {
    return files_.erase(path) != 0 ? platform::dos::kOk : platform::dos::kFileNotFound;
  }

  void Put(const std::string& path, std::vector<std::uint8_t> bytes) { files_[path].bytes = std::move(bytes); }
  bool Exists(const std::string& path) const { return files_.count(path) != 0; }
  const std::vector<std::uint8_t>& Bytes(const std::string& path) { return files_[path].bytes; }
  int Creations(const std::string& path) { return files_[path].creations; }

  // Sizes of the write calls made so far, in order.
  std::vector<std::size_t> writeCalls;
  int readCalls = 0;
  int truncateCalls = 0;
  // The disk takes at most this many more bytes (beyond the ends of the
  // files); then writes are short.
  std::size_t diskFree = static_cast<std::size_t>(-1);
  // A read error code for every read (0 = reads work).
  platform::DosCode readError = 0;
  bool refuseCreate = false;
  // Names whose creation is refused (a directory without create rights).
  std::set<std::string> refuseCreateOf;

 private:
  class MemoryFile : public platform::File {
   public:
    MemoryFile(MemoryFileSystem& fs, Stored& stored) : fs_(fs), stored_(stored) {}
    platform::DosCode ReadAt(std::uint64_t offset, void* buffer, std::size_t size,
                             std::size_t* transferred) override {
      ++fs_.readCalls;
      *transferred = 0;
      if (fs_.readError != 0) return fs_.readError;
      const auto& bytes = stored_.bytes;
      if (offset >= bytes.size()) return platform::dos::kOk;
      const std::size_t count = std::min<std::size_t>(size, bytes.size() - offset);
      std::memcpy(buffer, bytes.data() + offset, count);
      *transferred = count;
      return platform::dos::kOk;
    }
    platform::DosCode WriteAt(std::uint64_t offset, const void* buffer, std::size_t size,
                              std::size_t* transferred) override {
      fs_.writeCalls.push_back(size);
      auto& bytes = stored_.bytes;
      // Only bytes beyond the file's end take space of the disk.
      const std::size_t end = static_cast<std::size_t>(offset) + size;
      const std::size_t growth = end > bytes.size() ? end - bytes.size() : 0;
      const std::size_t granted = std::min(growth, fs_.diskFree);
      fs_.diskFree -= granted;
      const std::size_t count = size - (growth - granted);
      if (bytes.size() < offset + count) bytes.resize(offset + count);
      if (count > 0) std::memcpy(bytes.data() + offset, buffer, count);
      *transferred = count;
      return platform::dos::kOk;
    }
    platform::DosCode Size(std::uint64_t* size) override {
      *size = stored_.bytes.size();
      return platform::dos::kOk;
    }
    platform::DosCode Truncate(std::uint64_t size) override {
      ++fs_.truncateCalls;
      stored_.bytes.resize(static_cast<std::size_t>(size));
      return platform::dos::kOk;
    }
    platform::DosCode Commit() override { return platform::dos::kOk; }
    platform::DosCode Close() override { return platform::dos::kOk; }

   private:
    MemoryFileSystem& fs_;
    Stored& stored_;
  };

  std::map<std::string, Stored> files_;
};

}  // namespace windowstest

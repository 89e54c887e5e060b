// An in-memory FileSystem for the keyed-file tests and the fuzz target:
// files are byte vectors by name; opening tries the exact name, then a
// case-blind match. Creation can be refused (a read-only directory).
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace keyfiles_test {

// Each name maps to a shared byte vector, and every handle opened here holds that same vector. A
// write through one handle is therefore seen at once by other handles on the file and by Contents
// and Text, with no commit or close between.
class MemoryFileSystem : public platform::FileSystem {
 public:
  using Bytes = std::vector<std::uint8_t>;

  platform::DosCode OpenExisting(const std::string& path, std::unique_ptr<platform::File>* file) override {
    auto it = Find(path);
    if (it == files_.end()) return platform::dos::kFileNotFound;
    *file = std::make_unique<MemoryFile>(it->second);
    return platform::dos::kOk;
  }

  platform::DosCode CreateTruncate(const std::string& path, std::unique_ptr<platform::File>* file) override {
    if (readOnly_) return platform::dos::kAccessDenied;
    // Find also matches blind to case, so creating "user.dat" beside an existing "User.dat"
    // empties that file and keeps its old name.
    auto it = Find(path);
    std::shared_ptr<Bytes> bytes;
    if (it != files_.end()) {
      bytes = it->second;
      // Emptied in place, not replaced, so handles that are already open see length 0 instead of
      // keeping the old bytes.
      bytes->clear();
    } else {
      bytes = std::make_shared<Bytes>();
      files_[path] = bytes;
    }
    *file = std::make_unique<MemoryFile>(bytes);
    return platform::dos::kOk;
  }

  // --- test controls ---
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  bool Exists(const std::string& path) const { return Find(path) != files_.end(); }
  Bytes& Contents(const std::string& path) {
    auto it = Find(path);
    // A missing name is added as an empty file. Text goes through here too, so asking for the text
    // of an unknown file makes Exists true for it afterwards.
    if (it == files_.end()) it = files_.emplace(path, std::make_shared<Bytes>()).first;
    return *it->second;
  }
  // Assigns into the vector that open handles share, so they read the new bytes.
  void Put(const std::string& path, Bytes bytes) { Contents(path) = std::move(bytes); }
  std::string Text(const std::string& path) {
    const Bytes& b = Contents(path);
    return std::string(b.begin(), b.end());
  }

 private:
  class MemoryFile : public platform::File {
   public:
    explicit MemoryFile(std::shared_ptr<Bytes> bytes) : bytes_(std::move(bytes)) {}
    platform::DosCode ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* transferred) override {
      if (closed_) return platform::dos::kInvalidHandle;
      *transferred = 0;
      // Reading at or past the end succeeds with nothing transferred. The test also keeps the
      // subtraction below from wrapping. With 10 bytes in the file, 4 asked for at offset 8 give
      // 2.
      if (offset >= bytes_->size()) return platform::dos::kOk;
      const std::size_t n = std::min<std::size_t>(size, bytes_->size() - static_cast<std::size_t>(offset));
      std::memcpy(buffer, bytes_->data() + offset, n);
      *transferred = n;
      return platform::dos::kOk;
    }
    platform::DosCode WriteAt(std::uint64_t offset, const void* buffer, std::size_t size,
                              std::size_t* transferred) override {
      if (closed_) return platform::dos::kInvalidHandle;
      // A write beyond the end grows the file and fills the gap with zeros: 2 bytes at offset 6 of
      // a 4-byte file make it 8 long, with bytes 4 and 5 zero.
      if (offset + size > bytes_->size()) bytes_->resize(static_cast<std::size_t>(offset + size), 0);
      if (size != 0) std::memcpy(bytes_->data() + offset, buffer, size);
      *transferred = size;
      return platform::dos::kOk;
    }
    platform::DosCode Size(std::uint64_t* size) override {
      *size = bytes_->size();
      return platform::dos::kOk;
    }
    platform::DosCode Commit() override { return closed_ ? platform::dos::kInvalidHandle : platform::dos::kOk; }
    platform::DosCode Close() override {
      if (closed_) return platform::dos::kInvalidHandle;
      // The flag belongs to this handle, not to the file; other handles on the same bytes go on
      // working.
      closed_ = true;
      return platform::dos::kOk;
    }

   private:
    std::shared_ptr<Bytes> bytes_;
    bool closed_ = false;
  };

  static bool SameBlind(const std::string& a, const std::string& b) {
    // The sizes are compared first because this form of std::equal reads as many characters of b
    // as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  }
  std::map<std::string, std::shared_ptr<Bytes>>::const_iterator Find(const std::string& path) const {
    auto it = files_.find(path);
    if (it != files_.end()) return it;
    // When several names differ only in case, the first in map order wins; without a match this is
    // files_.end().
    return std::find_if(files_.begin(), files_.end(), [&](const auto& e) { return SameBlind(e.first, path); });
  }
  std::map<std::string, std::shared_ptr<Bytes>>::iterator Find(const std::string& path) {
    auto it = files_.find(path);
    if (it != files_.end()) return it;
    return std::find_if(files_.begin(), files_.end(), [&](const auto& e) { return SameBlind(e.first, path); });
  }

  std::map<std::string, std::shared_ptr<Bytes>> files_;
  bool readOnly_ = false;
};

}  // namespace keyfiles_test

// The read-ahead buffer of an open data or index file.
//
// Listing a store and loading a station read records one after another,
// forwards (a station, record 1 to the end) or backwards (a store, newest
// first, which is the highest record numbers first). Reading each record
// with its own system call makes a listing cost one call per record; the
// buffer instead reads a block of records around a miss that continues the
// previous block in either direction, and doubles the block with every
// such miss up to kMaxBlock. A miss elsewhere reads the one record asked
// for, so a delivery or a delete, which read a few scattered records, make
// the same calls as without it. A lone record read amid a scan (an index's
// inner page among its leaves) leaves the scan's block in place.
//
// The buffer lives in the handle between open and close, while the caller
// holds the file's lock; writes through the same handle are copied into it,
// so it never shows bytes older than the file. A write that fails or falls
// short leaves the file's bytes unknown: the buffer is then dropped. A
// change by another workstation can only come between a close and the next
// open (the lock is taken before the open and given back after the close),
// and every open starts with an empty buffer.
//
// A scan that goes on past its first block maps the file instead, where its
// file system allows it (a local disk, read_only_map.h): every record
// inside the map is then copied straight from the page cache, in any
// order (an index's leaves, records reused out of key order), and the map
// shows every write through any handle at once. Bytes past the map (the
// file grew since) and every file that offers no map go through the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/file_system.h"
#include "platform/read_only_map.h"

namespace keyfiles {

// The release of a read-ahead block's room (ReadAhead::kMaxBlock bytes or
// fewer). One of kMaxBlock bytes goes back to a few kept for the next
// handles of this thread: a scan at every open (a listing, a station load)
// then reads into memory already there, without faulting in fresh pages
// each time.
struct ReleaseReadBlock {
  std::size_t capacity = 0;
  void operator()(std::uint8_t* block) const;
};

class ReadAhead {
 public:
  // Largest block read in one call.
  static constexpr std::size_t kMaxBlock = 128 * 1024;

  // Reads `size` bytes at `offset` (a record of `recSize` bytes) from the
  // buffer, or from `file` into it. `transferred` as File::ReadAt gives it.
  // A record inside the buffer is copied here, without a call.
  platform::DosCode Read(platform::File& file, std::uint64_t offset, std::size_t recSize, std::uint8_t* buffer,
                         std::size_t* transferred) {
    if (map_ != nullptr && offset <= map_->Length() && recSize <= map_->Length() - offset) {
      if (map_->CopyOut(offset, buffer, recSize)) {
        *transferred = recSize;
        return platform::dos::kOk;
      }
      // Cut short behind the map: the file is read as it stands now.
      map_.reset();
    }
    if (size_ != 0 && offset >= start_ && offset - start_ <= size_ && recSize <= size_ - (offset - start_)) {
      std::memcpy(buffer, bytes_.get() + (offset - start_), recSize);
      *transferred = recSize;
      return platform::dos::kOk;
    }
    return ReadMiss(file, offset, recSize, buffer, transferred);
  }
  // Bytes written at `offset`: copied into the part of the buffer they cover.
  void Written(std::uint64_t offset, const std::uint8_t* bytes, std::size_t size);
  // Forgets every byte read: the next read goes to the file.
  void Forget();

 private:
  platform::DosCode ReadMiss(platform::File& file, std::uint64_t offset, std::size_t recSize, std::uint8_t* buffer,
                             std::size_t* transferred);

  // The block read last: size_ bytes of room for capacity_, never cleared
  // before a read fills it.
  std::unique_ptr<std::uint8_t[], ReleaseReadBlock> bytes_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::uint64_t start_ = 0;  // file offset of bytes_[0]
  std::size_t block_ = 0;    // bytes of the last block read from the file
  int direction_ = 0;        // of the scan: +1 forwards, -1 backwards
  // The last record read alone (not into the buffer), where a new scan may
  // start.
  std::uint64_t loneStart_ = 0;
  std::size_t loneSize_ = 0;
  // The file mapped when a scan went on (tried once per open).
  std::unique_ptr<platform::ReadOnlyMap> map_;
  bool mapTried_ = false;
};

}  // namespace keyfiles

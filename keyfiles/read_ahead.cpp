#include "keyfiles/read_ahead.h"

#include <algorithm>
#include <cstring>

namespace keyfiles {

namespace {

// The direction in which a record at `offset` continues the region
// [start, start + size) within `reach` bytes of its edge: +1 after it, -1
// before it, 0 neither.
int Continues(std::uint64_t offset, std::size_t recSize, std::uint64_t start, std::size_t size, std::size_t reach) {
  if (size == 0) return 0;
  const std::uint64_t end = start + size;
  if (offset >= end && offset < end + reach) return +1;
  if (offset < start && offset + recSize + reach > start) return -1;
  return 0;
}

// Blocks of kMaxBlock bytes given back by closed handles of this thread,
// freed when the thread ends. A handle closed after that (one in static
// storage) frees its block itself: `keptGone` is plain data, there until
// the thread's storage goes.
constexpr int kKeptBlocks = 4;
thread_local bool keptGone = false;
struct KeptBlocks {
  std::uint8_t* blocks[kKeptBlocks] = {};
  int count = 0;
  ~KeptBlocks() {
    for (int i = 0; i < count; ++i) delete[] blocks[i];
    count = 0;
    keptGone = true;
  }
};
thread_local KeptBlocks kept;

}  // namespace

void ReleaseReadBlock::operator()(std::uint8_t* block) const {
  if (!keptGone && capacity == ReadAhead::kMaxBlock && kept.count < kKeptBlocks) {
    kept.blocks[kept.count++] = block;
    return;
  }
  delete[] block;
}

platform::DosCode ReadAhead::ReadMiss(platform::File& file, std::uint64_t offset, std::size_t recSize,
                                      std::uint8_t* buffer, std::size_t* transferred) {
  *transferred = 0;
  // A miss within one block ahead of the buffer, in the scan's direction,
  // continues the scan: the next block is twice as long (in whole records).
  // A miss next to the last lone record starts a scan there, in the
  // direction the two give. Any other miss reads the record alone and keeps
  // the buffer: a scan meets lone records now and then (an index's inner
  // pages among its leaves, behind the scan or far from it) and goes on
  // after them.
  const std::size_t reach = std::max(block_, recSize);
  std::size_t block = 0;
  int direction = Continues(offset, recSize, start_, size_, reach);
  if (direction != 0 && direction == direction_) {
    if (!mapTried_) {
      mapTried_ = true;
      map_ = file.MapForReading();
      if (map_ != nullptr && offset <= map_->Length() && recSize <= map_->Length() - offset &&
          map_->CopyOut(offset, buffer, recSize)) {
        *transferred = recSize;
        return platform::dos::kOk;
      }
      map_.reset();
    }
    block = std::min(2 * reach, kMaxBlock);
  } else {
    direction = Continues(offset, recSize, loneStart_, loneSize_, recSize);
    if (direction == 0) {
      const platform::DosCode code = file.ReadAt(offset, buffer, recSize, transferred);
      loneStart_ = offset;
      loneSize_ = code == platform::dos::kOk ? *transferred : 0;
      return code;
    }
    block = 2 * recSize;
  }
  block = std::max<std::size_t>(1, block / recSize) * recSize;
  std::uint64_t from = offset;
  if (direction < 0) {  // backwards: the block ends with the record
    const std::uint64_t last = offset + recSize;
    from = last > block ? last - block : 0;
    block = static_cast<std::size_t>(last - from);
  }
  if (block > capacity_) {
    // The room grows to kMaxBlock at once when one is kept, and to
    // kMaxBlock (to be kept later) when the block needs more than half of
    // it; a small block gets what it needs.
    std::uint8_t* room = nullptr;
    if (!keptGone && kept.count > 0) {
      room = kept.blocks[--kept.count];
      capacity_ = kMaxBlock;
    } else {
      capacity_ = block > kMaxBlock / 2 ? kMaxBlock : block;
      room = new std::uint8_t[capacity_];
    }
    bytes_ = std::unique_ptr<std::uint8_t[], ReleaseReadBlock>(room, ReleaseReadBlock{capacity_});
  }
  size_ = 0;
  std::size_t got = 0;
  const platform::DosCode code = file.ReadAt(from, bytes_.get(), block, &got);
  if (code != platform::dos::kOk) {
    Forget();
    return code;
  }
  size_ = std::min(got, block);
  start_ = from;
  block_ = block;
  direction_ = direction;
  loneSize_ = 0;
  const std::uint64_t skip = offset - from;
  if (got > skip) {
    *transferred = static_cast<std::size_t>(std::min<std::uint64_t>(recSize, got - skip));
    std::memcpy(buffer, bytes_.get() + skip, *transferred);
  }
  return platform::dos::kOk;
}

void ReadAhead::Forget() {
  size_ = 0;
  start_ = 0;
  block_ = 0;
  direction_ = 0;
  loneStart_ = 0;
  loneSize_ = 0;
}

void ReadAhead::Written(std::uint64_t offset, const std::uint8_t* bytes, std::size_t size) {
  const std::uint64_t end = start_ + size_;
  const std::uint64_t from = std::max(offset, start_);
  const std::uint64_t to = std::min(offset + size, end);
  if (size_ == 0 || from >= to) return;
  std::memcpy(bytes_.get() + (from - start_), bytes + (from - offset), static_cast<std::size_t>(to - from));
}

}  // namespace keyfiles

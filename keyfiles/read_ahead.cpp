#include "keyfiles/read_ahead.h"

#include <algorithm>
#include <cstring>

namespace keyfiles {

platform::DosCode ReadAhead::Read(platform::File& file, std::uint64_t offset, std::size_t recSize,
                                  std::uint8_t* buffer, std::size_t* transferred) {
  *transferred = 0;
  const std::uint64_t end = start_ + bytes_.size();
  if (!bytes_.empty() && offset >= start_ && offset + recSize <= end) {
    std::memcpy(buffer, bytes_.data() + (offset - start_), recSize);
    *transferred = recSize;
    return platform::dos::kOk;
  }
  // A miss within one block of the buffer's edge continues a scan: the next
  // block is twice as long (in whole records). Any other miss reads the
  // record alone.
  const std::size_t reach = std::max(block_, recSize);
  const bool forward = !bytes_.empty() && offset >= end && offset < end + reach;
  const bool backward = !bytes_.empty() && offset < start_ && offset + recSize + reach > start_;
  std::size_t block = recSize;
  if (forward || backward) {
    const std::size_t records = std::max<std::size_t>(1, std::min(2 * reach, kMaxBlock) / recSize);
    block = std::max(recSize, records * recSize);
  }
  std::uint64_t from = offset;
  if (backward) {
    const std::uint64_t last = offset + recSize;
    from = last > block ? last - block : 0;
    block = static_cast<std::size_t>(last - from);
  }
  bytes_.resize(block);
  std::size_t got = 0;
  const platform::DosCode code = file.ReadAt(from, bytes_.data(), block, &got);
  if (code != platform::dos::kOk) {
    bytes_.clear();
    block_ = 0;
    return code;
  }
  bytes_.resize(got);
  start_ = from;
  block_ = block;
  const std::uint64_t skip = offset - from;
  if (got > skip) {
    *transferred = static_cast<std::size_t>(std::min<std::uint64_t>(recSize, got - skip));
    std::memcpy(buffer, bytes_.data() + skip, *transferred);
  }
  return platform::dos::kOk;
}

void ReadAhead::Written(std::uint64_t offset, const std::uint8_t* bytes, std::size_t size) {
  const std::uint64_t end = start_ + bytes_.size();
  const std::uint64_t from = std::max(offset, start_);
  const std::uint64_t to = std::min(offset + size, end);
  if (bytes_.empty() || from >= to) return;
  std::memcpy(bytes_.data() + (from - start_), bytes + (from - offset), static_cast<std::size_t>(to - from));
}

}  // namespace keyfiles

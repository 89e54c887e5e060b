// A read-only map of an open file's first bytes, for a reader that scans a
// file under its lock (a listing, a station load): records are copied out
// of the page cache without a read call and without the kernel's copy into
// a buffer first.
//
// Only where the file system has one page cache for every process that
// writes the file (a local disk): there a write through any descriptor is
// in the map at once. A network or FUSE client may hold pages another
// machine has changed since; such files are read with pread (whose cache
// cached_pages.h drops), never mapped.
//
// A file cut short behind the map (by a process that ignores the lock)
// would fault on the bytes that are gone: CopyOut catches that fault and
// answers false, so the caller reads the file again as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

struct FileSystemTraits;

// Whether files of a file system with `traits` may be mapped for reading.
bool ReadOnlyMapAllowed(const FileSystemTraits& traits);

// Files shorter than this are not mapped: a scan reads them in a few
// block reads, which cost less than a map's set-up, page faults and
// tear-down (a station of 2000 items loads faster without one).
inline constexpr std::uint64_t kSmallestMappedFile = 1024 * 1024;

class ReadOnlyMap {
 public:
  // The first `length` bytes of the open file `fd`; nullptr when the file
  // cannot be mapped (length 0, no memory, a file that offers no map).
  static std::unique_ptr<ReadOnlyMap> Of(int fd, std::uint64_t length);
  ~ReadOnlyMap();
  ReadOnlyMap(const ReadOnlyMap&) = delete;
  ReadOnlyMap& operator=(const ReadOnlyMap&) = delete;

  std::uint64_t Length() const { return length_; }
  // Copies `size` bytes at `offset` (inside Length) into `buffer`; false
  // when the file no longer holds them (nothing is then known of `buffer`).
  bool CopyOut(std::uint64_t offset, void* buffer, std::size_t size) const;

 private:
  ReadOnlyMap(const std::uint8_t* bytes, std::uint64_t length) : bytes_(bytes), length_(length) {}
  const std::uint8_t* bytes_;
  std::uint64_t length_;
};

}  // namespace platform

// The bytes of shared files, for the tests of all-or-nothing changes: a
// file read whole, the free chain of a data file, and the lock taken the
// way the next holder would.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/file_system.h"
#include "sharing/shared_change.h"

namespace sharedcheck {

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  std::uint8_t buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(f);
  return bytes;
}

// The records of a data file on the free chain (walked from the header,
// at most FreeCount steps).
inline std::set<std::int32_t> FreeRecords(const std::vector<std::uint8_t>& bytes, std::size_t recLen) {
  std::set<std::int32_t> free;
  if (bytes.size() < recLen) return free;
  std::int32_t next = platform::LoadI32(bytes.data());
  const std::int32_t count = platform::LoadI32(bytes.data() + 4);
  for (std::int32_t i = 0; i < count && next > 0; ++i) {
    if (static_cast<std::size_t>(next) * recLen + 4 > bytes.size()) break;
    free.insert(next);
    next = platform::LoadI32(bytes.data() + static_cast<std::size_t>(next) * recLen);
  }
  return free;
}

// Takes the store's lock the way the next desk would (rolling back a change
// that did not finish) and gives it back.
inline void AsNextHolder(const std::string& guarded) {
  const sharing::SharedRead read(platform::FileSystem::Posix(), guarded, sharing::SyncPolicy{});
}

}  // namespace sharedcheck

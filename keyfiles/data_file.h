// Data files: fixed-length records addressed by record number, record 0 a
// header, deleted records chained into a free list that AddRec reuses
// (most recently freed first) before the file grows.
//
// Header record (record 0), little-endian:
//   OFFSET SIZE FIELD
//   0      4    FreeHead   first free record, -1 when the chain is empty
//   4      4    FreeCount  records in the free chain
//   8      4    RootRef    root page of an index file, 0 in plain data files
//   12     2    RecSize    record length in bytes (unsigned)
//   14     ..   zero up to RecSize
// A free record holds in its first 4 bytes the next free record (or -1).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "keyfiles/engine.h"
#include "keyfiles/read_ahead.h"
#include "platform/file_system.h"

namespace keyfiles {

inline constexpr std::size_t kHeaderFreeHead = 0;
inline constexpr std::size_t kHeaderFreeCount = 4;
inline constexpr std::size_t kHeaderRootRef = 8;
inline constexpr std::size_t kHeaderRecSize = 12;
inline constexpr std::size_t kHeaderSize = 14;
static_assert(kHeaderRecSize + 2 == kHeaderSize);

// Longest file name kept in a handle for the error report (the file itself
// is opened by its whole name).
inline constexpr std::size_t kMaxFileNameKept = 66;

// The handle of an open data file; owned by the caller, filled by MakeFile
// or OpenFile, emptied by CloseFile. The header lives here while the file
// is open; record 0 on disk is written by FlushFile and CloseFile only.
struct DataFile {
  std::unique_ptr<platform::File> file;
  // The name the error report gives: as passed to the open call (or the
  // name shown for it, see MakeFile), at most 66 characters.
  std::string name;
  // -1 while closed too: a record operation on a handle whose open or
  // create failed then reaches the file and reports 103 "File not open".
  std::int32_t FreeHead = -1;
  std::int32_t FreeCount = 0;
  std::int32_t RootRef = 0;
  std::uint16_t RecSize = 0;
  std::int32_t RecCount = 0;  // records in the file, header and free ones included
  // Opened for reading only (OpenFileReadOnly): CloseFile and FlushFile
  // write no header, and any write is refused by the file (a fatal error).
  bool ReadOnly = false;
  ReadAhead readAhead;        // blocks read by a scan, while the file is open
  // The header fields as record 0 on disk holds them (read at the open or
  // written since), so that a close that changed none of them writes nothing.
  std::array<std::uint8_t, kHeaderSize> diskHeader{};
  bool diskHeaderKnown = false;
};

// `shownName`, when not empty, is the name the error report gives for the
// file instead of `name`: the name a user knows the file by where it is
// opened through a path of the system's own (a directory held open).
void MakeFile(DataFile& file, const std::string& name, std::uint16_t recLen, const std::string& shownName = {});
void OpenFile(DataFile& file, const std::string& name, std::uint16_t recLen, const std::string& shownName = {});
// OpenFile for a reader that changes nothing (the shell's user check):
// needs no write permission and leaves the file's contents and times as
// they are. Registers as "OpenFile".
void OpenFileReadOnly(DataFile& file, const std::string& name, std::uint16_t recLen,
                      const std::string& shownName = {});
// The same through `files` in place of the machine's: the files
// of a change of a shared file are opened through the change
// (sharing::SharedChange::Files), the files of a read through the read,
// a program's own files through its network (stores::Network::Files).
void MakeFile(DataFile& file, platform::FileSystem& files, const std::string& name, std::uint16_t recLen,
              const std::string& shownName = {});
void OpenFile(DataFile& file, platform::FileSystem& files, const std::string& name, std::uint16_t recLen,
              const std::string& shownName = {});
void OpenFileReadOnly(DataFile& file, platform::FileSystem& files, const std::string& name, std::uint16_t recLen,
                      const std::string& shownName = {});
void CloseFile(DataFile& file);
void FlushFile(DataFile& file);
// Stores `buffer` (RecSize bytes) in a new record and returns its number.
void AddRec(DataFile& file, DataRef& ref, const std::uint8_t* buffer);
void DeleteRec(DataFile& file, DataRef ref);
void GetRec(DataFile& file, DataRef ref, std::uint8_t* buffer);
// GetRec of `count` records one after another from `ref` into `buffer`
// (count * RecSize bytes), in one transfer where it can be read whole; a
// run that cannot is read record by record, so that a failure is reported
// for the record it met. Registers as "GetRec".
void GetRecs(DataFile& file, DataRef ref, std::int32_t count, std::uint8_t* buffer);
void PutRec(DataFile& file, DataRef ref, const std::uint8_t* buffer);
std::int32_t FileRecCount(const DataFile& file);
std::int32_t UsedRecCount(const DataFile& file);

}  // namespace keyfiles

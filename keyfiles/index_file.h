// Index files: B-trees of order 11 mapping keys (counted strings of up to
// 16 characters) to data references, kept in a data file whose records are
// pages. The header's RootRef holds the root page, its free chain the
// released pages.
//
// Page record for key length k (little-endian), (k + 9) * 22 + 5 bytes:
//   OFFSET              SIZE   FIELD
//   0                   1      ItemCount  items in use, 0..22
//   1                   4      LeftRef    page of the keys below item 1; 0 in a leaf
//   5 + (i-1)(k+9)      4      item i DataRef
//   9 + (i-1)(k+9)      4      item i RightRef  page of the keys after item i
//   13 + (i-1)(k+9)     k + 1  item i Key (counted string of capacity k)
// Keys compare as unsigned bytes, a shorter key before its extensions; with
// duplicates allowed equal keys are ordered by DataRef (signed).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "keyfiles/data_file.h"

namespace keyfiles {

// Page record length on disk for key length k.
constexpr std::uint16_t PageRecSize(int keyLen) { return static_cast<std::uint16_t>((keyLen + 9) * PageItems + 5); }
static_assert(PageRecSize(16) == 555);
static_assert(PageRecSize(10) == 423);

// Levels the position path can follow. A tree of 12 levels would need more
// than 2^31 pages, so every tree a 32-bit record number can address fits.
inline constexpr int MaxDepth = 12;

struct PathStep {
  std::int32_t page = 0;
  std::int32_t item = 0;
};

// The handle of an open index file; owned by the caller. Pages of the index
// in the page stack name their handle, so a handle stays where it is while
// open (no copy, no move); one that dies while open drops its pages
// unwritten, as the end of the program would.
struct IndexFile {
  IndexFile() = default;
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;
  ~IndexFile();

  DataFile data;  // the page file
  bool AllowDups = false;
  std::uint8_t KeyLen = 0;
  std::int32_t Root = 0;
  std::int32_t PathDepth = 0;  // 0 = no position
  std::array<PathStep, MaxDepth + 1> Path{};  // steps 1..PathDepth
};

// `shownName`: as for MakeFile and OpenFile.
void MakeIndex(IndexFile& index, const std::string& name, std::uint8_t keyLen, std::uint8_t dups,
               const std::string& shownName = {});
void OpenIndex(IndexFile& index, const std::string& name, std::uint8_t keyLen, std::uint8_t dups,
               const std::string& shownName = {});
// OpenIndex for reading only (see OpenFileReadOnly); registers as
// "OpenIndex". Adding or deleting keys through it is a fatal error.
void OpenIndexReadOnly(IndexFile& index, const std::string& name, std::uint8_t keyLen, std::uint8_t dups,
                       const std::string& shownName = {});
// The same through `files` (see OpenFile).
void MakeIndex(IndexFile& index, platform::FileSystem& files, const std::string& name, std::uint8_t keyLen,
               std::uint8_t dups, const std::string& shownName = {});
void OpenIndex(IndexFile& index, platform::FileSystem& files, const std::string& name, std::uint8_t keyLen,
               std::uint8_t dups, const std::string& shownName = {});
void OpenIndexReadOnly(IndexFile& index, platform::FileSystem& files, const std::string& name, std::uint8_t keyLen,
                       std::uint8_t dups, const std::string& shownName = {});
void CloseIndex(IndexFile& index);
// `key` is cut in place to KeyLen first. CallOK false: an equal entry exists.
void AddKey(IndexFile& index, DataRef dataRef, std::string& key);
// `key` is cut in place to KeyLen first. With duplicates `dataRef` selects
// the entry; on return it holds the removed entry's reference. CallOK false:
// no equal entry.
void DeleteKey(IndexFile& index, DataRef& dataRef, std::string& key);
// Move to the next / previous entry in key order; CallOK false past the end
// (the position is then cleared). On an empty tree the outputs stay as they were.
void NextKey(IndexFile& index, DataRef& dataRef, std::string& key);
void PrevKey(IndexFile& index, DataRef& dataRef, std::string& key);
// PrevKey for a walk that needs only the record numbers (a listing that
// reads every record): the key is not copied out.
void PrevKey(IndexFile& index, DataRef& dataRef);
void ResetKeyPos(IndexFile& index);

}  // namespace keyfiles

// The in-memory page image of the page stack and its items.
//
// Page image (always keys of 16 characters), 555 bytes:
//   OFFSET          SIZE  FIELD
//   0               1     ItemCount
//   1               4     LeftRef
//   5 + 25(i-1)     4     item i DataRef
//   9 + 25(i-1)     4     item i RightRef
//   13 + 25(i-1)    17    item i Key (counted string, capacity 16)
// On disk the items are KeyLen + 9 bytes long (see index_file.h); the page
// stack expands and compacts them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "keyfiles/engine.h"
#include "platform/bytes.h"

namespace keyfiles::detail {

inline constexpr std::size_t kPageItemCount = 0;
inline constexpr std::size_t kPageLeftRef = 1;
inline constexpr std::size_t kPageItems = 5;
inline constexpr std::size_t kItemSize = 25;
inline constexpr std::size_t kItemDataRef = 0;
inline constexpr std::size_t kItemRightRef = 4;
inline constexpr std::size_t kItemKey = 8;
inline constexpr std::size_t kPageImageSize = kPageItems + PageItems * kItemSize;
static_assert(kPageImageSize == 555);
static_assert(kItemKey + MaxKeyLen + 1 == kItemSize);

using PageImage = std::array<std::uint8_t, kPageImageSize>;
using ItemBytes = std::array<std::uint8_t, kItemSize>;

// Raised when a page's contents make no sense (an item index outside
// 1..22): code 1006 at a check point naming the index file.
[[noreturn]] void PageDamaged(std::int32_t page);

inline int ItemCount(const std::uint8_t* page) { return page[kPageItemCount]; }
inline void SetItemCount(std::uint8_t* page, int count) {
  if (count < 0 || count > PageItems) PageDamaged(0);
  page[kPageItemCount] = static_cast<std::uint8_t>(count);
}
inline std::int32_t LeftRef(const std::uint8_t* page) { return platform::LoadI32(page + kPageLeftRef); }
inline void SetLeftRef(std::uint8_t* page, std::int32_t ref) { platform::StoreI32(page + kPageLeftRef, ref); }

// Item i (1..22) of a page image.
inline std::uint8_t* Item(std::uint8_t* page, int i) {
  if (i < 1 || i > PageItems) PageDamaged(0);
  return page + kPageItems + static_cast<std::size_t>(i - 1) * kItemSize;
}
inline std::int32_t ItemDataRef(const std::uint8_t* item) { return platform::LoadI32(item + kItemDataRef); }
inline std::int32_t ItemRightRef(const std::uint8_t* item) { return platform::LoadI32(item + kItemRightRef); }
inline void SetItemRightRef(std::uint8_t* item, std::int32_t ref) { platform::StoreI32(item + kItemRightRef, ref); }

// The child between item i and i + 1: LeftRef for 0, else item i's RightRef.
inline std::int32_t ChildRef(std::uint8_t* page, int i) { return i == 0 ? LeftRef(page) : ItemRightRef(Item(page, i)); }

// Moves `n` items from position `from` to position `to` inside one page
// (ranges may overlap). Positions are checked.
inline void MoveItems(std::uint8_t* page, int to, int from, int n) {
  if (n <= 0) return;
  if (to < 1 || from < 1 || to + n - 1 > PageItems || from + n - 1 > PageItems) PageDamaged(0);
  std::memmove(Item(page, to), Item(page, from), static_cast<std::size_t>(n) * kItemSize);
}
inline void CopyItem(std::uint8_t* dst, const std::uint8_t* src) {
  if (dst != src) std::memmove(dst, src, kItemSize);
}

// Compares a search entry with an item: keys as unsigned bytes, the shorter
// first when one begins the other; with duplicates, then the data
// references as signed numbers. The stored length is clamped to `keyLen`.
inline int CompareEntry(const std::string& key, std::int32_t dataRef, const std::uint8_t* item, int keyLen,
                        bool dups) {
  const std::uint8_t* stored = item + kItemKey;
  const std::size_t storedLen = std::min<std::size_t>(stored[0], static_cast<std::size_t>(keyLen));
  const std::size_t common = std::min(storedLen, key.size());
  const int c = common == 0 ? 0 : std::memcmp(key.data(), stored + 1, common);
  if (c != 0) return c < 0 ? -1 : 1;
  if (key.size() != storedLen) return key.size() < storedLen ? -1 : 1;
  if (!dups) return 0;
  const std::int32_t other = ItemDataRef(item);
  return dataRef < other ? -1 : (dataRef > other ? 1 : 0);
}

// Builds an item from a key (already cut to its length), data reference and
// right reference; key bytes past the length are zero.
inline void MakeItem(ItemBytes& item, const std::string& key, std::int32_t dataRef, std::int32_t rightRef) {
  item.fill(0);
  platform::StoreI32(item.data() + kItemDataRef, dataRef);
  platform::StoreI32(item.data() + kItemRightRef, rightRef);
  const std::size_t len = std::min<std::size_t>(key.size(), MaxKeyLen);
  item[kItemKey] = static_cast<std::uint8_t>(len);
  if (len != 0) std::memcpy(item.data() + kItemKey + 1, key.data(), len);
}

}  // namespace keyfiles::detail

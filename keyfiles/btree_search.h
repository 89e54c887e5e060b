// Helpers shared by the B-tree routines: the binary search of one page and
// the depth bound that stops a walk through a damaged (cyclic) tree.
#pragma once

#include <cstdint>
#include <string>

#include "keyfiles/index_file.h"
#include "keyfiles/page_layout.h"

namespace keyfiles::detail {

struct SearchResult {
  int left;   // L
  int right;  // R: the entry belongs after item R; child to follow = ChildRef(R)
  bool found; // item R + 1 equals the search entry
};

// L := 1, R := ItemCount; halve until R < L. Equal entries move both ends,
// so L - R = 2 marks a hit at item R + 1.
inline SearchResult SearchPage(std::uint8_t* page, const std::string& key, std::int32_t dataRef, int keyLen,
                               bool dups) {
  int l = 1;
  int r = ItemCount(page);
  while (r >= l) {
    const int k = (l + r) / 2;
    const int c = CompareEntry(key, dataRef, Item(page, k), keyLen, dups);
    if (c <= 0) r = k - 1;
    if (c >= 0) l = k + 1;
  }
  return SearchResult{l, r, l - r == 2};
}

// The most levels a tree in a file of `recCount` records can have: a tree
// of d levels holds at least 1 + 2 * (12^(d-1) - 1) / 11 pages. A walk that
// goes deeper follows a cycle.
int DepthBound(std::int32_t recCount);

// Raised when a walk goes deeper than DepthBound (code 1006).
[[noreturn]] void TreeTooDeep(IndexFile& index, std::int32_t page);

// Cuts the caller's key to the index's key length.
inline void CutKey(IndexFile& index, std::string& key) {
  if (key.size() > index.KeyLen) key.resize(index.KeyLen);
}

}  // namespace keyfiles::detail

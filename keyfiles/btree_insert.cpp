// AddKey: insertion into the B-tree, splitting full pages on the way back
// up; the tree grows only at the root.
#include <cstring>

#include "keyfiles/btree_search.h"
#include "keyfiles/engine_state.h"
#include "keyfiles/error_report.h"
#include "keyfiles/index_file.h"
#include "keyfiles/page_stack.h"

namespace keyfiles {

namespace {

using detail::ItemBytes;

struct Insertion {
  IndexFile& index;
  const std::string& key;
  DataRef dataRef;
  int depthBound;
  ItemBytes up{};       // the item passed up to the caller's page
  bool passUp = false;
};

// Puts `item` at position r + 1 of page `p` (slot `slot`), or splits the page
// when it is full and passes its middle item up.
void PlaceItem(Insertion& ins, std::int32_t p, int r) {
  const int slot = detail::FetchPage(ins.index, p);
  std::uint8_t* page = detail::SlotImage(slot);
  const int count = detail::ItemCount(page);
  if (count < PageItems) {
    detail::MoveItems(page, r + 2, r + 1, count - r);
    detail::CopyItem(detail::Item(page, r + 1), ins.up.data());
    detail::SetItemCount(page, count + 1);
    detail::MarkDirty(slot);
    ins.passUp = false;
    return;
  }
  // Split: of the 23 items in order, 1..11 stay, 12 goes up, 13..23 move to
  // the new page N.
  // P was touched just now, so the new page never takes its slot and the
  // order of the stack ends with P, then N.
  std::int32_t n = 0;
  const int newSlot = detail::NewPage(ins.index, n);
  std::uint8_t* right = detail::SlotImage(newSlot);
  std::array<ItemBytes, PageItems + 2> all{};  // items 1..23
  for (int i = 1, j = 1; i <= PageItems + 1; ++i) {
    if (i == r + 1) {
      all[static_cast<std::size_t>(i)] = ins.up;
    } else {
      std::memcpy(all[static_cast<std::size_t>(i)].data(), detail::Item(page, j), detail::kItemSize);
      ++j;
    }
  }
  for (int i = 1; i <= MinPageItems; ++i) {
    std::memcpy(detail::Item(page, i), all[static_cast<std::size_t>(i)].data(), detail::kItemSize);
    std::memcpy(detail::Item(right, i), all[static_cast<std::size_t>(i + MinPageItems + 1)].data(), detail::kItemSize);
  }
  ItemBytes middle = all[MinPageItems + 1];
  detail::SetLeftRef(right, detail::ItemRightRef(middle.data()));
  detail::SetItemRightRef(middle.data(), n);
  detail::SetItemCount(page, MinPageItems);
  detail::SetItemCount(right, MinPageItems);
  detail::MarkDirty(slot);
  detail::MarkDirty(newSlot);
  ins.up = middle;
  ins.passUp = true;
}

void InsertInto(Insertion& ins, std::int32_t p, int depth) {
  if (p == 0) {
    detail::MakeItem(ins.up, ins.key, ins.dataRef, 0);
    ins.passUp = true;
    return;
  }
  if (depth > ins.depthBound) detail::TreeTooDeep(ins.index, p);
  const int slot = detail::FetchPage(ins.index, p);
  std::uint8_t* page = detail::SlotImage(slot);
  const auto found = detail::SearchPage(page, ins.key, ins.dataRef, ins.index.KeyLen, ins.index.AllowDups);
  if (found.found) {
    detail::SetCallOK(false);
    ins.passUp = false;
    return;
  }
  const std::int32_t child = detail::ChildRef(page, found.right);
  InsertInto(ins, child, depth + 1);
  if (ins.passUp) PlaceItem(ins, p, found.right);
}

}  // namespace

void AddKey(IndexFile& index, DataRef dataRef, std::string& key) {
  RoutineName routine("AddKey");
  detail::CutKey(index, key);
  detail::SetCallOK(true);
  Insertion ins{index, key, dataRef, detail::DepthBound(index.data.RecCount)};
  InsertInto(ins, index.Root, 1);
  if (ins.passUp) {
    std::int32_t rootPage = 0;
    const int slot = detail::NewPage(index, rootPage);
    std::uint8_t* page = detail::SlotImage(slot);
    detail::SetItemCount(page, 1);
    detail::SetLeftRef(page, index.Root);
    detail::CopyItem(detail::Item(page, 1), ins.up.data());
    detail::MarkDirty(slot);
    index.Root = rootPage;
  }
  index.PathDepth = 0;
}

}  // namespace keyfiles

// DeleteKey: removal from the B-tree. An entry of an inner page is replaced
// by its predecessor from a leaf; a page left with 10 items borrows from or
// merges with a sibling (the right one unless it is the last child).
#include "keyfiles/btree_search.h"
#include "keyfiles/engine_state.h"
#include "keyfiles/error_report.h"
#include "keyfiles/index_file.h"
#include "keyfiles/page_stack.h"

namespace keyfiles {

namespace {

using detail::ChildRef;
using detail::CopyItem;
using detail::ItemCount;
using detail::FetchPage;
using detail::Item;
using detail::MarkDirty;
using detail::SlotImage;

struct Deletion {
  IndexFile& index;
  const std::string& key;
  DataRef& dataRef;
  int depthBound;
};

// Child q (child index s of page p) holds one item too few: borrow from a
// sibling or merge with it. Returns whether p is now too small.
bool Repair(Deletion& del, std::int32_t p, std::int32_t q, int s) {
  IndexFile& index = del.index;
  bool tooSmall = false;
  // P is still in hand from the caller; only the fetches the repair itself
  // makes change the order of the page stack.
  int ps = detail::HeldPage(index, p);
  const int pCount = ItemCount(SlotImage(ps));
  if (s < pCount) {
    s = s + 1;
    const std::int32_t b = detail::ItemRightRef(Item(SlotImage(ps), s));
    ps = FetchPage(index, p);
    const int qs = FetchPage(index, q);
    const int bs = FetchPage(index, b);
    std::uint8_t* pp = SlotImage(ps);
    std::uint8_t* qp = SlotImage(qs);
    std::uint8_t* bp = SlotImage(bs);
    const int bCount = ItemCount(bp);
    const int m = (bCount - 10) / 2;
    CopyItem(Item(qp, 11), Item(pp, s));
    detail::SetItemRightRef(Item(qp, 11), detail::LeftRef(bp));
    if (m > 0) {
      for (int i = 1; i <= m - 1; ++i) CopyItem(Item(qp, 11 + i), Item(bp, i));
      CopyItem(Item(pp, s), Item(bp, m));
      detail::SetItemRightRef(Item(pp, s), b);
      detail::SetLeftRef(bp, detail::ItemRightRef(Item(bp, m)));
      detail::MoveItems(bp, 1, m + 1, bCount - m);
      detail::SetItemCount(bp, bCount - m);
      detail::SetItemCount(qp, 10 + m);
      MarkDirty(bs);
    } else {
      for (int i = 1; i <= 11; ++i) CopyItem(Item(qp, 11 + i), Item(bp, i));
      detail::SetItemCount(qp, PageItems);
      detail::MoveItems(pp, s, s + 1, pCount - s);
      detail::SetItemCount(pp, pCount - 1);
      detail::ReleasePage(bs);
      tooSmall = pCount - 1 < MinPageItems;
    }
    MarkDirty(qs);
  } else {
    if (s < 1) detail::PageDamaged(p);  // a page without items has no left sibling
    const std::int32_t b = ChildRef(SlotImage(ps), s - 1);
    const int bs = FetchPage(index, b);
    ps = detail::HeldPage(index, p);
    const int qs = detail::HeldPage(index, q);
    std::uint8_t* pp = SlotImage(ps);
    std::uint8_t* qp = SlotImage(qs);
    std::uint8_t* bp = SlotImage(bs);
    const int n = ItemCount(bp);
    const int m = (n - 10) / 2;
    if (m > 0) {
      detail::MoveItems(qp, 1 + m, 1, 10);
      CopyItem(Item(qp, m), Item(pp, s));
      detail::SetItemRightRef(Item(qp, m), detail::LeftRef(qp));
      for (int i = 1; i <= m - 1; ++i) CopyItem(Item(qp, i), Item(bp, n - m + 1 + i));
      detail::SetLeftRef(qp, detail::ItemRightRef(Item(bp, n - m + 1)));
      CopyItem(Item(pp, s), Item(bp, n - m + 1));
      detail::SetItemRightRef(Item(pp, s), q);
      detail::SetItemCount(bp, n - m);
      detail::SetItemCount(qp, 10 + m);
      MarkDirty(qs);
    } else {
      CopyItem(Item(bp, 12), Item(pp, s));
      detail::SetItemRightRef(Item(bp, 12), detail::LeftRef(qp));
      for (int i = 1; i <= 10; ++i) CopyItem(Item(bp, 12 + i), Item(qp, i));
      detail::SetItemCount(bp, PageItems);
      detail::SetItemCount(pp, pCount - 1);
      detail::ReleasePage(qs);
      tooSmall = pCount - 1 < MinPageItems;
    }
    MarkDirty(bs);
  }
  MarkDirty(ps);
  return tooSmall;
}

// Replaces item k of page p by its predecessor, the last item of the
// rightmost leaf below page v. Returns whether v is left too small.
bool ReplaceByPredecessor(Deletion& del, std::int32_t p, int k, std::int32_t v, int depth) {
  if (depth > del.depthBound) detail::TreeTooDeep(del.index, v);
  const int vs = FetchPage(del.index, v);
  const int n = ItemCount(SlotImage(vs));
  const std::int32_t w = ChildRef(SlotImage(vs), n);
  if (w != 0) {
    if (ReplaceByPredecessor(del, p, k, w, depth + 1)) return Repair(del, v, w, n);
    return false;
  }
  // V was touched just now, so fetching P cannot take its slot.
  const int ps = FetchPage(del.index, p);
  std::uint8_t* pp = SlotImage(ps);
  std::uint8_t* vp = SlotImage(vs);
  if (n < 1) detail::PageDamaged(v);
  std::uint8_t* last = Item(vp, n);
  detail::SetItemRightRef(last, detail::ItemRightRef(Item(pp, k)));
  CopyItem(Item(pp, k), last);
  detail::SetItemCount(vp, n - 1);
  MarkDirty(ps);
  MarkDirty(vs);
  return n - 1 < MinPageItems;
}

// Deletes the entry from the subtree at p. Returns whether p is left too small.
bool DeleteFrom(Deletion& del, std::int32_t p, int depth) {
  if (p == 0) {
    detail::SetCallOK(false);
    return false;
  }
  if (depth > del.depthBound) detail::TreeTooDeep(del.index, p);
  const int slot = FetchPage(del.index, p);
  std::uint8_t* page = SlotImage(slot);
  const auto found = detail::SearchPage(page, del.key, del.dataRef, del.index.KeyLen, del.index.AllowDups);
  const std::int32_t q = ChildRef(page, found.right);
  if (found.found) {
    const int k = found.right + 1;
    del.dataRef = detail::ItemDataRef(Item(page, k));
    if (q == 0) {
      const int count = ItemCount(page);
      detail::MoveItems(page, k, k + 1, count - k);
      detail::SetItemCount(page, count - 1);
      MarkDirty(slot);
      return count - 1 < MinPageItems;
    }
    if (ReplaceByPredecessor(del, p, k, q, depth + 1)) return Repair(del, p, q, found.right);
    return false;
  }
  if (DeleteFrom(del, q, depth + 1)) return Repair(del, p, q, found.right);
  return false;
}

}  // namespace

void DeleteKey(IndexFile& index, DataRef& dataRef, std::string& key) {
  RoutineName routine("DeleteKey");
  detail::CutKey(index, key);
  detail::SetCallOK(true);
  Deletion del{index, key, dataRef, detail::DepthBound(index.data.RecCount)};
  if (DeleteFrom(del, index.Root, 1)) {
    const int slot = FetchPage(index, index.Root);
    std::uint8_t* page = SlotImage(slot);
    if (ItemCount(page) == 0) {
      index.Root = detail::LeftRef(page);
      detail::ReleasePage(slot);
    }
  }
  index.PathDepth = 0;
}

}  // namespace keyfiles

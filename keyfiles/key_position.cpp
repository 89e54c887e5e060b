// NextKey / PrevKey: walking the entries in key order along the position
// path, one step per level. The path is as deep as any tree the engine can
// build (MaxDepth); a walk deeper than the file can hold is damage.
#include "keyfiles/btree_search.h"
#include "keyfiles/engine_state.h"
#include "keyfiles/error_report.h"
#include "keyfiles/index_file.h"
#include "keyfiles/page_stack.h"

namespace keyfiles {

namespace {

using detail::ChildRef;
using detail::ItemCount;
using detail::FetchPathPage;
using detail::SlotImage;

PathStep& Step(IndexFile& index, int depth) { return index.Path[static_cast<std::size_t>(depth)]; }

void Push(IndexFile& index, int bound, std::int32_t page) {
  if (index.PathDepth >= bound) {
    index.PathDepth = 0;
    detail::TreeTooDeep(index, page);
  }
  ++index.PathDepth;
  Step(index, index.PathDepth) = PathStep{page, 0};
}

// The item of the deepest step, from `image`: that step's page, fetched
// last (so still in its slot).
// No key is copied when `key` is none.
void ReturnItem(IndexFile& index, std::uint8_t* image, DataRef& dataRef, std::string* key) {
  const PathStep& step = Step(index, index.PathDepth);
  std::uint8_t* item = detail::Item(image, step.item);
  dataRef = detail::ItemDataRef(item);
  if (key == nullptr) return;
  const std::size_t len = std::min<std::size_t>(item[detail::kItemKey], index.KeyLen);
  key->assign(reinterpret_cast<const char*>(item + detail::kItemKey + 1), len);
}

}  // namespace

// Both walks keep `image`, the page of the deepest step as last fetched,
// so that the item returned needs no second look-up in the page stack.

void NextKey(IndexFile& index, DataRef& dataRef, std::string& key) {
  RoutineName routine("NextKey");
  const int bound = std::min(MaxDepth, detail::DepthBound(index.data.RecCount));
  std::int32_t x = index.Root;
  if (index.PathDepth != 0) {
    const PathStep& step = Step(index, index.PathDepth);
    x = ChildRef(SlotImage(FetchPathPage(index, step.page)), step.item);
  }
  while (x != 0) {
    Push(index, bound, x);
    x = detail::LeftRef(SlotImage(FetchPathPage(index, x)));
  }
  if (index.PathDepth != 0) {
    std::uint8_t* image = SlotImage(FetchPathPage(index, Step(index, index.PathDepth).page));
    int count = ItemCount(image);
    while (index.PathDepth > 1 && Step(index, index.PathDepth).item >= count) {
      --index.PathDepth;
      image = SlotImage(FetchPathPage(index, Step(index, index.PathDepth).page));
      count = ItemCount(image);
    }
    PathStep& step = Step(index, index.PathDepth);
    if (step.item < count) {
      ++step.item;
      ReturnItem(index, image, dataRef, &key);
    } else {
      index.PathDepth = 0;
    }
  }
  detail::SetCallOK(index.PathDepth != 0);
}

namespace {

void WalkBack(IndexFile& index, DataRef& dataRef, std::string* key) {
  const int bound = std::min(MaxDepth, detail::DepthBound(index.data.RecCount));
  std::int32_t x = index.Root;
  std::uint8_t* image = nullptr;
  if (index.PathDepth != 0) {
    PathStep& step = Step(index, index.PathDepth);
    if (step.item > 0) --step.item;  // a step is never below 0; guards a position left by damage
    image = SlotImage(FetchPathPage(index, step.page));
    x = ChildRef(image, step.item);
  }
  while (x != 0) {
    Push(index, bound, x);
    PathStep& step = Step(index, index.PathDepth);
    image = SlotImage(FetchPathPage(index, x));
    step.item = ItemCount(image);
    x = ChildRef(image, step.item);
  }
  if (index.PathDepth != 0) {
    while (index.PathDepth > 1 && Step(index, index.PathDepth).item <= 0) {
      --index.PathDepth;
      image = SlotImage(FetchPathPage(index, Step(index, index.PathDepth).page));
    }
    if (Step(index, index.PathDepth).item > 0) {
      ReturnItem(index, image, dataRef, key);
    } else {
      index.PathDepth = 0;
    }
  }
  detail::SetCallOK(index.PathDepth != 0);
}

}  // namespace

void PrevKey(IndexFile& index, DataRef& dataRef, std::string& key) {
  RoutineName routine("PrevKey");
  WalkBack(index, dataRef, &key);
}

void PrevKey(IndexFile& index, DataRef& dataRef) {
  RoutineName routine("PrevKey");
  WalkBack(index, dataRef, nullptr);
}

}  // namespace keyfiles

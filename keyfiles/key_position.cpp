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
using detail::FetchPage;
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

void ReturnItem(IndexFile& index, DataRef& dataRef, std::string& key) {
  const PathStep& step = Step(index, index.PathDepth);
  std::uint8_t* item = detail::Item(SlotImage(FetchPage(index, step.page)), step.item);
  dataRef = detail::ItemDataRef(item);
  const std::size_t len = std::min<std::size_t>(item[detail::kItemKey], index.KeyLen);
  key.assign(reinterpret_cast<const char*>(item + detail::kItemKey + 1), len);
}

}  // namespace

void NextKey(IndexFile& index, DataRef& dataRef, std::string& key) {
  RoutineName routine("NextKey");
  const int bound = std::min(MaxDepth, detail::DepthBound(index.data.RecCount));
  std::int32_t x = index.Root;
  if (index.PathDepth != 0) {
    const PathStep& step = Step(index, index.PathDepth);
    x = ChildRef(SlotImage(FetchPage(index, step.page)), step.item);
  }
  while (x != 0) {
    Push(index, bound, x);
    x = detail::LeftRef(SlotImage(FetchPage(index, x)));
  }
  if (index.PathDepth != 0) {
    int count = ItemCount(SlotImage(FetchPage(index, Step(index, index.PathDepth).page)));
    while (index.PathDepth > 1 && Step(index, index.PathDepth).item >= count) {
      --index.PathDepth;
      count = ItemCount(SlotImage(FetchPage(index, Step(index, index.PathDepth).page)));
    }
    PathStep& step = Step(index, index.PathDepth);
    if (step.item < count) {
      ++step.item;
      ReturnItem(index, dataRef, key);
    } else {
      index.PathDepth = 0;
    }
  }
  detail::SetCallOK(index.PathDepth != 0);
}

void PrevKey(IndexFile& index, DataRef& dataRef, std::string& key) {
  RoutineName routine("PrevKey");
  const int bound = std::min(MaxDepth, detail::DepthBound(index.data.RecCount));
  std::int32_t x = index.Root;
  if (index.PathDepth != 0) {
    PathStep& step = Step(index, index.PathDepth);
    if (step.item > 0) --step.item;  // a step is never below 0; guards a position left by damage
    x = ChildRef(SlotImage(FetchPage(index, step.page)), step.item);
  }
  while (x != 0) {
    Push(index, bound, x);
    PathStep& step = Step(index, index.PathDepth);
    std::uint8_t* page = SlotImage(FetchPage(index, x));
    step.item = ItemCount(page);
    x = ChildRef(page, step.item);
  }
  if (index.PathDepth != 0) {
    while (index.PathDepth > 1 && Step(index, index.PathDepth).item <= 0) {
      --index.PathDepth;
      FetchPage(index, Step(index, index.PathDepth).page);
    }
    if (Step(index, index.PathDepth).item > 0) {
      ReturnItem(index, dataRef, key);
    } else {
      index.PathDepth = 0;
    }
  }
  detail::SetCallOK(index.PathDepth != 0);
}

}  // namespace keyfiles

/*
 * Keeps recently used index pages in a fixed set of slots shared by all open indexes. A fetch
 * looks for the page by handle and page number; on a miss it takes the least recently used slot,
 * writes that slot's page back if it was changed, and reads the new one in memory layout. Callers
 * work on the image through the slot number and must call MarkDirty after a change, or the change
 * is dropped. A slot number is good only until a later fetch or NewPage refills that slot.
 */
#include "keyfiles/page_stack.h"

#include <algorithm>

#include "keyfiles/error_report.h"
#include "keyfiles/record_access.h"

namespace keyfiles::detail {

namespace {

struct Slot {
  PageImage image{};
  // Null marks a free slot, whose image and page number mean nothing.
  IndexFile* owner = nullptr;
  std::int32_t page = 0;
  bool dirty = false;
};

struct PageStack {
  std::array<Slot, PageStackSlots> slots{};
  // Slot numbers, least recently used first; each exactly once.
  std::array<int, PageStackSlots> StackOrder{};
  // The page last asked for, named when a page turns out damaged.
  const IndexFile* lastIndex = nullptr;
  std::int32_t lastPage = 0;
};

PageStack& Stack() {
  static PageStack stack;
  return stack;
}

// Makes `slot` the most recently used: with the order 2, 0, 1, 3, touching 0 gives 2, 1, 3, 0.
void Touch(int slot) {
  auto& order = Stack().StackOrder;
  auto it = std::find(order.begin(), order.end(), slot);
  std::rotate(it, it + 1, order.end());
}

std::size_t DiskItemSize(const IndexFile& index) { return static_cast<std::size_t>(index.KeyLen) + 9; }

// Disk layout -> memory layout, last item first so nothing is overwritten.
void Expand(std::uint8_t* image, const IndexFile& index) {
  // At full key length both layouts are the same. With KeyLen 10 an item takes 19 bytes on disk,
  // so item 22 moves from offset 404 to 530. Bytes past the 19 keep leftovers, so a key's length
  // must be held to KeyLen when read.
  if (index.KeyLen == MaxKeyLen) return;
  const std::size_t n = DiskItemSize(index);
  for (std::size_t i = PageItems; i >= 1; --i)
    std::memmove(image + kPageItems + kItemSize * (i - 1), image + kPageItems + (i - 1) * n, n);
}

// Memory layout -> disk layout, first item first.
void Compact(std::uint8_t* image, const IndexFile& index) {
  if (index.KeyLen == MaxKeyLen) return;
  const std::size_t n = DiskItemSize(index);
  for (std::size_t i = 1; i <= PageItems; ++i)
    std::memmove(image + kPageItems + (i - 1) * n, image + kPageItems + kItemSize * (i - 1), n);
}

// Compacts in place, so the image is in disk layout afterwards and no longer usable as a page.
// Callers clear the slot's owner first, so that no look-up finds it.
void WriteBack(Slot& slot, IndexFile& owner) {
  Compact(slot.image.data(), owner);
  RoutineName routine("PutRec");
  WriteRecord(owner.data, slot.page, slot.image.data());
}

// Reads page `page` of `index` into `image` in memory layout, checking the
// page number against the file and the item count against the page.
void ReadPage(IndexFile& index, std::int32_t page, std::uint8_t* image) {
  RoutineName routine("GetRec");
  // Checked before the read, so that a damaged link leads neither to the header (record 0) nor
  // past the end of the file.
  SetStatusCode(page < 1 || page >= index.data.RecCount ? codes::kIndexDamaged : platform::dos::kOk);
  CheckPoint(index.data.name, page);
  ReadRecord(index.data, page, image);
  if (image[kPageItemCount] > PageItems) SetStatusCode(codes::kIndexDamaged);
  CheckPoint(index.data.name, page);
  Expand(image, index);
}

// Whether `page` is one of the pages on the position path of `index`.
bool OnPath(const IndexFile& index, std::int32_t page) {
  for (int depth = 1; depth <= index.PathDepth && depth <= MaxDepth; ++depth) {
    if (index.Path[static_cast<std::size_t>(depth)].page == page) return true;
  }
  return false;
}

// The least recently used slot; with `walking`, the least recently used
// one that holds no page of that index's position path, when there is one.
int VictimSlot(const IndexFile* walking) {
  const auto& stack = Stack();
  if (walking != nullptr && walking->PathDepth > 0) {
    // Pages on the path are needed again when the walk climbs back up, so others go first. If the
    // path fills every slot, the oldest is taken after all.
    for (const int candidate : stack.StackOrder) {
      const Slot& slot = stack.slots[static_cast<std::size_t>(candidate)];
      if (slot.owner != walking || !OnPath(*walking, slot.page)) return candidate;
    }
  }
  return stack.StackOrder.front();
}

int TakeVictim(const IndexFile* walking = nullptr) {
  auto& stack = Stack();
  const int victim = VictimSlot(walking);
  Slot& slot = stack.slots[static_cast<std::size_t>(victim)];
  IndexFile* owner = slot.owner;
  slot.owner = nullptr;  // free while it is refilled: a failed read leaves no stale page
  // The page may belong to another index than the one asking, so it is written through its own
  // handle.
  if (slot.dirty && owner != nullptr) WriteBack(slot, *owner);
  slot.dirty = false;
  return victim;
}

}  // namespace

void PageDamaged(std::int32_t page) {
  const auto& stack = Stack();
  SetStatusCode(codes::kIndexDamaged);
  FatalError(stack.lastIndex != nullptr ? stack.lastIndex->data.name : std::string(),
             page != 0 ? page : stack.lastPage);
}

// Has to run before the first fetch: a new PageStack has only zeros in StackOrder, while Touch
// relies on finding each slot number there. Changed pages still held are dropped unwritten.
void ResetPageStack() {
  auto& stack = Stack();
  for (auto& slot : stack.slots) slot = Slot{};
  for (int i = 0; i < PageStackSlots; ++i) stack.StackOrder[static_cast<std::size_t>(i)] = i;
  stack.lastIndex = nullptr;
  stack.lastPage = 0;
}

namespace {

int Fetch(IndexFile& index, std::int32_t page, const IndexFile* walking) {
  auto& stack = Stack();
  // Set before the look-up, so that damage found later in the page's contents is reported with
  // this index and page.
  stack.lastIndex = &index;
  stack.lastPage = page;
  for (int i = 0; i < PageStackSlots; ++i) {
    const Slot& slot = stack.slots[static_cast<std::size_t>(i)];
    if (slot.owner == &index && slot.page == page) {
      Touch(i);
      return i;
    }
  }
  const int victim = TakeVictim(walking);
  Slot& slot = stack.slots[static_cast<std::size_t>(victim)];
  ReadPage(index, page, slot.image.data());
  // The slot gets its owner only after the read and its checks have passed.
  slot.owner = &index;
  slot.page = page;
  slot.dirty = false;
  Touch(victim);
  return victim;
}

}  // namespace

int FetchPage(IndexFile& index, std::int32_t page) { return Fetch(index, page, nullptr); }

int FetchPathPage(IndexFile& index, std::int32_t page) { return Fetch(index, page, &index); }

// A page already held is returned without counting as a use: neither the order nor the page named
// in damage reports changes.
int HeldPage(IndexFile& index, std::int32_t page) {
  const auto& stack = Stack();
  for (int i = 0; i < PageStackSlots; ++i) {
    const Slot& slot = stack.slots[static_cast<std::size_t>(i)];
    if (slot.owner == &index && slot.page == page) return i;
  }
  return FetchPage(index, page);
}

// The image is not cleared and still holds bytes of the slot's former page. The caller has to fill
// in the item count and links and mark the slot dirty.
int NewPage(IndexFile& index, std::int32_t& page) {
  auto& stack = Stack();
  const int victim = TakeVictim();
  page = AllocateRecord(index.data);
  Slot& slot = stack.slots[static_cast<std::size_t>(victim)];
  slot.owner = &index;
  slot.page = page;
  slot.dirty = false;
  stack.lastIndex = &index;
  stack.lastPage = page;
  Touch(victim);
  return victim;
}

std::uint8_t* SlotImage(int slot) { return Stack().slots[static_cast<std::size_t>(slot)].image.data(); }
std::int32_t SlotPage(int slot) { return Stack().slots[static_cast<std::size_t>(slot)].page; }

void MarkDirty(int slot) {
  Slot& s = Stack().slots[static_cast<std::size_t>(slot)];
  if (s.owner != nullptr) s.dirty = true;
}

void ReleasePage(int slot) {
  Slot& s = Stack().slots[static_cast<std::size_t>(slot)];
  if (s.owner == nullptr) return;  // already released (only in a damaged tree)
  IndexFile* owner = s.owner;
  // Cleared before the record is freed, so that no later write-back puts the old page over its
  // free-chain link. The slot keeps its place in the order.
  s.owner = nullptr;
  s.dirty = false;
  DeleteRec(owner->data, s.page);
}

void FlushOwner(IndexFile& index) {
  for (auto& slot : Stack().slots) {
    if (slot.owner != &index) continue;
    slot.owner = nullptr;
    if (slot.dirty) WriteBack(slot, index);
    slot.dirty = false;
  }
}

void ForgetOwner(const IndexFile* index) {
  auto& stack = Stack();
  for (auto& slot : stack.slots) {
    if (slot.owner != index) continue;
    slot.owner = nullptr;
    slot.dirty = false;
  }
  // PageDamaged takes the file name through this pointer, which must not outlive the handle.
  if (stack.lastIndex == index) stack.lastIndex = nullptr;
}

// Looks at a page without disturbing the stack or raising an error. Slots come first because a
// changed page there is newer than the file. On false `image` may be partly overwritten; the item
// count is not checked.
bool PeekPage(IndexFile& index, std::int32_t page, PageImage& image) {
  for (const auto& slot : Stack().slots) {
    if (slot.owner == &index && slot.page == page) {
      image = slot.image;
      return true;
    }
  }
  if (page < 1 || page >= index.data.RecCount || !index.data.file) return false;
  std::size_t got = 0;
  const auto offset = static_cast<std::uint64_t>(page) * index.data.RecSize;
  if (index.data.file->ReadAt(offset, image.data(), index.data.RecSize, &got) != platform::dos::kOk ||
      got != index.data.RecSize)
    return false;
  Expand(image.data(), index);
  return true;
}

SlotView ViewSlot(int slot) {
  const Slot& s = Stack().slots[static_cast<std::size_t>(slot)];
  return SlotView{s.owner, s.page, s.dirty};
}

int StackOrderAt(int position) { return Stack().StackOrder[static_cast<std::size_t>(position)]; }

}  // namespace keyfiles::detail

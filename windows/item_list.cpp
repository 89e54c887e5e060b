#include "windows/item_list.h"

#include <cstring>
#include <new>

#include "platform/bytes.h"
#include "windows/file_stream.h"

namespace windows {

ItemList::ItemList(FileStream& stream) { Load(stream); }

ItemList::~ItemList() { Clear(); }

void ItemList::Clear() {
  // Nodes are plain data in their blocks: no node is unlinked or destroyed,
  // the blocks are carved again from the first.
  Current = nullptr;
  Count = 0;
  spare_ = nullptr;
  nodesLeft_ = 0;
  nextNode_ = nullptr;
  blocksUsed_ = 0;
}

void ItemList::Load(FileStream& stream) {
  Clear();
  std::uint8_t word[2];
  stream.Read(word, sizeof word);
  const std::int16_t storedCount = platform::LoadI16(word);
  stream.Read(word, sizeof word);
  ItemSize = platform::LoadU16(word);
  for (std::int16_t i = 0; i < storedCount; ++i) {
    Insert();
    stream.Read(CurrentItem(), ItemSize);
    if (stream.Status() != 0) {
      // The file could not deliver this item whole: it holds zeros now and
      // every later read would too. Keep only the items that were there.
      Delete();
      break;
    }
  }
  // After the inserts the last item read is current; its Next is the first.
  Next();
}

void ItemList::Store(FileStream& stream) {
  std::uint8_t word[2];
  platform::StoreI16(word, Count);
  stream.Write(word, sizeof word);
  platform::StoreU16(word, ItemSize);
  stream.Write(word, sizeof word);
  for (std::int16_t i = 0; i < Count; ++i) {
    stream.Write(CurrentItem(), ItemSize);
    Next();
  }
}

ItemNode* ItemList::TakeNode() {
  if (ItemSize != nodeItemSize_) {
    // Nodes of another size cannot serve: they stay in their blocks until
    // the list is cleared or goes.
    spare_ = nullptr;
    nodesLeft_ = 0;
    nodeItemSize_ = ItemSize;
  }
  ItemNode* node = spare_;
  if (node != nullptr) {
    spare_ = node->Next;
  } else {
    constexpr std::size_t kAlign = alignof(ItemNode);
    const std::size_t stride = sizeof(ItemNode) + (ItemSize + kAlign - 1) / kAlign * kAlign;
    // A block given back by Clear is carved with the stride of today's
    // item size; one too small for even a node of it is passed over.
    while (nodesLeft_ == 0 && blocksUsed_ < blocks_.size()) {
      const Block& block = blocks_[blocksUsed_++];
      nextNode_ = block.bytes.get();
      nodesLeft_ = block.size / stride;
    }
    if (nodesLeft_ == 0) {
      const std::size_t size = stride * nextBlockNodes_;
      blocks_.push_back(Block{std::make_unique<std::byte[]>(size), size});
      blocksUsed_ = blocks_.size();
      nextNode_ = blocks_.back().bytes.get();
      nodesLeft_ = nextBlockNodes_;
      if (nextBlockNodes_ < 1024) nextBlockNodes_ *= 2;
    }
    node = new (nextNode_) ItemNode;
    node->Item = reinterpret_cast<std::uint8_t*>(nextNode_ + sizeof(ItemNode));
    node->Capacity = ItemSize;
    nextNode_ += stride;
    --nodesLeft_;
  }
  return node;
}

void ItemList::Insert() {
  ItemNode* node = TakeNode();
  std::memset(node->Item, 0, ItemSize);
  Link(node);
}

void ItemList::InsertCopy(const std::uint8_t* bytes, std::size_t size) {
  ItemNode* node = TakeNode();
  const std::size_t copied = size < ItemSize ? size : ItemSize;
  std::memcpy(node->Item, bytes, copied);
  std::memset(node->Item + copied, 0, ItemSize - copied);
  Link(node);
}

void ItemList::Link(ItemNode* node) {
  if (Current == nullptr) {
    node->Next = node;
    node->Prev = node;
  } else {
    node->Next = Current->Next;
    Current->Next->Prev = node;
    node->Prev = Current;
    Current->Next = node;
  }
  Current = node;
  ++Count;
}

void ItemList::Delete() {
  if (Current == nullptr) return;
  ItemNode* old = Current;
  --Count;
  if (old->Next == old) {
    Current = nullptr;
    Count = 0;
  } else {
    Current = old->Prev;
    Current->Next = old->Next;
    old->Next->Prev = Current;
  }
  // Kept for the next Insert when it has the size new nodes get.
  if (old->Capacity != nodeItemSize_) return;
  old->Next = spare_;
  old->Prev = nullptr;
  spare_ = old;
}

void ItemList::Next() {
  if (Current != nullptr) Current = Current->Next;
}

void ItemList::Prev() {
  if (Current != nullptr) Current = Current->Prev;
}

}  // namespace windows

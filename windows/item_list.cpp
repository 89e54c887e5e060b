#include "windows/item_list.h"

#include <cstring>

#include "platform/bytes.h"
#include "windows/file_stream.h"

namespace windows {

ItemList::ItemList(FileStream& stream) { Load(stream); }

ItemList::~ItemList() { Clear(); }

void ItemList::Clear() {
  while (Current != nullptr) Delete();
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

void ItemList::Insert() {
  auto* node = new ItemNode;
  node->Item = std::make_unique<std::uint8_t[]>(ItemSize);  // zeroed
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
  delete old;
}

void ItemList::Next() {
  if (Current != nullptr) Current = Current->Next;
}

void ItemList::Prev() {
  if (Current != nullptr) Current = Current->Prev;
}

}  // namespace windows

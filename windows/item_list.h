// ItemList: a variable number of fixed-size items kept in memory as a ring
// of nodes with a current position. Every window of the shell is an
// ItemList, and lists travel to and from the menu file as a count, an item
// size and the item bytes:
//
//   OFFSET  SIZE     FIELD
//   0       2        count n, signed, little-endian
//   2       2        item size s, little-endian
//   4       n * s    the items, first to last
//
// The ring has no head: following Next from any node visits all Count nodes
// and comes back to it, Prev is the exact reverse, and a single node is its
// own Next and Prev. Which item counts as the first one is recorded by the
// window classes, not here. An item's bytes are plain data; the list owns
// its nodes and frees them.
#pragma once

#include <cstdint>
#include <memory>

namespace windows {

class FileStream;

struct ItemNode {
  ItemNode* Next = nullptr;
  ItemNode* Prev = nullptr;
  std::unique_ptr<std::uint8_t[]> Item;  // ItemSize bytes
};

class ItemList {
 public:
  ItemList() = default;
  // Builds the list from a stream written by Store (see Load).
  explicit ItemList(FileStream& stream);
  // Frees every node (deletes Count times).
  virtual ~ItemList();
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;

  // Frees the nodes that are there, then reads a count, an item size (which
  // replaces ItemSize) and the items; the first item read becomes current.
  // A count of 0 or below gives an empty list. Reading stops at the first
  // item the stream cannot deliver whole (end of file or an error), so a
  // count larger than the rest of the file yields the complete items that
  // were there and never invents zero-filled ones.
  void Load(FileStream& stream);
  // Writes Count, ItemSize, then Count items in ring order from Current;
  // Current is back where it began afterwards.
  void Store(FileStream& stream);

  // Links a new node of ItemSize bytes after Current (or as the only node)
  // and makes it current. Its bytes are zero; the caller fills them.
  void Insert();
  // Unlinks and frees Current; the node before it becomes current, or none.
  void Delete();
  // Step around the ring without end; nothing happens on an empty list.
  void Next();
  void Prev();
  // The current item's bytes; only asked for when the list is not empty.
  std::uint8_t* CurrentItem() { return Current->Item.get(); }
  const std::uint8_t* CurrentItem() const { return Current->Item.get(); }
  // Deletes every node.
  void Clear();

  // The ring's state. Current is none exactly when Count is 0.
  ItemNode* Current = nullptr;
  std::int16_t Count = 0;
  std::uint16_t ItemSize = 0;
};

}  // namespace windows

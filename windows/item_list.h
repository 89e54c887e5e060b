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
//
// Nodes and their bytes are carved from blocks of many nodes, and a deleted
// node is kept for the next Insert: a window that is emptied and filled
// again from its files (a station reloaded after a broadcast) allocates
// nothing for the items it had, and a first fill allocates once per block
// (16 nodes, then twice as many each time, up to 1024), not per item.
// Clear gives every block back at once (nothing is walked or freed per
// item): the next Inserts carve the blocks again from the first, so a list
// refilled with as many items as before (the message window's reload)
// reuses the same memory in the same order. The blocks go when the list
// goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace windows {

class FileStream;

struct ItemNode {
  ItemNode* Next = nullptr;
  ItemNode* Prev = nullptr;
  std::uint8_t* Item = nullptr;  // ItemSize bytes, in the node's block
  std::uint16_t Capacity = 0;    // the bytes it has room for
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
  // Insert with the new item's first `size` bytes (at most ItemSize) copied
  // from `bytes` and only the rest zeroed: a window filled from its files
  // writes each item once.
  void InsertCopy(const std::uint8_t* bytes, std::size_t size);
  // Unlinks and frees Current; the node before it becomes current, or none.
  void Delete();
  // Step around the ring without end; nothing happens on an empty list.
  void Next();
  void Prev();
  // The current item's bytes; only asked for when the list is not empty.
  std::uint8_t* CurrentItem() { return Current->Item; }
  const std::uint8_t* CurrentItem() const { return Current->Item; }
  // Empties the list: every node is given back at once, for later Inserts.
  void Clear();

  // The ring's state. Current is none exactly when Count is 0.
  ItemNode* Current = nullptr;
  std::int32_t Count = 0;  // 32 bits: a store lists more than 32,767 messages
  std::uint16_t ItemSize = 0;

 private:
  // A node of ItemSize bytes, not yet filled: a kept one, or one of a new
  // block.
  ItemNode* TakeNode();
  // Links `node` after Current (or as the only node) and makes it current.
  void Link(ItemNode* node);

  struct Block {
    std::unique_ptr<std::byte[]> bytes;
    std::size_t size = 0;
  };
  std::vector<Block> blocks_;
  std::size_t blocksUsed_ = 0;      // blocks_[0..blocksUsed_) are carved
  ItemNode* spare_ = nullptr;       // deleted nodes, chained by Next
  std::size_t nodesLeft_ = 0;       // unused nodes at the end of the last carved block
  std::byte* nextNode_ = nullptr;   // the first of them
  std::uint16_t nodeItemSize_ = 0;  // the item size the spare nodes have
  std::size_t nextBlockNodes_ = 16;
};

}  // namespace windows

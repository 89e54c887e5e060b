// The page stack: 11 page buffers shared by every open index file, with
// least-recently-used replacement and write-back of changed pages. Pages
// sit here in the expanded in-memory layout (page_layout.h) and are
// compacted to their index's key length on disk.
//
// A slot's image pointer stays valid only until the next FetchPage or
// NewPage, which may reuse the least recently used slot.
#pragma once

#include <cstdint>

#include "keyfiles/index_file.h"
#include "keyfiles/page_layout.h"

namespace keyfiles::detail {

// Empties every slot and sets StackOrder to 1..11 (from KeyFilesInit).
void ResetPageStack();

// The slot (0..10) holding page `page` of `index`, read when not present.
// A page number outside the file or an item count above 22 is fatal
// (code 1006).
int FetchPage(IndexFile& index, std::int32_t page);
// FetchPage for a walk in key order (NextKey, PrevKey): a page read
// replaces the least recently used slot that holds no page of the index's
// position path, so that the pages above the leaf, needed again when the
// walk climbs back, stay while the leaves pass through the other slots.
int FetchPathPage(IndexFile& index, std::int32_t page);
// The slot already holding page `page` of `index`, without touching it (the
// order stays as it was); when the page is not there, FetchPage. For pages
// that an operation still has in hand from an earlier step.
int HeldPage(IndexFile& index, std::int32_t page);
// A slot for a new page of `index`; its number goes to `page`. The image
// keeps whatever the slot held.
int NewPage(IndexFile& index, std::int32_t& page);
std::uint8_t* SlotImage(int slot);
std::int32_t SlotPage(int slot);
void MarkDirty(int slot);
// Puts the slot's page on its file's free chain and frees the slot.
void ReleasePage(int slot);
// Writes every dirty page of `index` and frees its slots.
void FlushOwner(IndexFile& index);
// Frees the slots of `index` without writing them (a handle that dies open).
void ForgetOwner(const IndexFile* index);

// A copy of page `page` as the index sees it (from its slot when present,
// else from the file, expanded), without touching the stack. False when
// the page cannot be read.
bool PeekPage(IndexFile& index, std::int32_t page, PageImage& image);

// For tests: slot order (least recently used first) and slot contents.
struct SlotView {
  const IndexFile* owner;
  std::int32_t page;
  bool dirty;
};
SlotView ViewSlot(int slot);
int StackOrderAt(int position);

}  // namespace keyfiles::detail

// The saved-screen stack: each block is the 4096 bytes of the text page
// followed by the cursor column and row.
#include <algorithm>

#include "console/console.h"

namespace console {

// Saving on a full stack and restoring from an empty one are errors of the
// caller (pop-ups always come in pairs); both are ignored so that the page
// and the stack stay intact.
void Console::SaveScreen() {
  if (screenStack_.size() >= kScreenStackCapacity) return;
  const terminal::VideoPage& page = Page();
  std::array<std::uint8_t, kSavedScreenBytes> block{};
  std::copy(page.bytes.begin(), page.bytes.end(), block.begin());
  block[4096] = page.cursorColumn;
  block[4097] = page.cursorRow;
  screenStack_.push_back(block);
}

void Console::RestoreScreen() {
  if (screenStack_.empty()) return;
  const std::array<std::uint8_t, kSavedScreenBytes>& block = screenStack_.back();
  terminal::VideoPage& page = Page();
  std::copy(block.begin(), block.begin() + terminal::VideoPage::kBytes, page.bytes.begin());
  GotoXY(block[4096], block[4097]);
  screenStack_.pop_back();
}

}  // namespace console

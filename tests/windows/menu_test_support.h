// Helpers of the menu window tests: entries built from their fields and
// filled into a window the way an owner fills one, and a headless console.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "terminal/headless_platform.h"
#include "windows/list_window.h"
#include "windows/menu_entries.h"

namespace windowstest {

inline windows::MenuEntry Main(const std::string& title, const std::string& path = "",
                               const std::string& comm = "") {
  return windows::PackMenuEntry({title, path, comm});
}

inline windows::SubMenuEntry Sub(char abbr, const std::string& title, const std::string& path = "",
                                 const std::string& comm = "") {
  return windows::PackSubMenuEntry({abbr, title, path, comm});
}

// Replaces the window's list by the entries, entry 1 current.
template <typename Entry>
void FillWindow(windows::ListWindow& window, const std::vector<Entry>& entries) {
  window.ClearItems();
  window.ItemSize = static_cast<std::uint16_t>(sizeof(Entry));
  for (const Entry& entry : entries) {
    window.Insert();
    std::memcpy(window.CurrentItem(), entry.data(), entry.size());
  }
  window.Next();
  window.AdoptItems();
}

template <typename Entry>
Entry CurrentEntry(windows::ListWindow& window) {
  Entry entry;
  std::memcpy(entry.data(), window.CurrentItem(), entry.size());
  return entry;
}

class HeadlessDesk {
 public:
  // Text of a row from `first` to `last`.
  std::string Row(int row, int first, int last) const { return platform.RowText(row, first, last); }
  std::uint8_t Attr(int column, int row) { return platform.Page().Attr(column, row); }

  terminal::HeadlessPlatform platform;
  console::Console console{platform};
};

inline constexpr std::uint8_t kNormalAttr = 0x71;     // blue on light grey
inline constexpr std::uint8_t kHighlightAttr = 0x34;  // red on cyan

}  // namespace windowstest

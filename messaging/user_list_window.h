// UserListWindow: the recipient list of the send dialog, one line per
// registered user ("Mark" + name), filled once at start-up from the user
// list "User.dat" / "User.nx1" in ascending name order.
//
// Item layout (in memory only):
//   OFFSET SIZE FIELD
//   0      1    Mark           " " or ">"
//   1      17   Name           Str16
//   18     41   MessageCenter  Str40
//
// The items come from the name and message-center fields of the user list
// record (stores/user_record.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/console.h"
#include <vector>

#include "stores/user_record.h"
#include "windows/list_window.h"

namespace messaging {

namespace user_item {
inline constexpr std::size_t kMark = 0;
inline constexpr std::size_t kName = 1;
inline constexpr std::size_t kMessageCenter = 18;
inline constexpr std::size_t kSize = 59;
static_assert(kMessageCenter + 41 == kSize);
}  // namespace user_item

class UserListWindow : public windows::ListWindow {
 public:
  // Init with left 26, top 11, width 17, line height 1, page lines 10, not
  // active.
  explicit UserListWindow(console::Console& console);

  void GetItem(const std::uint8_t* item) override;
  void PutItem(std::uint8_t* item) override;
  // Mark + Name (17 characters), or 17 blanks for an empty list; leaves the
  // text cursor at the line's first column.
  void DrawCurrent(bool highlight) override;

  // Fills the list from the users in ascending key order, as the user
  // list's index gives them (stores::UserList::byName).
  void LoadUsers(const std::vector<stores::UserRecord>& users);

  // The key loop of the dialog: moves, Space toggles the mark; returns 13
  // (Enter) or 27 (Esc).
  console::KeyCode SelectRecipients();
  // The key a use of the mouse stands for in the list: Space on the line
  // clicked (the highlight moved there first), Up or Down for the wheel,
  // '?' (nothing) outside the lines.
  console::KeyCode MouseKey(const terminal::MouseEvent& mouse);

  char Mark = ' ';
  std::string Name;           // 16 characters
  std::string MessageCenter;  // 40 characters
};

}  // namespace messaging

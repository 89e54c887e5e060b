/*
 * Keeps the users as packed items and lets the user mark some of them with keys or mouse. The
 * fields Mark, Name and MessageCenter hold one unpacked item at a time: GetItem fills them,
 * PutItem writes them back, and a change to a field counts only once it is written back. LoadUsers
 * builds the items, and SelectRecipients turns mouse events into keys through MouseKey, so both
 * take the same path.
 */
#include "messaging/user_list_window.h"

#include <algorithm>
#include <vector>

#include "stores/user_record.h"
#include "platform/bytes.h"

namespace messaging {

UserListWindow::UserListWindow(console::Console& console) : ListWindow(console, 26, 11, 17, 1, 10, false) {
  ItemSize = user_item::kSize;
}

void UserListWindow::GetItem(const std::uint8_t* item) {
  Mark = static_cast<char>(item[user_item::kMark]);
  Name = platform::LoadCounted<16>(item + user_item::kName);
  MessageCenter = platform::LoadCounted<40>(item + user_item::kMessageCenter);
}

void UserListWindow::PutItem(std::uint8_t* item) {
  item[user_item::kMark] = static_cast<std::uint8_t>(Mark);
  platform::StoreCounted<16>(item + user_item::kName, Name);
  platform::StoreCounted<40>(item + user_item::kMessageCenter, MessageCenter);
}

void UserListWindow::DrawCurrent(bool highlight) {
  if (highlight) {
    HighlightColours();
  } else {
    NormalColours();
  }
  const int line = std::max<int>(CursorLine, 1);
  const int row = Top + (line - 1) * LineHeight;
  const std::string text = Current == nullptr ? std::string(17, ' ') : console::PadRight(Mark + Name, 17);
  console_.WriteAt(Left, row, text);
  console_.GotoXY(Left, row);
}

void UserListWindow::LoadUsers(const std::vector<stores::UserRecord>& users) {
  ClearItems();
  ItemSize = user_item::kSize;
  for (const stores::UserRecord& record : users) {
    Mark = ' ';
    Name = stores::UserNameOf(record.data());
    MessageCenter = stores::MessageDirOf(record.data());
    // The new item becomes the current one, which PutItem then fills from the three fields set
    // above.
    Insert();
    PutItem(CurrentItem());
  }
  Next();  // back to the first item
  AdoptItems();
}

console::KeyCode UserListWindow::MouseKey(const terminal::MouseEvent& mouse) {
  const std::uint16_t line = LineAt(mouse.column, mouse.row);
  // Tested before the kind of event, so the wheel does nothing outside the list either; the key
  // loop ignores '?'.
  if (line == 0) return console::key::kQuestion;  // outside the list: nothing
  if (mouse.kind == terminal::MouseEvent::Kind::kWheelUp) return console::key::kUp;
  if (mouse.kind == terminal::MouseEvent::Kind::kWheelDown) return console::key::kDown;
  // The move must come before the Space is returned, as Space toggles whichever item is current.
  MoveToLine(line);
  return console::key::kSpace;
}

console::KeyCode UserListWindow::SelectRecipients() {
  for (;;) {
    terminal::MouseEvent mouse;
    const std::optional<console::KeyCode> key = console_.ReadKeyOrMouse(&mouse);
    // The mouse acts as keys: a click on a recipient marks or unmarks it
    // (Space there), the wheel moves as Up and Down do.
    const console::KeyCode code = key ? *key : MouseKey(mouse);
    switch (code) {
      case console::key::kUp: CursorUp(); break;
      case console::key::kDown: CursorDown(); break;
      case console::key::kPgUp: PageUp(); break;
      case console::key::kPgDn: PageDown(); break;
      case console::key::kSpace:
        if (Count > 0 && Current != nullptr) {
          Mark = Mark == ' ' ? '>' : ' ';
          // Stores the toggled mark in the item, where the walk over the recipients finds it after
          // the highlight has moved on.
          PutCurrent();
          DrawCurrent(true);
        }
        break;
      case console::key::kEnter:
      case console::key::kEsc: return code;
      default: break;
    }
  }
}

}  // namespace messaging

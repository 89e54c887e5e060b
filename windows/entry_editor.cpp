/*
 * Passes each field's text through the line editor in turn and, on Enter, writes its stored form
 * back through the caller's pointer.
 */
#include "windows/entry_editor.h"

#include <set>

#include "console/line_editor.h"

namespace windows {

namespace {
constexpr char kSubmenuMarker[] = "SUBMENU";
// Leaves out the terminating NUL, giving 7.
constexpr std::size_t kMarkerLength = sizeof(kSubmenuMarker) - 1;
}  // namespace

std::string StoredFieldText(EntryField kind, const std::string& typed, int width) {
  std::string text = typed;
  switch (kind) {
    case EntryField::kTitle:
      text = console::UpperCase(text);
      break;
    case EntryField::kPath:
      // Only the first 7 characters are compared, so whatever follows the marker keeps its case:
      // "submenuAb" becomes "SUBMENUAb".
      if (console::UpperCase(text.substr(0, kMarkerLength)) == kSubmenuMarker) {
        text.replace(0, kMarkerLength, kSubmenuMarker);
      }
      break;
    case EntryField::kCommand:
      break;
  }
  return console::PadRight(text, static_cast<std::size_t>(width));
}

void EditEntryFields(console::Console& console, const std::vector<EditedField>& fields) {
  const std::set<console::KeyCode> terminators{console::key::kEnter, console::key::kEsc};
  for (const EditedField& field : fields) {
    // The edit works on a copy, so the caller's string changes only after Enter.
    std::string text = *field.value;
    if (console::EditLine(console, text, 23, field.row, field.width, terminators) == console::key::kEnter) {
      *field.value = StoredFieldText(field.kind, text, field.width);
    }
  }
}

}  // namespace windows

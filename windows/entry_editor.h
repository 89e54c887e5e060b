// The field editing shared by the main menu and submenu edit boxes: each
// field in turn is edited in place; Enter stores the edited text, Esc keeps
// the field as it was and goes on with the next field.
//
// Stored case: titles are stored in upper case like every text typed into
// the system. Paths and commands keep the case typed, because on Linux
// program names, options and paths are case-sensitive and an upper-cased
// "ls -l" or "news/lobby.dat" names nothing. Only the submenu marker is
// recognised without regard to case and stored as "SUBMENU".
#pragma once

#include <string>
#include <vector>

#include "console/console.h"

namespace windows {

enum class EntryField { kTitle, kPath, kCommand };

struct EditedField {
  std::string* value;
  EntryField kind;
  int row;
  int width;
};

// The text that an edit ended with Enter stores in a field of `width`.
std::string StoredFieldText(EntryField kind, const std::string& typed, int width);

// Edits the fields at column 23 of their rows, in order.
void EditEntryFields(console::Console& console, const std::vector<EditedField>& fields);

}  // namespace windows

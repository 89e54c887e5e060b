#include "windows/entry_editor.h"

#include <gtest/gtest.h>

namespace windows {
namespace {

TEST(StoredFieldText, TitlesAreUpperCasedWhilePathsAndCommandsKeepTheirCase) {
  struct Case {
    EntryField kind;
    const char* typed;
    int width;
    const char* stored;
  };
  const Case cases[] = {
      {EntryField::kTitle, "editor", 8, "EDITOR  "},
      {EntryField::kPath, "news/lobby.dat", 16, "news/lobby.dat  "},
      {EntryField::kCommand, "ls -l", 6, "ls -l "},
      // The submenu marker counts in any case and is stored as the marker.
      {EntryField::kPath, "submenu", 9, "SUBMENU  "},
      {EntryField::kPath, "SubMenu tools", 14, "SUBMENU tools "},
      {EntryField::kPath, "submen", 7, "submen "},
      // Cut to the field's width.
      {EntryField::kCommand, "abcdef", 3, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(StoredFieldText(c.kind, c.typed, c.width), c.stored);
  }
}

}  // namespace
}  // namespace windows

// EditLine: edits one line of text in place in a field of fixed width.
//
// Invariant: 0 <= position <= text length <= width. The screen field always
// shows the text followed by fill glyphs up to the width while editing.
#include "console/line_editor.h"

#include <algorithm>

namespace console {

namespace {

constexpr int kMaxWidth = 255;  // the text is a counted string of 255

// The field on the screen and the text it edits.
struct Field {
  Field(Console& console, std::string& text, int column, int row, int width, bool masked)
      : console_(console), text_(text), column_(column), row_(row), width_(width), masked_(masked) {}

  // Writes text characters (or their masks) from field offset `from`.
  void WriteText(int from, const std::string& characters) {
    console_.WriteAt(column_ + from, row_, masked_ ? std::string(characters.size(), kMaskGlyph) : characters);
  }
  void WriteFill(int from, int count) {
    if (count <= 0) return;
    console_.WriteAt(column_ + from, row_, std::string(static_cast<std::size_t>(count), static_cast<char>(FillGlyph)));
  }
  // The rest of the text from `from` (at most width characters) and one
  // fill glyph behind it, after a character was removed.
  void WriteRestAndFill(int from) {
    const std::string rest = text_.substr(static_cast<std::size_t>(from)).substr(0, static_cast<std::size_t>(width_));
    WriteText(from, rest);
    const int fillAt = from + static_cast<int>(rest.size());
    if (fillAt < width_) WriteFill(fillAt, 1);
  }

  int Length() const { return static_cast<int>(text_.size()); }

  Console& console_;
  std::string& text_;
  int column_;
  int row_;
  int width_;
  bool masked_;
};

void ToggleInsert(Console& console, bool& InsertMode) {
  InsertMode = !InsertMode;
  if (!InsertMode) {
    // Overtype shows a full block cursor.
    console.SetCursorShape(0, console.IsColour() ? 7 : 13);
  } else if (console.IsColour()) {
    console.NormalCursor();
  }
}

// A character the field takes: printable ASCII, or a character of the upper
// half of code page 437 whose code is not that of a command key (the
// keyboard gives those codes to the extended keys).
bool IsTypedCharacter(KeyCode key) {
  if (key >= 32 && key <= 126) return true;
  switch (key) {
    case key::kAltL: case key::kF1: case key::kF10: case key::kHome: case key::kUp: case key::kPgUp:
    case key::kLeft: case key::kRight: case key::kEnd: case key::kDown: case key::kPgDn: case key::kInsert:
    case key::kDelete:
      return false;
    default:
      return key >= 128;
  }
}

// Pasted text is typed text, except that what does not fit is dropped (a
// typed character in a full field in insert mode pushes the last one out)
// and the bell sounds once for the whole paste.
struct PasteOverflow {
  std::uint32_t beeped = 0;  // the paste that has already beeped
};

void TypeCharacter(Field& field, Console& console, bool InsertMode, int& position, char c) {
  if (position >= field.width_) {
    console.Beep();
    return;
  }
  std::string& text = field.text_;
  const int at = position;
  if (InsertMode) {
    if (field.Length() >= field.width_) text.pop_back();
    text.insert(text.begin() + at, c);
    ++position;
    field.WriteText(at, text.substr(static_cast<std::size_t>(at)));
  } else {
    ++position;
    if (at < field.Length()) {
      text[static_cast<std::size_t>(at)] = c;
    } else {
      text.push_back(c);
    }
    field.WriteText(at, std::string(1, c));
  }
}

}  // namespace

KeyCode EditLine(Console& console, std::string& text, int column, int row, int width,
                 const std::set<KeyCode>& Terminators, bool masked) {
  width = std::clamp(width, 0, kMaxWidth);
  // A text longer than the field cannot be shown or edited; it is cut.
  if (static_cast<int>(text.size()) > width) text.resize(static_cast<std::size_t>(width));

  Field field(console, text, column, row, width, masked);
  bool InsertMode = true;
  int position = 0;
  field.WriteText(0, text);
  field.WriteFill(field.Length(), width - field.Length());

  // Pasted text reaches the platform's key queue only while a field reads.
  struct PasteWindow {
    explicit PasteWindow(terminal::Platform& platform) : platform_(platform) { platform_.AcceptPaste(true); }
    ~PasteWindow() { platform_.AcceptPaste(false); }
    terminal::Platform& platform_;
  } pasteWindow(console.Platform());
  PasteOverflow overflow;

  KeyCode key = 0;
  std::uint32_t paste = 0;
  do {
    console.GotoXY(column + position, row);
    key = console.ReadKeyCode();
    paste = console.Platform().LastKeyPaste();
    if (paste != 0) {
      // Only characters come from a paste; none of them ends the field.
      const bool full = position >= width || (InsertMode && field.Length() >= width);
      if (!full) {
        TypeCharacter(field, console, InsertMode, position, static_cast<char>(key));
      } else if (overflow.beeped != paste) {
        overflow.beeped = paste;
        console.Beep();
      }
      continue;
    }
    switch (key) {
      case key::kInsert:
        ToggleInsert(console, InsertMode);
        break;
      case key::kLeft:
        if (position > 0) {
          --position;
        } else {
          console.Beep();
        }
        break;
      case key::kRight:
        if (position < field.Length()) {
          ++position;
        } else {
          console.Beep();
        }
        break;
      case key::kHome:
        position = 0;
        break;
      case key::kEnd:
        position = field.Length();
        break;
      case key::kDelete:
        if (position < field.Length()) {
          text.erase(static_cast<std::size_t>(position), 1);
          field.WriteRestAndFill(position);
        }
        break;
      case key::kCtrlY:
        field.WriteFill(position, field.Length() - position);
        text.resize(static_cast<std::size_t>(position));
        break;
      case key::kBackspace:
        if (position > 0) {
          --position;
          text.erase(static_cast<std::size_t>(position), 1);
          field.WriteRestAndFill(position);
        } else {
          console.Beep();
        }
        break;
      default:
        if (IsTypedCharacter(key)) TypeCharacter(field, console, InsertMode, position, static_cast<char>(key));
        break;
    }
  } while (paste != 0 || Terminators.count(key) == 0);

  // The fill glyphs behind the text become blanks.
  const int length = field.Length();
  if (width - length > 0) console.WriteAt(column + length, row, std::string(static_cast<std::size_t>(width - length), ' '));
  console.NormalCursor();
  return key;
}

}  // namespace console

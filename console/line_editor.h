// EditLine: the one input routine of the shell. Edits a line in place in a
// field of fixed width, shows the empty part with the FillGlyph (byte 176)
// and returns when one of the Terminators is pressed. Each call starts with
// InsertMode on.
//
// Typed characters are printable ASCII and the characters of the upper half
// of code page 437 (the terminal's UTF-8 made CP437 by the key decoder),
// except the thirteen whose codes are those of command keys (ª, ╗, ─, ╟, ╚,
// ╔, ╦, ═, ╧, ╨, ╤, ╥, ╙ are Alt-L, F1, F10, Home, Up, PgUp, Left, Right,
// End, Down, PgDn, Insert, Delete). Pasted text (bracketed paste) is typed
// text while the field reads: its line ends never end the field, and what
// does not fit is dropped with one bell per paste.
#pragma once

#include <set>
#include <string>

#include "console/console.h"

namespace console {

inline constexpr std::uint8_t FillGlyph = 176;
// What a masked call (the password prompts) shows for every character.
inline constexpr char kMaskGlyph = '*';

// `text` is changed in place and holds the result whichever key ends the
// editing; a text longer than `width` (at most 255) is cut to it first.
// `masked` shows every character of the text as kMaskGlyph. Returns the key
// that ended the editing.
KeyCode EditLine(Console& console, std::string& text, int column, int row, int width,
                 const std::set<KeyCode>& Terminators, bool masked = false);

}  // namespace console

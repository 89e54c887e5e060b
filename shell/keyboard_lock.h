// The keyboard lock (Alt-L): the user types a password; from then on every
// key but Alt-L is swallowed (Ctrl-C too) until Alt-L and the same password,
// compared without regard to case. The password stays in memory only.
#pragma once

#include <cstdint>
#include <string>

namespace shell {

struct RunState;

inline constexpr char kLockPrompt[] = "Enter Password: ";
inline constexpr char kUnlockPrompt[] = "Enter Password:                 ";
inline constexpr char kWrongPassword[] = "Enter Password: Incorrect!";
// The picture of a key on the title bar while the keyboard is locked.
inline const std::string kLockGlyph = "\xE9\xCD\xE3";

// The whole lock dialog; returns when the keyboard is unlocked, or at once
// when no password was set (Esc, or Enter on an empty text).
void LockKeyboard(RunState& run);

}  // namespace shell

// The about box (F10): the product's notice in a box until Esc.
#pragma once

#include <array>

namespace shell {

struct RunState;

// The notice lines, rows 12 to 15 at column 11 (inside the box, at most 59
// characters each).
const std::array<const char*, 4>& AboutLines();

void AboutBox(RunState& run);

}  // namespace shell

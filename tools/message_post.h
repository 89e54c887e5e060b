// msgpost's message: up to four text lines of at most 40 characters, sent
// through the one delivery of the stores (stores::Deliver).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "stores/message_drop.h"
#include "stores/scramble.h"

namespace tools {

inline constexpr std::size_t kMaxMessageLines = 4;
inline constexpr std::size_t kMaxMessageLineLength = stores::kLineLength;

// The four typed lines of a message from up to four text lines (code page
// 437); missing lines are empty.
stores::TypedLines TypedLinesOf(const std::vector<std::string>& lines);

}  // namespace tools

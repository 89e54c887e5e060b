#include "tools/message_post.h"

namespace tools {

stores::TypedLines TypedLinesOf(const std::vector<std::string>& lines) {
  stores::TypedLines typed;
  for (std::size_t i = 0; i < typed.size() && i < lines.size(); ++i) typed[i] = lines[i];
  return typed;
}

}  // namespace tools

/*
 * Puts the facts about a file into words saying why it is not regular. An empty string means no
 * objection, which is also the answer for a path whose facts cannot be had.
 */
#include "tools/not_regular_text.h"

namespace tools {

std::string NotRegularText(const platform::FileFacts& facts) {
  if (facts.isRegular) return "";
  if (facts.isLink) return "is a symbolic link, not a regular file";
  if (facts.isFifo) return "is a FIFO, not a regular file";
  if (facts.isDirectory) return "is a directory, not a regular file";
  return "is a device or a socket, not a regular file";
}

std::string InThePlaceOfNewFile(const std::string& path) {
  platform::FileFacts facts;
  if (!platform::FactsOf(path, &facts) || facts.isRegular) return "";
  return path + " " + NotRegularText(facts) + "; move it away";
}

}  // namespace tools

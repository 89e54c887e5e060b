// The folder a benchmark writes in when it is not given one: a fresh one
// under $TMPDIR (or /tmp), never one in the current directory.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace bench {

// Makes $TMPDIR/<name>-XXXXXX (or /tmp/...) and returns its path.
inline std::string FreshTempFolder(const std::string& name) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + name + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder " + pattern);
  return pattern;
}

}  // namespace bench

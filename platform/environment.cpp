/*
 * Reads an on/off setting from the environment; the match is exact, so "ON" or "true" counts as
 * off.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <cstring>

namespace platform {

bool EnvironmentSwitchOn(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return false;
  return std::strcmp(value, "1") == 0 || std::strcmp(value, "yes") == 0 || std::strcmp(value, "on") == 0;
}

}  // namespace platform

// Settings that a workstation takes from its environment.
#pragma once

namespace platform {

// True when the environment variable `name` switches something on: it is
// set to "1", "yes" or "on".
bool EnvironmentSwitchOn(const char* name);

}  // namespace platform

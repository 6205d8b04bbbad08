// Where the running program lives. Any thread.
#pragma once

#include <string>

namespace platform {

// Full path of the running executable, or "" when the system cannot tell.
std::string ExecutablePath();

}  // namespace platform

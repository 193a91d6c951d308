/*
 * Turns an errno value into the system's message followed by its number, as in "(os error 2)".
 */
#include "platform/os_error.h"

#include <cstring>

namespace zelm::platform {

std::string os_error_text(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

}  // namespace zelm::platform

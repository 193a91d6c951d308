/*
 * Joins the system's message with its number, so 5 ends in "(os error 5)".
 */
#include "platform/os_error.h"

#include "wide.h"

namespace zelm::platform {

std::string os_error_text(int code) {
    return win32::error_text(static_cast<DWORD>(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace zelm::platform

#pragma once
// A system error code as the messages of the updater give it: the system's own text,
// followed by " (os error N)".
#include <string>

namespace zelm::platform {

std::string os_error_text(int code);

}  // namespace zelm::platform

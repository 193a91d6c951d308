#include "support/system_texts.h"

#include "platform/os_error.h"

namespace zelm::testing::system_texts {

// ERROR_ACCESS_DENIED: a folder cannot be opened as a file for writing.
std::string folder_in_the_way() { return platform::os_error_text(5); }

// ERROR_BAD_EXE_FORMAT.
std::string not_a_program() { return platform::os_error_text(193); }

// ERROR_FAILED_SERVICE_CONTROLLER_CONNECT.
std::string not_started_as_a_service() { return platform::os_error_text(1063); }

}  // namespace zelm::testing::system_texts

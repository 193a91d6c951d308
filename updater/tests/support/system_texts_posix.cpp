/*
 * Takes two of the texts from errno codes through os_error_text; the service one is a fixed string
 * here.
 */
#include "support/system_texts.h"

#include <cerrno>

#include "platform/os_error.h"

namespace zelm::testing::system_texts {

std::string folder_in_the_way() { return platform::os_error_text(EISDIR); }

std::string not_a_program() { return platform::os_error_text(ENOEXEC); }

std::string not_started_as_a_service() { return "服务进程无法连接到服务控制器 (os error 1063)"; }

}  // namespace zelm::testing::system_texts

#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace zelm::platform {

void write_stderr_line(std::string_view line) {
    std::string buf;
    buf.reserve(line.size() + 1);
    buf.append(line);
    buf.push_back('\n');
    std::string_view rest = buf;
    while (!rest.empty()) {
        ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace zelm::platform

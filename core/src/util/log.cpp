#include "util/log.h"

#include <string>

#include "platform/console.h"

namespace zelm {

void log_line(std::string_view tag, std::string_view text) {
    std::string line;
    line.reserve(tag.size() + text.size());
    line.append(tag);
    line.append(text);
    platform::write_stderr_line(line);
}

}  // namespace zelm

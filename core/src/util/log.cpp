#include "util/log.h"

#include <string>

#include "platform/console.h"

namespace zelm {

void log_line(std::string_view tag, std::string_view text) {
    std::string line;
    line.reserve(tag.size() + text.size());
    line.append(tag);
    line.append(text);
    // A line end inside the text (an error text quoting a file, a path with a newline)
    // would split one message over several lines and break anyone reading the log line
    // by line; it is written as the two characters of its escape instead.
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\n' || line[i] == '\r') {
            const char* esc = line[i] == '\n' ? "\\n" : "\\r";
            line.replace(i, 1, esc);
            ++i;
        }
    }
    platform::write_stderr_line(line);
}

}  // namespace zelm

#include "platform/command_line.h"

namespace zelm::platform {

std::string quote_windows_argument(std::string_view arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(arg);
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Backslashes before a quote are read in pairs: double them, then escape the quote.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    // The same before the closing quote, or it would be taken as an escaped quote.
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

std::string windows_command_line(std::string_view program, const std::vector<std::string>& args) {
    // The program name is split by simpler rules (up to the next quote, no escapes), and a
    // file name cannot hold a quote: plain quotes around it are right.
    std::string line = "\"";
    line.append(program);
    line.push_back('"');
    for (const auto& a : args) {
        line.push_back(' ');
        line.append(quote_windows_argument(a));
    }
    return line;
}

}  // namespace zelm::platform

#include "platform/command_line.h"

#include <algorithm>

namespace zelm::platform {
namespace {

// The name of an entry "NAME=value"; an entry that begins with "=" (a Windows per-drive
// folder, "=C:=C:\\") keeps its first "=" in the name.
std::string_view entry_name(std::string_view entry) {
    const auto eq = entry.find('=', entry.empty() ? 0 : 1);
    return entry.substr(0, eq);
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_name(std::string_view a, std::string_view b, EnvironmentNames names) {
    if (names == EnvironmentNames::Exact) return a == b;
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

}  // namespace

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

std::string windows_command_line(std::string_view program, const std::vector<std::string>& args,
                                 std::string_view raw_last) {
    std::string line = windows_command_line(program, args);
    line.push_back(' ');
    line.append(raw_last);
    return line;
}

std::vector<std::string> merged_environment(const std::vector<std::string>& current,
                                            const std::vector<EnvironmentVariable>& additions,
                                            EnvironmentNames names) {
    std::vector<std::string> out;
    out.reserve(current.size() + additions.size());
    for (const auto& entry : current) {
        const bool replaced = std::any_of(additions.begin(), additions.end(), [&](const EnvironmentVariable& v) {
            return same_name(entry_name(entry), v.name, names);
        });
        if (!replaced) out.push_back(entry);
    }
    for (std::size_t i = 0; i < additions.size(); ++i) {
        // A name given twice counts once, the later value winning.
        const bool later = std::any_of(additions.begin() + static_cast<std::ptrdiff_t>(i) + 1, additions.end(),
                                       [&](const EnvironmentVariable& v) { return same_name(v.name, additions[i].name, names); });
        if (!later) out.push_back(additions[i].name + "=" + additions[i].value);
    }
    if (names == EnvironmentNames::IgnoreCase) {
        std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
            const std::string_view x = entry_name(a);
            const std::string_view y = entry_name(b);
            return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                                [](char p, char q) { return ascii_upper(p) < ascii_upper(q); });
        });
    }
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

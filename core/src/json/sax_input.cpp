#include "json/sax_input.h"

#include "util/utf8.h"

namespace zelm::json {

std::size_t nul_cut(std::string_view text) {
    const std::size_t at = text.find('\0');
    return at == std::string_view::npos ? text.size() : at;
}

std::string location_text(std::string_view text, std::size_t index) {
    if (index > text.size()) index = text.size();
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    std::size_t column = 1 + utf8::char_count(text.substr(line_start, index - line_start));
    // A cut-off byte sequence that `index` points into counts as the character it starts.
    if (index < text.size() && !utf8::is_boundary(text, index) && column > 1) --column;
    std::string out = "第 ";
    out += std::to_string(line);
    out += " 行第 ";
    out += std::to_string(column);
    out += " 列";
    return out;
}

std::string error_at(std::string_view text, std::size_t index, std::string_view detail) {
    std::string out = "JSON ";
    out += location_text(text, index);
    out += "：";
    out += detail;
    return out;
}

// nlohmann's messages read "[json.exception.parse_error.101] parse error at line 1,
// column 2: syntax error ..."; the position is given again in our own form.
std::string library_detail(const std::string& what) {
    std::string_view d = what;
    if (d.starts_with("[")) {
        auto close = d.find("] ");
        if (close != std::string_view::npos) d.remove_prefix(close + 2);
    }
    if (d.starts_with("parse error")) {
        auto colon = d.find(": ");
        if (colon != std::string_view::npos) d.remove_prefix(colon + 2);
    }
    // "last read" quotes raw input, which may be ill-formed UTF-8; error texts end up in
    // logs and windows, so they stay well-formed.
    return utf8::to_valid(d);
}

}  // namespace zelm::json

#pragma once
// Byte-exact JSON writers.
//
// Pretty: the layout of config.json — two-space indent, "key": value, members one per
// line, "{}" / "[]" when empty, LF line ends, no final line end.
// Compact: no white space between tokens (stored records, window messages).
// Both escape only the quotation mark, the backslash and U+0000–U+001F (\b \t \n \f \r by
// their letters, the rest as \u00xx in lower-case hex); every other character is written as
// its UTF-8 bytes. float64 is written as the shortest text that reads back as the same
// number (format_double). Ill-formed UTF-8 in a string is written as U+FFFD, so the
// output always reads back.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelm::json {

enum class Layout { Pretty, Compact };

class Writer {
public:
    explicit Writer(Layout layout = Layout::Compact) : layout_(layout) {}

    Writer& begin_object();
    Writer& end_object();
    Writer& begin_array();
    Writer& end_array();
    Writer& key(std::string_view k);

    Writer& string(std::string_view s);
    Writer& boolean(bool b);
    Writer& integer(std::int64_t v);
    Writer& unsigned_integer(std::uint64_t v);
    // Non-finite values have no JSON form and are written as null; callers that must not
    // lose a setting check isfinite first.
    Writer& number(double v);
    // A 32-bit float, in the shortest text that reads back as the same float (format_float).
    Writer& number_f32(float v);
    Writer& null();
    // Inserts an already written JSON value as it is.
    Writer& raw(std::string_view json_text);

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void before_value();
    void newline_indent();

    struct Level {
        bool is_object;
        bool empty;
    };
    Layout layout_;
    std::string out_;
    std::vector<Level> stack_;
    bool after_key_ = false;
};

// Shortest round-trip digits in the Ryū layout: plain decimal for 1e-5 <= |v| < 1e16
// (whole numbers end in ".0"), otherwise d[.ddd]e[-]x with no "+" and no padding.
// A non-finite value gives "null".
std::string format_double(double v);

// The same for a 32-bit float: the shortest digits that read back as the same float, plain
// decimal for 1e-6 <= |v| < 1e13 (so 0.9f is "0.9", never 0.8999999761581421, and 1.0f is
// "1.0"), otherwise d[.ddd]e[-]x.
std::string format_float(float v);

// Appends `s` as a JSON string, quotation marks included, with the escapes above.
void append_escaped_string(std::string& out, std::string_view s);

}  // namespace zelm::json

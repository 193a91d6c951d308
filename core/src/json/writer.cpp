/*
 * Builds JSON text by appending to one string while a stack of open containers decides where
 * commas, line breaks and indentation go. Value calls and container openings go through
 * before_value, which writes the separator the position needs; key does so too, then sets a flag
 * so that its value follows without one. Calls must therefore nest as the JSON does, with a key
 * before each object member. Strings pass through the escaper, and floating-point numbers are
 * reduced to their shortest round-trip digits, which are then laid out as plain decimal or with an
 * exponent.
 */
#include "json/writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "util/utf8.h"

namespace zelm::json {

void append_escaped_string(std::string& out, std::string_view s) {
    static constexpr char HEX[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\t': out += "\\t"; break;
                case '\n': out += "\\n"; break;
                case '\f': out += "\\f"; break;
                case '\r': out += "\\r"; break;
                default:
                    if (c < 0x20) {
                        out += "\\u00";
                        out.push_back(HEX[c >> 4]);
                        out.push_back(HEX[c & 0xF]);
                    } else {
                        out.push_back(static_cast<char>(c));
                    }
            }
            ++i;
            continue;
        }
        std::size_t len;
        char32_t cp = utf8::decode_at(s, i, &len);
        // The length tells a bad byte from a genuine U+FFFD in the input, which takes three bytes
        // and is copied like any other character.
        if (cp == utf8::REPLACEMENT && len == 1) {
            // A malformed byte written raw would make the whole file unreadable on the
            // next start (the reader refuses ill-formed UTF-8), so it becomes U+FFFD.
            utf8::append(out, utf8::REPLACEMENT);
        } else {
            out.append(s.substr(i, len));
        }
        i += len;
    }
    out.push_back('"');
}

namespace {

// Lays out the shortest digits of a finite, non-zero value, given in the form d[.ddd]e±xx,
// the way Ryu does: plain decimal while 10^min_exp <= |v| < 10^max_digits (whole numbers
// end in ".0"), otherwise d[.ddd]e[-]x.
std::string layout_shortest(std::string_view sci, int max_digits, int min_exp) {
    std::string out;
    if (sci.front() == '-') {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    auto e_at = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_at)) {
        if (c != '.') digits.push_back(c);
    }
    // atoi takes the sign and the padding, so "+03" gives 3; the temporary string supplies the
    // terminating NUL that a string_view lacks.
    int exp10 = std::atoi(std::string(sci.substr(e_at + 1)).c_str());

    // v = 0.digits × 10^kk, so 10^(kk-1) <= |v| < 10^kk.
    const int length = static_cast<int>(digits.size());
    const int kk = exp10 + 1;
    if (length <= kk && kk <= max_digits) {
        // A whole number of ordinary size: digits, zeros up to the decimal point, ".0".
        out += digits;
        // 1200 arrives as 1.2e+03: digits "12" and kk 4, so two zeros are added, giving 1200.0.
        out.append(static_cast<std::size_t>(kk - length), '0');
        out += ".0";
    } else if (0 < kk && kk <= max_digits) {
        // 1234.5 has digits "12345" and kk 4, so the point goes after the fourth digit.
        out.append(digits, 0, static_cast<std::size_t>(kk));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(kk));
    } else if (min_exp < kk && kk <= 0) {
        out += "0.";
        // With kk -4, as for 1e-5, four zeros go between the point and the digit: 0.00001.
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        // kk - 1 is exp10 again, now without plus sign or padding: 1e16 has kk 17, above
        // format_double's limit of 16, and comes out as "1e16".
        out += std::to_string(kk - 1);
    }
    return out;
}

template <class Float>
std::string format_shortest(Float v, int max_digits, int min_exp) {
    if (!std::isfinite(v)) return "null";
    // Negative zero compares equal to 0, so only signbit can keep its sign.
    if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
    // The shortest digits that read back as `v` in its own width, in the form d[.ddd]e±xx.
    char buf[64];
    // The overload for Float picks the digits, so a float must not be widened to double first. The
    // longest double in this form takes 24 characters, well within the buffer.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    return layout_shortest(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)), max_digits, min_exp);
}

}  // namespace

std::string format_double(double v) { return format_shortest(v, 16, -5); }

std::string format_float(float v) { return format_shortest(v, 13, -6); }

// Indents by the current depth, so the end methods pop their level first to line the bracket up
// with the line that opened the container.
void Writer::newline_indent() {
    out_.push_back('\n');
    out_.append(stack_.size() * 2, ' ');
}

void Writer::before_value() {
    // The key has already written the comma and indentation for this member.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (stack_.empty()) return;
    Level& top = stack_.back();
    if (!top.empty) out_.push_back(',');
    top.empty = false;
    if (layout_ == Layout::Pretty) newline_indent();
}

Writer& Writer::begin_object() {
    before_value();
    out_.push_back('{');
    stack_.push_back({true, true});
    return *this;
}

Writer& Writer::end_object() {
    // Read before the pop discards it; an empty container gets no line break, which keeps "{}" on
    // one line.
    bool was_empty = stack_.empty() || stack_.back().empty;
    if (!stack_.empty()) stack_.pop_back();
    if (!was_empty && layout_ == Layout::Pretty) newline_indent();
    out_.push_back('}');
    return *this;
}

Writer& Writer::begin_array() {
    before_value();
    out_.push_back('[');
    stack_.push_back({false, true});
    return *this;
}

Writer& Writer::end_array() {
    bool was_empty = stack_.empty() || stack_.back().empty;
    if (!stack_.empty()) stack_.pop_back();
    if (!was_empty && layout_ == Layout::Pretty) newline_indent();
    out_.push_back(']');
    return *this;
}

Writer& Writer::key(std::string_view k) {
    // A flag left over from a key without a value would make before_value return early and drop
    // the comma.
    after_key_ = false;
    before_value();
    append_escaped_string(out_, k);
    out_ += layout_ == Layout::Pretty ? ": " : ":";
    after_key_ = true;
    return *this;
}

Writer& Writer::string(std::string_view s) {
    before_value();
    append_escaped_string(out_, s);
    return *this;
}

Writer& Writer::boolean(bool b) {
    before_value();
    out_ += b ? "true" : "false";
    return *this;
}

Writer& Writer::integer(std::int64_t v) {
    before_value();
    // The longest 64-bit integer, sign included, takes 20 characters, so the conversion always
    // fits.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, res.ptr);
    return *this;
}

Writer& Writer::unsigned_integer(std::uint64_t v) {
    before_value();
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, res.ptr);
    return *this;
}

Writer& Writer::number(double v) {
    before_value();
    out_ += format_double(v);  // "null" when not finite
    return *this;
}

Writer& Writer::number_f32(float v) {
    before_value();
    out_ += format_float(v);  // "null" when not finite
    return *this;
}

Writer& Writer::null() {
    before_value();
    out_ += "null";
    return *this;
}

// The text counts as a single value for commas, and line breaks inside it are not re-indented to
// the current depth.
Writer& Writer::raw(std::string_view json_text) {
    before_value();
    out_.append(json_text);
    return *this;
}

}  // namespace zelm::json

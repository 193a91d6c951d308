/*
 * Decodes, checks, repairs, measures and cuts UTF-8, and converts it to and from UTF-32 and
 * UTF-16. Most functions walk the text with decode_at, which always moves forward by at least one
 * byte, so the walks end on malformed input too. There, each malformed byte counts as one
 * character and reads as U+FFFD; to_valid_by_sequence instead groups such bytes with
 * ill_formed_run. Code points are written back through append, which never emits a surrogate or a
 * value above U+10FFFF.
 */
#include "util/utf8.h"

namespace zelm::utf8 {

// The caller must pass pos below s.size(), as the first byte is read unchecked. For E4 B8 AD the
// lead gives 4, the next byte makes it 0x138 and the last 0x4E2D, with *len set to 3. A failure
// sets *len to 1, so a caller can tell it from a genuine U+FFFD, whose length is 3.
char32_t decode_at(std::string_view s, std::size_t pos, std::size_t* len) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const std::size_t n = s.size();
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        *len = 1;
        return b0;
    }
    std::size_t need;
    char32_t cp;
    char32_t min;
    // C0 and C1 are left out because they could only begin overlong forms, and F5 and above
    // because they would pass U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        *len = 1;
        return REPLACEMENT;
    }
    // The last byte needed sits at pos + need, so that index must lie inside the text. A
    // three-byte character at 0 needs a size of at least 3.
    if (pos + need >= n) {
        *len = 1;
        return REPLACEMENT;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            *len = 1;
            return REPLACEMENT;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // The byte patterns alone still admit bad values: E0 80 80 is an overlong zero, ED A0 80 is
    // the surrogate U+D800, and F4 90 80 80 is 0x110000.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        *len = 1;
        return REPLACEMENT;
    }
    *len = need + 1;
    return cp;
}

void append(std::string& out, char32_t cp) {
    // Surrogates and values past U+10FFFF have no UTF-8 form, so the output stays well formed
    // whatever is passed in.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = REPLACEMENT;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string encode(char32_t cp) {
    std::string s;
    append(s, cp);
    return s;
}

bool valid(std::string_view s) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t len;
        char32_t cp = decode_at(s, pos, &len);
        // A replacement character really present in the text is valid; only the one that decode_at
        // reports for a malformed byte fails the check.
        if (cp == REPLACEMENT && !(len == 3 && s.substr(pos, 3) == "\xEF\xBF\xBD")) return false;
        pos += len;
    }
    return true;
}

// Writes one U+FFFD per malformed byte, so the cut-off E2 82 before "A" becomes two of them and
// then "A". The result can be up to three times as long as the input.
std::string to_valid(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t pos = 0, len = 0; pos < s.size(); pos += len) {
        char32_t cp = decode_at(s, pos, &len);
        if (cp == REPLACEMENT && len == 1) {
            append(out, REPLACEMENT);
        } else {
            out.append(s.substr(pos, len));
        }
    }
    return out;
}

namespace {

// Length of the maximal ill-formed subsequence at `pos`, or 0 when a well-formed
// character starts there: the lead byte and the continuation bytes that could still have
// begun a character (the ranges of the Unicode table of well-formed sequences).
std::size_t ill_formed_run(std::string_view s, std::size_t pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) return 0;
    std::size_t need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        // Narrowing the range of the second byte rules out overlong forms, surrogates and values
        // above U+10FFFF at once, where decode_at finds them after assembling the value.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 1;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        if (pos + i >= s.size()) return i;
        const auto b = static_cast<unsigned char>(s[pos + i]);
        // The offending byte is not counted, since it may start a character of its own. With E2 82
        // 41 the run is 2 and "A" is kept.
        if (b < lo || b > hi) return i;
        // Only the second byte has a special range; later ones may be anything from 80 to BF.
        lo = 0x80;
        hi = 0xBF;
    }
    return 0;
}

}  // namespace

// Writes one U+FFFD per ill-formed run, so E2 82 before "A" gives a single one where to_valid
// gives two.
std::string to_valid_by_sequence(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) {
        if (const std::size_t bad = ill_formed_run(s, pos); bad > 0) {
            append(out, REPLACEMENT);
            pos += bad;
            continue;
        }
        // A run of 0 means decode_at accepts the same bytes, so len covers the whole character.
        std::size_t len = 0;
        decode_at(s, pos, &len);
        out.append(s.substr(pos, len));
        pos += len;
    }
    return out;
}

// Both ends of the text count as boundaries and a position past the end does not. Inside, only the
// one byte is examined, so a stray continuation byte is no boundary here although decode_at steps
// onto it.
bool is_boundary(std::string_view s, std::size_t pos) {
    if (pos == 0 || pos >= s.size()) return pos <= s.size();
    return (static_cast<unsigned char>(s[pos]) & 0xC0) != 0x80;
}

std::size_t char_count(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t pos = 0, len = 0; pos < s.size(); pos += len) {
        decode_at(s, pos, &len);
        ++count;
    }
    return count;
}

std::u32string to_u32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t pos = 0, len = 0; pos < s.size(); pos += len) out.push_back(decode_at(s, pos, &len));
    return out;
}

std::string from_u32(std::u32string_view s) {
    std::string out;
    out.reserve(s.size() * 3);
    for (char32_t cp : s) append(out, cp);
    return out;
}

std::vector<std::string> split_chars(std::string_view s) {
    std::vector<std::string> out;
    for (std::size_t pos = 0, len = 0; pos < s.size(); pos += len) {
        decode_at(s, pos, &len);
        out.emplace_back(s.substr(pos, len));
    }
    return out;
}

// When n exceeds the number of characters the result is s.size(), which lets take_chars return
// everything and drop_chars an empty view.
std::size_t byte_offset_of_char(std::string_view s, std::size_t n) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n && pos < s.size(); ++i) {
        std::size_t len;
        decode_at(s, pos, &len);
        pos += len;
    }
    return pos;
}

std::string_view take_chars(std::string_view s, std::size_t n) { return s.substr(0, byte_offset_of_char(s, n)); }

std::string_view drop_chars(std::string_view s, std::size_t n) { return s.substr(byte_offset_of_char(s, n)); }

// Walks from the front and keeps the last character start not beyond pos. In "a" followed by E4 B8
// AD, position 2 lies inside the second character and gives 1.
std::size_t floor_boundary(std::string_view s, std::size_t pos) {
    if (pos >= s.size()) return s.size();
    std::size_t start = 0;
    for (std::size_t p = 0, len = 0; p < s.size(); p += len) {
        if (p > pos) break;
        start = p;
        decode_at(s, p, &len);
    }
    return start;
}

// The result never exceeds max_bytes but may fall short of it, as a character that does not fit
// whole is dropped.
std::string_view cut_to_bytes(std::string_view s, std::size_t max_bytes) {
    if (max_bytes >= s.size()) return s;
    return s.substr(0, floor_boundary(s, max_bytes));
}

std::u16string to_utf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t pos = 0, len = 0; pos < s.size(); pos += len) {
        char32_t cp = decode_at(s, pos, &len);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// A surrogate without its partner becomes U+FFFD, and the unit after a lone high one is still read
// on its own. Reserving three bytes per unit is enough, since a pair needs only four for its two
// units.
std::string from_utf16(std::u16string_view s) {
    std::string out;
    out.reserve(s.size() * 3);
    for (std::size_t i = 0; i < s.size(); ++i) {
        char16_t u = s[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
                append(out, cp);
                ++i;
            } else {
                append(out, REPLACEMENT);
            }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            append(out, REPLACEMENT);
        } else {
            append(out, u);
        }
    }
    return out;
}

std::string to_utf16le_bytes(std::string_view s) {
    std::string out;
    append_utf16le_bytes(out, s);
    return out;
}

// Appends after what out already holds. The view s must not point into out, because growing the
// string may move its buffer.
void append_utf16le_bytes(std::string& out, std::string_view s) {
    // Every reply of the server goes through here, a few kilobytes on a key press: written
    // in place, ASCII without decoding. No character takes more bytes in UTF-16 than twice
    // its UTF-8 bytes (a malformed byte becomes U+FFFD, two bytes).
    const std::size_t start = out.size();
    out.resize_and_overwrite(start + s.size() * 2, [&](char* buf, std::size_t) {
        char* p = buf + start;
        auto put = [&p](char32_t unit) {
            *p++ = static_cast<char>(unit & 0xFF);
            *p++ = static_cast<char>((unit >> 8) & 0xFF);
        };
        for (std::size_t pos = 0; pos < s.size();) {
            const auto b = static_cast<unsigned char>(s[pos]);
            if (b < 0x80) {
                *p++ = static_cast<char>(b);
                *p++ = 0;
                ++pos;
                continue;
            }
            std::size_t len = 0;
            char32_t cp = decode_at(s, pos, &len);
            pos += len;
            if (cp >= 0x10000) {
                cp -= 0x10000;
                put(0xD800 + (cp >> 10));
                put(0xDC00 + (cp & 0x3FF));
            } else {
                put(cp);
            }
        }
        // The size asked for was an upper bound; returning the end actually reached trims the
        // rest. It counts from buf, so the earlier content is included.
        return static_cast<std::size_t>(p - buf);
    });
}

std::string from_utf16le_bytes(std::string_view bytes) {
    std::u16string u;
    u.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Without the unsigned casts a byte of 80 or above could be sign-extended and spoil the
        // other half of the unit.
        u.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    std::string out = from_utf16(u);
    // An odd trailing byte cannot be a whole code unit.
    if (bytes.size() % 2 != 0) append(out, REPLACEMENT);
    return out;
}

// Covers ideographs only: kana such as U+3042 and punctuation such as U+3002 give false.
bool is_han(char32_t cp) {
    return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x20000 && cp <= 0x2A6DF) ||
           (cp >= 0x2A700 && cp <= 0x2EBEF) || (cp >= 0x30000 && cp <= 0x323AF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0x2F800 && cp <= 0x2FA1F);
}

}  // namespace zelm::utf8

#pragma once
// UTF-8 helpers. Texts are std::string holding UTF-8; a "character" is one Unicode
// scalar value. Malformed bytes decode as U+FFFD one byte at a time, so iteration always
// moves forward.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelm::utf8 {

inline constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes the character at byte offset `pos`; `len` receives its byte length (1 for a
// malformed byte).
char32_t decode_at(std::string_view s, std::size_t pos, std::size_t* len);

void append(std::string& out, char32_t cp);
std::string encode(char32_t cp);

// True when `s` is well-formed UTF-8 (no surrogates, no overlong forms, at most U+10FFFF).
bool valid(std::string_view s);

// `s` with every malformed byte replaced by U+FFFD (well-formed text is returned as is).
std::string to_valid(std::string_view s);

// `s` with every maximal ill-formed subsequence replaced by one U+FFFD, as web decoders
// and the Unicode recommended practice do (a character cut short is one replacement, not
// one per byte): the reading of text that came from elsewhere.
std::string to_valid_by_sequence(std::string_view s);

// True when byte offset `pos` starts a character (or is the end of the text).
bool is_boundary(std::string_view s, std::size_t pos);

std::size_t char_count(std::string_view s);

// The characters of `s` as code points.
std::u32string to_u32(std::string_view s);
std::string from_u32(std::u32string_view s);

// Each character of `s` as its own text.
std::vector<std::string> split_chars(std::string_view s);

// Byte offset of the character with index `n` (the end when `n` passes it).
std::size_t byte_offset_of_char(std::string_view s, std::size_t n);

// The first `n` characters / everything after them.
std::string_view take_chars(std::string_view s, std::size_t n);
std::string_view drop_chars(std::string_view s, std::size_t n);

// Longest prefix of `s` of at most `max_bytes` bytes that ends on a character boundary.
std::string_view cut_to_bytes(std::string_view s, std::size_t max_bytes);

// Cuts a text of UTF-8 at a byte offset, moved back to the nearest character boundary.
std::size_t floor_boundary(std::string_view s, std::size_t pos);

// UTF-16 little-endian conversions: lone surrogates become U+FFFD.
std::u16string to_utf16(std::string_view s);
std::string from_utf16(std::u16string_view s);
std::string to_utf16le_bytes(std::string_view s);
// The same bytes appended to `out`.
void append_utf16le_bytes(std::string& out, std::string_view s);
std::string from_utf16le_bytes(std::string_view bytes);

// Is `cp` a CJK unified ideograph (basic block or extensions)?
bool is_han(char32_t cp);

}  // namespace zelm::utf8

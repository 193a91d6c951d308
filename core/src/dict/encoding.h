#pragma once
// Byte encodings of the store's keys and plain values.
//   text        UTF-8, no terminator; the LMDB size is the length
//   u32         exactly 4 bytes, least significant first; a longer value is read by its
//               first 4 bytes, a shorter one is an error
//   word list   words joined by one TAB
//   usage key   code ":" word, split at the first ":" (the code never holds ":")
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace zelm {

// Keys of the `meta` database; an absent key reads as 0.
inline constexpr std::string_view META_USAGE_DELETED_VERSION = "usage_deleted_version";
inline constexpr std::string_view META_FREQUENCY_SOURCE = "frequency_source";
inline constexpr std::string_view META_PINYIN_TABLE = "pinyin_table";
// Not a u32: a UsageChangeMark (dict/usage_record.h).
inline constexpr std::string_view META_USAGE_CHANGED = "usage_changed";

std::string encode_u32(std::uint32_t v);
Result<std::uint32_t> decode_u32(std::string_view bytes);

std::string join_word_list(const std::vector<std::string>& words);
// Every piece between TABs, empty pieces included ("" gives one empty piece).
std::vector<std::string_view> split_word_list(std::string_view value);
// True when `word` is one of the TAB-separated words of `value`.
bool word_list_contains(std::string_view value, std::string_view word);

struct UsageKey {
    std::string_view code;
    std::string_view word;
};
std::string make_usage_key(std::string_view code, std::string_view word);
// None for a key without ":".
std::optional<UsageKey> split_usage_key(std::string_view key);

// The text with every U+0020 removed; other white space stays.
std::string strip_spaces(std::string_view text);

}  // namespace zelm

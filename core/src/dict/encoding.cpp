/*
 * Packs and unpacks the store's small byte formats: numbers, word lists and usage keys. The split
 * functions return views into the text they are given, so it must outlive the result. Joining
 * escapes nothing: a TAB inside a word would read back as two words.
 */
#include "dict/encoding.h"

namespace zelm {

std::string encode_u32(std::uint32_t v) {
    std::string out(4, '\0');
    // Byte i takes bits 8i to 8i+7, so 258 becomes 02 01 00 00 whatever the machine's byte order.
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

Result<std::uint32_t> decode_u32(std::string_view bytes) {
    if (bytes.size() < 4) return fail("32 位数值只有 " + std::to_string(bytes.size()) + " 字节");
    std::uint32_t v = 0;
    // The cast keeps a byte such as 0xFF from sign-extending over the higher bits.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    return v;
}

std::string join_word_list(const std::vector<std::string>& words) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out.push_back('\t');
        out += words[i];
    }
    return out;
}

std::vector<std::string_view> split_word_list(std::string_view value) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        std::size_t tab = value.find('\t', start);
        if (tab == std::string_view::npos) {
            // After a trailing TAB start equals the size, which substr accepts, giving a last
            // empty piece.
            out.push_back(value.substr(start));
            return out;
        }
        out.push_back(value.substr(start, tab - start));
        start = tab + 1;
    }
}

bool word_list_contains(std::string_view value, std::string_view word) {
    for (std::string_view w : split_word_list(value)) {
        if (w == word) return true;
    }
    return false;
}

std::string make_usage_key(std::string_view code, std::string_view word) {
    std::string key;
    key.reserve(code.size() + 1 + word.size());
    key += code;
    key.push_back(':');
    key += word;
    return key;
}

std::optional<UsageKey> split_usage_key(std::string_view key) {
    std::size_t colon = key.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return UsageKey{key.substr(0, colon), key.substr(colon + 1)};
}

std::string strip_spaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Comparing bytes is enough, as 0x20 never occurs inside a multi-byte UTF-8 character.
        if (c != ' ') out.push_back(c);
    }
    return out;
}

}  // namespace zelm

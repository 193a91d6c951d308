/*
 * Works out and checks the four letters that type a Wubi word from the full codes of its
 * characters. The table is filled entry by entry and should have seen a whole code table before it
 * is read, since a short code stays until a longer one for that character arrives. Generating
 * codes, testing one and cutting a longer input into pieces share one rule for how many leading
 * letters a character gives.
 */
#include "wubi/word_code.h"

#include <algorithm>

#include "util/text.h"
#include "util/utf8.h"

namespace zelm {
namespace {

// Letters a to y; z has no first-level character.
constexpr std::string_view FIRST_LEVEL[25] = {
    "工", "了", "以", "在", "有", "地", "一", "上", "不", "是", "中", "国", "同",
    "民", "为", "这", "我", "的", "要", "和", "产", "发", "人", "经", "主",
};

// The pieces add up to four letters whatever the length. From four characters on, those between
// the third and the last have no say: a word of five uses indexes 0, 1, 2 and 4.
std::optional<std::vector<WordCodePiece>> rule_of(std::u32string_view chars) {
    const std::size_t n = chars.size();
    if (n < 2) return std::nullopt;
    if (n == 2) return std::vector<WordCodePiece>{{chars[0], 2}, {chars[1], 2}};
    if (n == 3) return std::vector<WordCodePiece>{{chars[0], 1}, {chars[1], 1}, {chars[2], 2}};
    return std::vector<WordCodePiece>{{chars[0], 1}, {chars[1], 1}, {chars[2], 1}, {chars[n - 1], 1}};
}

bool matches(std::u32string_view chars, std::string_view code, const CharCodeTable& table) {
    auto rule = rule_of(chars);
    if (!rule || table.empty()) return false;
    std::size_t pos = 0;
    for (const WordCodePiece& piece : *rule) {
        auto it = table.find(piece.ch);
        if (it == table.end() || it->second.empty()) return false;
        // Each round checks what is left before it moves pos, so pos stays within the code and
        // this unsigned subtraction cannot wrap.
        if (code.size() - pos < piece.code_len) return false;
        std::string_view want = code.substr(pos, piece.code_len);
        bool found = std::any_of(it->second.begin(), it->second.end(), [&](const std::string& full) {
            return full.size() >= piece.code_len && std::string_view(full).substr(0, piece.code_len) == want;
        });
        if (!found) return false;
        pos += piece.code_len;
    }
    // Leftover letters are a mismatch: a five-letter code fails even when its first four fit.
    return pos == code.size();
}

// A malformed byte also counts as one character, U+FFFD, so the count alone would let it in.
bool single_character(std::string_view word) { return utf8::valid(word) && utf8::char_count(word) == 1; }

}  // namespace

std::optional<std::vector<WordCodePiece>> word_code_rule(std::string_view word) { return rule_of(utf8::to_u32(word)); }

void add_char_code(CharCodeTable& table, std::string_view code, std::string_view word) {
    if (!single_character(word)) return;
    // The lookup creates the entry, so it waits for the single-character test. Codes in one entry
    // share a length, which lets front() stand for them all: after wq, wqiy leaves only wqiy, and
    // a later wq changes nothing.
    std::vector<std::string>& codes = table[utf8::to_u32(word)[0]];
    if (codes.empty() || codes.front().size() == code.size()) {
        codes.emplace_back(code);
    } else if (code.size() > codes.front().size()) {
        codes.assign(1, std::string(code));
    }
}

std::vector<std::string> word_codes(std::string_view word, const CharCodeTable& table) {
    auto rule = word_code_rule(word);
    if (!rule) return {};
    // One empty string seeds the product; an empty list would keep every later step empty.
    std::vector<std::string> combos{std::string()};
    for (const WordCodePiece& piece : *rule) {
        auto it = table.find(piece.ch);
        if (it == table.end()) return {};
        std::vector<std::string> prefixes;
        for (const std::string& full : it->second) {
            if (full.size() >= piece.code_len) prefixes.push_back(full.substr(0, piece.code_len));
        }
        // Full codes with the same leading letters give one prefix. Sorted prefixes of equal
        // length also keep the combinations ascending.
        std::sort(prefixes.begin(), prefixes.end());
        prefixes.erase(std::unique(prefixes.begin(), prefixes.end()), prefixes.end());
        if (prefixes.empty()) return {};
        std::vector<std::string> next;
        next.reserve(combos.size() * prefixes.size());
        for (const std::string& c : combos) {
            for (const std::string& p : prefixes) next.push_back(c + p);
        }
        combos = std::move(next);
    }
    return combos;
}

bool code_matches_word(std::string_view word, std::string_view code, const CharCodeTable& table) {
    return matches(utf8::to_u32(word), code, table);
}

bool code_fits_word(std::string_view code, std::string_view word, const CharCodeTable& table) {
    if (code.empty() || word.empty()) return false;
    if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return false;
    const std::u32string chars = utf8::to_u32(word);
    const std::size_t n = chars.size();
    const std::size_t m = code.size();
    // reach[i][j]: the first i characters can be spelled by the first j letters.
    std::vector<std::vector<bool>> reach(n + 1, std::vector<bool>(m + 1, false));
    // Every step leads to a later character, so row i is complete when the outer loop reads it.
    // With an empty table, aw still fits 工人: first-level a sets reach[1][1], then w sets
    // reach[2][2].
    reach[0][0] = true;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string ch = utf8::encode(chars[i]);
        auto it = table.find(chars[i]);
        const std::vector<std::string>* full = (it == table.end()) ? nullptr : &it->second;
        for (std::size_t j = 0; j < m; ++j) {
            if (!reach[i][j]) continue;
            for (std::size_t k = 1; k <= std::min<std::size_t>(4, m - j); ++k) {
                std::string_view p = code.substr(j, k);
                bool ok = k == 1 && is_first_level_code(p, ch);
                if (!ok && !table.empty() && full != nullptr) {
                    ok = std::any_of(full->begin(), full->end(), [&](const std::string& c) {
                        return c.size() >= k && std::string_view(c).substr(0, k) == p;
                    });
                }
                if (ok) reach[i + 1][j + k] = true;
            }
            if (j + 4 <= m) {
                std::string_view q = code.substr(j, 4);
                // The word rule needs two characters, hence i + 2. Every end is tried, as the same
                // four letters may spell spans of different lengths.
                for (std::size_t e = i + 2; e <= n; ++e) {
                    if (matches(std::u32string_view(chars).substr(i, e - i), q, table)) reach[e][j + 4] = true;
                }
            }
        }
    }
    return reach[n][m];
}

std::optional<std::string_view> first_level_char(char letter) {
    if (letter < 'a' || letter > 'y') return std::nullopt;
    return FIRST_LEVEL[letter - 'a'];
}

bool is_wubi_key_code(std::string_view code) {
    constexpr std::size_t WUBI_CODE_MAX_LETTERS = 4;
    return !code.empty() && code.size() <= WUBI_CODE_MAX_LETTERS && std::all_of(code.begin(), code.end(), is_ascii_lower);
}

bool is_first_level_code(std::string_view code, std::string_view word) {
    if (code.size() != 1) return false;
    auto ch = first_level_char(code[0]);
    return ch && word == *ch;
}

}  // namespace zelm

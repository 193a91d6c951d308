/*
 * Turns a fixed table of ASCII keys into a hash map on first use and answers lookups from it.
 * Nothing changes the map afterwards, so a key gives the same text on every press.
 */
#include "input/punctuation.h"

#include <string_view>
#include <utility>

namespace zelm {
namespace {

// In the order of the punctuation chart that users see in the preferences.
constexpr std::pair<char, std::string_view> PUNCTUATION_TABLE[] = {
    {',', "，"},  {'.', "。"},  {'?', "？"},  {'!', "！"}, {':', "："}, {';', "；"},
    {'(', "（"},  {')', "）"},  {'[', "【"},  {']', "】"}, {'{', "｛"}, {'}', "｝"},
    {'<', "《"},  {'>', "》"},  {'\'', "‘"},  {'"', "“"}, {'\\', "、"}, {'/', "／"},
    {'@', "＠"},  {'#', "＃"},  {'$', "￥"},  {'%', "％"}, {'^', "……"}, {'&', "＆"},
    {'*', "×"},   {'~', "～"},  {'`', "·"},   {'_', "——"}, {'-', "—"}, {'+', "＋"},
    {'=', "＝"},
};

}  // namespace

const std::unordered_map<char32_t, std::string>& CHINESE_PUNCTUATION() {
    // A function-local static is initialised once even when several threads arrive together, so
    // callers need no lock to read it.
    static const std::unordered_map<char32_t, std::string> map = [] {
        std::unordered_map<char32_t, std::string> m;
        m.reserve(std::size(PUNCTUATION_TABLE));
        for (const auto& [key, text] : PUNCTUATION_TABLE) m.emplace(static_cast<char32_t>(key), text);
        return m;
    }();
    return map;
}

// Returns a copy of the text. A mark that is already Chinese, such as "，", is not a key and gives
// none.
std::optional<std::string> chinese_punctuation_for(char32_t c) {
    const auto& map = CHINESE_PUNCTUATION();
    auto it = map.find(c);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

}  // namespace zelm

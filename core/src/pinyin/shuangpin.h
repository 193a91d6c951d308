#pragma once
// Double-pinyin key schemes and the expansion of typed keys into full-pinyin texts.
//
// A scheme says which initial a first key stands for, which finals a second key stands
// for, and how a syllable without initial (a, ai, ang, e, er, o, ou, …) is typed. The
// engine owns one ShuangpinScheme, switches it when the configuration names another kind,
// and expands each double-pinyin input with expand_shuangpin.
#include <cstdint>
#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace zelm {

// The number is what the setting `shuangpin_scheme` stores.
enum class ShuangpinSchemeKind : std::int32_t {
    ZhinengAbc = 0,
    Ziguang = 1,
    PinyinJiajia = 2,
    Xiaohe = 3,
    Ziranma = 4,
    Weiruan = 5,
    Sougou = 6,
    Custom = 7,
};

inline constexpr int SHUANGPIN_SCHEME_COUNT = 8;

// The name shown as the label of the double-pinyin candidate row ("小鹤", "自定义", …).
std::string_view shuangpin_scheme_name(ShuangpinSchemeKind kind);

// A stored scheme number as a kind; numbers outside 0 to 7 select 小鹤.
ShuangpinSchemeKind shuangpin_kind_from_index(std::int32_t index);

// Keys are single characters as typed (lower-case letters, ";" in some schemes).
using ShuangpinKey = char32_t;

// The three maps of a scheme. A zero-initial text is what a first key stands for at the
// start of a syllable without initial:
//   - a non-empty text is the syllable's leading letter(s), 小鹤 style: the syllable is
//     that text doubled away (aa → a), that text followed by the second key's letter
//     (ai, an, er, ou), or a final of the second key that begins with it (ah → ang);
//   - the empty text marks a key that only says "no initial here": the second key's
//     final is the whole syllable (oa → a, oh → ang).
// A pair typed on a zero-initial key only ever gives syllables without initial.
struct ShuangpinTables {
    std::map<ShuangpinKey, std::string> initial_keys;
    std::map<ShuangpinKey, std::vector<std::string>> final_keys;
    std::map<ShuangpinKey, std::vector<std::string>> zero_initial_keys;
};

struct ShuangpinScheme {
    std::map<ShuangpinKey, std::string> initial_keys;
    std::map<ShuangpinKey, std::vector<std::string>> final_keys;
    std::map<ShuangpinKey, std::vector<std::string>> zero_initial_keys;
    ShuangpinSchemeKind kind = ShuangpinSchemeKind::Xiaohe;
};

// The user's own scheme, read by the Custom kind under the read lock. While its
// initial_keys is empty, Custom uses the 小鹤 tables.
struct CustomShuangpinHolder {
    mutable std::shared_mutex lock;
    ShuangpinTables tables;
    std::string source_text;  // the configuration text the tables were read from
};
CustomShuangpinHolder& CUSTOM_SHUANGPIN();

ShuangpinTables xiaohe_tables();

// A new scheme of the given kind: the built-in tables for 0 to 6, a copy of the custom
// holder's maps (or the 小鹤 tables while it is empty) for Custom.
ShuangpinScheme build_shuangpin_tables(ShuangpinSchemeKind kind);

// Replaces `scheme` by the tables of `kind`, unless it already is of that kind.
void switch_shuangpin_scheme(ShuangpinScheme& scheme, ShuangpinSchemeKind kind);

// The full-pinyin texts that the typed keys stand for, in order, repeats kept. Long
// inputs are cut to their first 100 combinations after each syllable, so every text
// always covers all the keys.
std::vector<std::string> expand_shuangpin(const ShuangpinScheme& scheme, std::string_view keys);

inline constexpr std::size_t SHUANGPIN_MAX_EXPANSIONS = 100;

// The custom scheme as the configuration text `custom_shuangpin_config` writes it: empty
// (no custom scheme), or a JSON object
//   {"base": 3,                                  optional: start from a built-in scheme
//    "initials": {"v": "zh", "i": "ch", …},      one initial per key
//    "finals": {"q": ["iu"], "k": ["uai", "ing"], …},
//    "zero_initials": {"a": ["a"], "o": ["", "o"]}}
// Keys are single ASCII characters (letters are taken in lower case); texts are
// lower-case pinyin letters with v for ü. Entries given replace the base's entries of
// the same key; an empty list removes a key.
Result<ShuangpinTables> parse_custom_shuangpin(std::string_view text);

// Reads `text` into CUSTOM_SHUANGPIN. Returns whether the holder changed; on a bad text
// the holder keeps what it had.
Result<bool> install_custom_shuangpin(std::string_view text);

// What the engine does each time it applies the configuration: installs the custom
// scheme text, then switches to the configured kind. A changed custom text rebuilds an
// active Custom scheme, which a plain switch would keep.
void apply_shuangpin_settings(ShuangpinScheme& scheme, std::int32_t scheme_index,
                              std::string_view custom_text);

// apply_shuangpin_settings with the loaded configuration's `shuangpin_scheme` and
// `custom_shuangpin_config`.
void apply_configured_shuangpin(ShuangpinScheme& scheme);

}  // namespace zelm

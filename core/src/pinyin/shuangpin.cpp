#include "pinyin/shuangpin.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include "json/reader.h"
#include "util/log.h"
#include "util/text.h"
#include "util/utf8.h"

namespace zelm {
namespace {

using Kind = ShuangpinSchemeKind;

// One row of a final table: a key and its finals, blank-separated, in expansion order.
struct FinalRow {
    char key;
    std::string_view finals;
};

// The letters a, e, i, o, u stand for their own final on every built-in layout; the
// schemes differ in the other keys.
constexpr std::array<FinalRow, 4> VOWEL_ROWS{{{'a', "a"}, {'e', "e"}, {'i', "i"}, {'u', "u"}}};

constexpr FinalRow XIAOHE_FINALS[] = {
    {'q', "iu"}, {'w', "ei"}, {'r', "uan"}, {'t', "ue ve"}, {'y', "un"}, {'o', "o uo"},
    {'p', "ie"}, {'s', "iong ong"}, {'d', "ai"}, {'f', "en"}, {'g', "eng"}, {'h', "ang"},
    {'j', "an"}, {'k', "uai ing"}, {'l', "iang uang"}, {'z', "ou"}, {'x', "ia ua"},
    {'c', "ao"}, {'v', "ui v"}, {'b', "in"}, {'n', "iao"}, {'m', "ian"},
};

constexpr FinalRow ZIRANMA_FINALS[] = {
    {'q', "iu"}, {'w', "ia ua"}, {'r', "uan er"}, {'t', "ue ve"}, {'y', "uai ing"},
    {'o', "o uo"}, {'p', "un"}, {'s', "iong ong"}, {'d', "iang uang"}, {'f', "en"},
    {'g', "eng"}, {'h', "ang"}, {'j', "an"}, {'k', "ao"}, {'l', "ai"}, {'z', "ei"},
    {'x', "ie"}, {'c', "iao"}, {'v', "ui v"}, {'b', "ou"}, {'n', "in"}, {'m', "ian"},
};

constexpr FinalRow WEIRUAN_FINALS[] = {
    {'q', "iu"}, {'w', "ia ua"}, {'r', "uan er"}, {'t', "ue ve"}, {'y', "uai v"},
    {'o', "o uo"}, {'p', "un"}, {'s', "iong ong"}, {'d', "iang uang"}, {'f', "en"},
    {'g', "eng"}, {'h', "ang"}, {'j', "an"}, {'k', "ao"}, {'l', "ai"}, {'z', "ei"},
    {'x', "ie"}, {'c', "iao"}, {'v', "ui"}, {'b', "ou"}, {'n', "in"}, {'m', "ian"},
    {';', "ing"},
};

constexpr FinalRow SOUGOU_FINALS[] = {
    {'q', "iu"}, {'w', "ia ua"}, {'r', "uan er"}, {'t', "ue ve"}, {'y', "uai ing"},
    {'o', "o uo"}, {'p', "un"}, {'s', "iong ong"}, {'d', "iang uang"}, {'f', "en"},
    {'g', "eng"}, {'h', "ang"}, {'j', "an"}, {'k', "ao"}, {'l', "ai"}, {'z', "ei"},
    {'x', "ie"}, {'c', "iao"}, {'v', "ui v"}, {'b', "ou"}, {'n', "in"}, {'m', "ian"},
};

// 智能ABC, 紫光 and 拼音加加 as their users learned them (the published layouts).
constexpr FinalRow ZHINENG_ABC_FINALS[] = {
    {'q', "ei"}, {'w', "ian"}, {'r', "er iu"}, {'t', "iang uang"}, {'y', "ing"},
    {'o', "o uo"}, {'p', "uan"}, {'s', "ong iong"}, {'d', "ia ua"}, {'f', "en"},
    {'g', "eng"}, {'h', "ang"}, {'j', "an"}, {'k', "ao"}, {'l', "ai"}, {'z', "iao"},
    {'x', "ie"}, {'c', "in uai"}, {'v', "v"}, {'b', "ou"}, {'n', "un"}, {'m', "ue ui"},
};

constexpr FinalRow ZIGUANG_FINALS[] = {
    {'q', "ao"}, {'w', "en"}, {'r', "an"}, {'t', "eng"}, {'y', "in uai"}, {'o', "o uo"},
    {'p', "ai"}, {'s', "ang"}, {'d', "ie"}, {'f', "ian"}, {'g', "iang uang"},
    {'h', "ong iong"}, {'j', "er iu"}, {'k', "ei"}, {'l', "uan"}, {'z', "ou"},
    {'x', "ia ua"}, {'v', "v"}, {'b', "iao"}, {'n', "ue ui"}, {'m', "un"}, {';', "ing"},
};

constexpr FinalRow PINYIN_JIAJIA_FINALS[] = {
    {'q', "er ing"}, {'w', "ei"}, {'r', "en"}, {'t', "eng"}, {'y', "ong iong"},
    {'o', "o uo"}, {'p', "ou"}, {'s', "ai"}, {'d', "ao"}, {'f', "an"}, {'g', "ang"},
    {'h', "iang uang"}, {'j', "ian"}, {'k', "iao"}, {'l', "in"}, {'z', "un"},
    {'x', "uai ue"}, {'c', "uan"}, {'v', "v ui"}, {'b', "ia ua"}, {'n', "iu"}, {'m', "ie"},
};

constexpr std::string_view CONSONANTS = "bcdfghjklmnpqrstwxyz";

// The syllables that have no initial: the only texts a pair on a zero-initial key may
// give.
constexpr std::array<std::string_view, 12> ZERO_INITIAL_SYLLABLES{
    "a", "ai", "an", "ang", "ao", "e", "ei", "en", "eng", "er", "o", "ou"};

bool is_zero_initial_syllable(std::string_view s) {
    return std::find(ZERO_INITIAL_SYLLABLES.begin(), ZERO_INITIAL_SYLLABLES.end(), s) !=
           ZERO_INITIAL_SYLLABLES.end();
}

// The a, e and o "initials" of some layouts only let a lone key stand for that vowel; a
// consonant initial never begins with one of them.
bool is_vowel_initial(std::string_view initial) {
    return !initial.empty() && (initial[0] == 'a' || initial[0] == 'e' || initial[0] == 'o');
}

void add_finals(ShuangpinTables& t, std::span<const FinalRow> rows) {
    for (const FinalRow& row : rows) {
        auto& list = t.final_keys[static_cast<ShuangpinKey>(row.key)];
        for (std::string_view f : split(row.finals, ' ')) list.emplace_back(f);
    }
}

// zh, ch and sh on the keys given; every consonant key stands for itself; `vowel_keys`
// are vowel keys that stand for themselves when typed alone.
void add_initials(ShuangpinTables& t, char zh, char ch, char sh, std::string_view vowel_keys) {
    for (char c : CONSONANTS) t.initial_keys[static_cast<ShuangpinKey>(c)] = std::string(1, c);
    for (char c : vowel_keys) t.initial_keys[static_cast<ShuangpinKey>(c)] = std::string(1, c);
    t.initial_keys[static_cast<ShuangpinKey>(zh)] = "zh";
    t.initial_keys[static_cast<ShuangpinKey>(ch)] = "ch";
    t.initial_keys[static_cast<ShuangpinKey>(sh)] = "sh";
}

// How each layout types a syllable without initial.
enum class ZeroInitialStyle {
    LeadingVowel,  // 小鹤: aa → a, ai → ai, ah → ang
    KeyO,          // o then the final's key: oa → a, oh → ang
    Both,
};

void add_zero_initials(ShuangpinTables& t, ZeroInitialStyle style) {
    if (style != ZeroInitialStyle::KeyO) {
        t.zero_initial_keys[U'a'] = {"a"};
        t.zero_initial_keys[U'e'] = {"e"};
        t.zero_initial_keys[U'o'] = {"o"};
    }
    if (style != ZeroInitialStyle::LeadingVowel) t.zero_initial_keys[U'o'].emplace_back("");
}

ShuangpinTables make_tables(Kind kind) {
    ShuangpinTables t;
    add_finals(t, VOWEL_ROWS);
    switch (kind) {
        case Kind::ZhinengAbc:
            add_initials(t, 'a', 'e', 'v', "");
            add_finals(t, ZHINENG_ABC_FINALS);
            add_zero_initials(t, ZeroInitialStyle::KeyO);
            break;
        case Kind::Ziguang:
            add_initials(t, 'u', 'a', 'i', "");
            add_finals(t, ZIGUANG_FINALS);
            add_zero_initials(t, ZeroInitialStyle::KeyO);
            break;
        case Kind::PinyinJiajia:
            add_initials(t, 'v', 'u', 'i', "");
            add_finals(t, PINYIN_JIAJIA_FINALS);
            add_zero_initials(t, ZeroInitialStyle::Both);
            break;
        case Kind::Ziranma:
            add_initials(t, 'v', 'i', 'u', "aeo");
            add_finals(t, ZIRANMA_FINALS);
            add_zero_initials(t, ZeroInitialStyle::Both);
            break;
        case Kind::Weiruan:
            add_initials(t, 'v', 'i', 'u', "ao");
            add_finals(t, WEIRUAN_FINALS);
            add_zero_initials(t, ZeroInitialStyle::KeyO);
            break;
        case Kind::Sougou:
            add_initials(t, 'v', 'i', 'u', "ao");
            add_finals(t, SOUGOU_FINALS);
            add_zero_initials(t, ZeroInitialStyle::Both);
            break;
        case Kind::Xiaohe:
        case Kind::Custom:
            add_initials(t, 'v', 'i', 'u', "ao");
            add_finals(t, XIAOHE_FINALS);
            add_zero_initials(t, ZeroInitialStyle::LeadingVowel);
            break;
    }
    return t;
}

// The seven built-in layouts, made once and copied into each scheme built from them.
const ShuangpinTables& builtin_tables(Kind kind) {
    static const std::array<ShuangpinTables, 7> tables = [] {
        std::array<ShuangpinTables, 7> all;
        for (int i = 0; i < 7; ++i) all[static_cast<std::size_t>(i)] = make_tables(static_cast<Kind>(i));
        return all;
    }();
    auto index = static_cast<std::size_t>(kind);
    return tables[index < tables.size() ? index : static_cast<std::size_t>(Kind::Xiaohe)];
}

ShuangpinScheme scheme_from(ShuangpinTables t, Kind kind) {
    return ShuangpinScheme{std::move(t.initial_keys), std::move(t.final_keys),
                           std::move(t.zero_initial_keys), kind};
}

// ---- expansion ----

ShuangpinKey fold_key(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c; }

template <class Map>
const typename Map::mapped_type* find_in(const Map& m, ShuangpinKey k) {
    auto it = m.find(k);
    return it == m.end() ? nullptr : &it->second;
}

bool all_lower_letters(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return is_ascii_lower(c); });
}

std::vector<std::string> expand_single(const ShuangpinScheme& s, ShuangpinKey k) {
    std::vector<std::string> out;
    if (const auto* zs = find_in(s.zero_initial_keys, k)) {
        // The empty text only says "no initial": alone it stands for nothing yet.
        for (const std::string& z : *zs)
            if (!z.empty()) out.push_back(z);
    }
    if (const auto* i = find_in(s.initial_keys, k)) out.push_back(*i);
    return out;
}

std::vector<std::string> expand_pair(const ShuangpinScheme& s, ShuangpinKey k1, ShuangpinKey k2) {
    std::vector<std::string> out;
    static const std::vector<std::string> no_finals;
    const auto* fp = find_in(s.final_keys, k2);
    const std::vector<std::string>& finals = fp ? *fp : no_finals;

    // A syllable without initial: only real ones, each once.
    auto add_syllable = [&out](std::string text) {
        if (is_zero_initial_syllable(text) && std::find(out.begin(), out.end(), text) == out.end())
            out.push_back(std::move(text));
    };
    if (!s.final_keys.empty()) {
        if (const auto* zs = find_in(s.zero_initial_keys, k1)) {
            for (const std::string& z : *zs) {
                if (z.empty()) {
                    for (const std::string& f : finals) add_syllable(f);
                    continue;
                }
                if (k2 < 0x80) {
                    const char letter = static_cast<char>(k2);
                    if (z.back() == letter) add_syllable(z);  // aa → a
                    add_syllable(z + letter);                 // ai, an, er, ou
                }
                for (const std::string& f : finals)
                    if (f.starts_with(z)) add_syllable(f);  // ah → ang, eg → eng
            }
        }
    }
    if (const auto* initial = find_in(s.initial_keys, k1); initial && !is_vowel_initial(*initial)) {
        for (const std::string& f : finals) {
            std::string text = *initial + f;
            if (all_lower_letters(text)) out.push_back(std::move(text));
        }
    }
    return out;
}

// The combinations of the parts typed so far, kept as links rather than texts: each one is
// a text of the latest part after one of the previous step's combinations. A step costs at
// most SHUANGPIN_MAX_EXPANSIONS links whatever the length of the input, and the texts are
// spelt out once at the end, so the whole expansion is linear in the keys.
class Combinations {
public:
    void add(std::vector<std::string> part) {
        Step step{std::move(part), {}, 0};
        const std::size_t before = steps_.empty() ? 1 : steps_.back().count;
        if (step.part.size() == 1) {
            // The common case: every combination so far takes the part's one text.
            step.count = before;
        } else {
            // In the order of the full product: every text of the part after the first
            // combination so far, then after the second, and so on, up to the cut. Both
            // indices stay below the cut, so a byte holds each.
            for (std::size_t a = 0; a < before && step.links.size() < SHUANGPIN_MAX_EXPANSIONS; ++a) {
                for (std::size_t i = 0; i < step.part.size() && step.links.size() < SHUANGPIN_MAX_EXPANSIONS; ++i)
                    step.links.push_back({static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(i)});
            }
            step.count = step.links.size();
        }
        steps_.push_back(std::move(step));
    }

    std::vector<std::string> texts() const {
        if (steps_.empty()) return {};
        std::vector<std::string> out;
        out.reserve(steps_.back().count);
        std::vector<const std::string*> pieces(steps_.size());
        for (std::size_t last = 0; last < steps_.back().count; ++last) {
            std::size_t length = 0;
            std::size_t at = last;
            for (std::size_t s = steps_.size(); s-- > 0;) {
                const Step& step = steps_[s];
                if (step.links.empty()) {
                    pieces[s] = &step.part.front();
                } else {
                    pieces[s] = &step.part[step.links[at].text];
                    at = step.links[at].previous;
                }
                length += pieces[s]->size();
            }
            std::string text;
            text.reserve(length);
            for (const std::string* piece : pieces) text += *piece;
            out.push_back(std::move(text));
        }
        return out;
    }

private:
    static_assert(SHUANGPIN_MAX_EXPANSIONS <= 256);
    struct Link {
        std::uint8_t previous;  // index among the previous step's combinations
        std::uint8_t text;      // index in this step's part
    };
    struct Step {
        std::vector<std::string> part;
        std::vector<Link> links;  // empty when the part has one text
        std::size_t count;        // combinations after this step
    };
    std::vector<Step> steps_;
};

// ---- custom scheme text ----

Result<ShuangpinKey> read_key(const std::string& key, std::string_view where) {
    if (key.size() != 1 || static_cast<unsigned char>(key[0]) <= 0x20 || static_cast<unsigned char>(key[0]) >= 0x7F)
        return fail("自定义双拼方案的" + std::string(where) + "键“" + key + "”不是单个可见的 ASCII 字符");
    return fold_key(static_cast<unsigned char>(key[0]));
}

Result<std::string> read_pinyin(const json::Value& v, std::string_view where, bool allow_empty) {
    auto text = json::get_string(v, where);
    if (!text) return fail("自定义双拼方案：" + text.error());
    if ((text->empty() && !allow_empty) || text->size() > 6 || !all_lower_letters(*text))
        return fail("自定义双拼方案的" + std::string(where) + "“" + *text + "”不是小写拼音字母");
    return *text;
}

Result<void> read_list_map(const json::Value& obj, std::string_view name, bool allow_empty_text,
                           std::map<ShuangpinKey, std::vector<std::string>>& into) {
    if (!obj.is_object()) return fail("自定义双拼方案的“" + std::string(name) + "”应为对象");
    for (const auto& [key_text, value] : obj.items()) {
        auto key = read_key(key_text, name);
        if (!key) return fail(key.error());
        if (!value.is_array()) return fail("自定义双拼方案的“" + std::string(name) + "”中键“" + key_text + "”应为数组");
        std::vector<std::string> texts;
        for (const auto& item : value) {
            auto text = read_pinyin(item, name, allow_empty_text);
            if (!text) return fail(text.error());
            texts.push_back(std::move(*text));
        }
        if (texts.empty())
            into.erase(*key);
        else
            into[*key] = std::move(texts);
    }
    return {};
}

}  // namespace

std::string_view shuangpin_scheme_name(ShuangpinSchemeKind kind) {
    switch (kind) {
        case Kind::ZhinengAbc: return "智能ABC";
        case Kind::Ziguang: return "紫光";
        case Kind::PinyinJiajia: return "拼音加加";
        case Kind::Xiaohe: return "小鹤";
        case Kind::Ziranma: return "自然码";
        case Kind::Weiruan: return "微软";
        case Kind::Sougou: return "搜狗";
        case Kind::Custom: return "自定义";
    }
    return "小鹤";
}

ShuangpinSchemeKind shuangpin_kind_from_index(std::int32_t index) {
    if (index < 0 || index >= SHUANGPIN_SCHEME_COUNT) return Kind::Xiaohe;
    return static_cast<Kind>(index);
}

CustomShuangpinHolder& CUSTOM_SHUANGPIN() {
    static CustomShuangpinHolder holder;
    return holder;
}

ShuangpinTables xiaohe_tables() { return builtin_tables(Kind::Xiaohe); }

ShuangpinScheme build_shuangpin_tables(ShuangpinSchemeKind kind) {
    if (kind != Kind::Custom) return scheme_from(builtin_tables(kind), kind);
    const CustomShuangpinHolder& holder = CUSTOM_SHUANGPIN();
    std::shared_lock lock(holder.lock);
    if (holder.tables.initial_keys.empty()) return scheme_from(xiaohe_tables(), Kind::Custom);
    return scheme_from(holder.tables, Kind::Custom);
}

void switch_shuangpin_scheme(ShuangpinScheme& scheme, ShuangpinSchemeKind kind) {
    if (scheme.kind == kind) return;
    scheme = build_shuangpin_tables(kind);
}

std::vector<std::string> expand_shuangpin(const ShuangpinScheme& scheme, std::string_view keys) {
    std::u32string typed = utf8::to_u32(keys);
    for (char32_t& c : typed) c = fold_key(c);
    if (typed.empty()) return {};
    if (typed.size() == 1) return expand_single(scheme, typed[0]);
    if (typed.size() == 2) return expand_pair(scheme, typed[0], typed[1]);

    Combinations result;
    std::size_t p = 0;
    while (p < typed.size()) {
        std::vector<std::string> part;
        if (p + 1 < typed.size()) part = expand_pair(scheme, typed[p], typed[p + 1]);
        if (!part.empty()) {
            p += 2;
        } else {
            part = expand_single(scheme, typed[p]);
            p += 1;
        }
        if (part.empty()) continue;  // a key that stands for nothing is passed over
        // Cut after every step but carry on: the later syllables are still typed.
        result.add(std::move(part));
    }
    return result.texts();
}

Result<ShuangpinTables> parse_custom_shuangpin(std::string_view text) {
    ShuangpinTables t;
    if (trim(text).empty()) return t;
    auto doc = json::parse_strict(text);
    if (!doc) return fail("自定义双拼方案无法解析：" + doc.error());
    if (!doc->is_object()) return fail("自定义双拼方案应为 JSON 对象");
    if (auto it = doc->find("base"); it != doc->end()) {
        auto base = json::get_i32(*it, "base");
        if (!base) return fail("自定义双拼方案：" + base.error());
        if (*base < 0 || *base >= static_cast<std::int32_t>(Kind::Custom))
            return fail("自定义双拼方案的 base 应为 0 到 6 的内置方案编号");
        t = builtin_tables(static_cast<Kind>(*base));
    }
    if (auto it = doc->find("initials"); it != doc->end()) {
        if (!it->is_object()) return fail("自定义双拼方案的“initials”应为对象");
        for (const auto& [key_text, value] : it->items()) {
            auto key = read_key(key_text, "initials");
            if (!key) return fail(key.error());
            if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) {
                t.initial_keys.erase(*key);
                continue;
            }
            auto initial = read_pinyin(value, "initials", false);
            if (!initial) return fail(initial.error());
            t.initial_keys[*key] = std::move(*initial);
        }
    }
    if (auto it = doc->find("finals"); it != doc->end()) {
        if (auto ok = read_list_map(*it, "finals", false, t.final_keys); !ok) return fail(ok.error());
    }
    if (auto it = doc->find("zero_initials"); it != doc->end()) {
        if (auto ok = read_list_map(*it, "zero_initials", true, t.zero_initial_keys); !ok) return fail(ok.error());
    }
    return t;
}

Result<bool> install_custom_shuangpin(std::string_view text) {
    CustomShuangpinHolder& holder = CUSTOM_SHUANGPIN();
    {
        std::shared_lock lock(holder.lock);
        if (holder.source_text == text) return false;
    }
    auto tables = parse_custom_shuangpin(text);
    if (!tables) return fail(tables.error());
    std::unique_lock lock(holder.lock);
    holder.tables = std::move(*tables);
    holder.source_text = std::string(text);
    return true;
}

void apply_shuangpin_settings(ShuangpinScheme& scheme, std::int32_t scheme_index, std::string_view custom_text) {
    const Kind kind = shuangpin_kind_from_index(scheme_index);
    bool custom_changed = false;
    if (auto installed = install_custom_shuangpin(custom_text); installed) {
        custom_changed = *installed;
    } else {
        log_line("[CONFIG] ", installed.error());
    }
    if (kind == Kind::Custom && scheme.kind == Kind::Custom && custom_changed) {
        scheme = build_shuangpin_tables(Kind::Custom);
        return;
    }
    switch_shuangpin_scheme(scheme, kind);
}

}  // namespace zelm

// Every syllable can be typed in every built-in scheme: each syllable is encoded by the
// scheme's published keys (written here from the pinyin side, final → key, as the
// layouts' charts print them), and the expansion of those keys must contain it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pinyin/parser.h"
#include "pinyin/shuangpin.h"
#include "util/text.h"

namespace zelm {
namespace {

using K = ShuangpinSchemeKind;

// The parser's syllable list, sorted. It also holds the lone vowels i, u and v, which the
// parser accepts as pieces of unfinished input but which are not syllables of their own
// (they are written yi, wu and yu, and no layout gives them keys).
std::vector<std::string> syllables() {
    std::vector<std::string> out(valid_syllables().begin(), valid_syllables().end());
    std::sort(out.begin(), out.end());
    return out;
}

enum class ZeroStyle { LeadingVowel, KeyO, Both };

struct PublishedLayout {
    K kind;
    char zh, ch, sh;
    // final=key pairs; the finals a, e, i, o, u sit on their own letter in every layout.
    std::string_view finals;
    ZeroStyle zero;
};

const PublishedLayout LAYOUTS[] = {
    {K::ZhinengAbc, 'a', 'e', 'v',
     "ei=q ian=w er=r iu=r iang=t uang=t ing=y uo=o uan=p ong=s iong=s ia=d ua=d en=f eng=g "
     "ang=h an=j ao=k ai=l iao=z ie=x in=c uai=c v=v ou=b un=n ue=m ui=m",
     ZeroStyle::KeyO},
    {K::Ziguang, 'u', 'a', 'i',
     "ao=q en=w an=r eng=t in=y uai=y uo=o ai=p ang=s ie=d ian=f iang=g uang=g ong=h iong=h "
     "er=j iu=j ei=k uan=l ou=z ia=x ua=x v=v iao=b ue=n ui=n un=m ing=;",
     ZeroStyle::KeyO},
    {K::PinyinJiajia, 'v', 'u', 'i',
     "er=q ing=q ei=w en=r eng=t ong=y iong=y uo=o ou=p ai=s ao=d an=f ang=g iang=h uang=h "
     "ian=j iao=k in=l un=z uai=x ue=x uan=c v=v ui=v ia=b ua=b iu=n ie=m",
     ZeroStyle::Both},
    {K::Xiaohe, 'v', 'i', 'u',
     "iu=q ei=w uan=r ue=t un=y uo=o ie=p iong=s ong=s ai=d en=f eng=g ang=h an=j uai=k "
     "ing=k iang=l uang=l ou=z ia=x ua=x ao=c ui=v v=v in=b iao=n ian=m",
     ZeroStyle::LeadingVowel},
    {K::Ziranma, 'v', 'i', 'u',
     "iu=q ia=w ua=w uan=r er=r ue=t uai=y ing=y uo=o un=p iong=s ong=s iang=d uang=d en=f "
     "eng=g ang=h an=j ao=k ai=l ei=z ie=x iao=c ui=v v=v ou=b in=n ian=m",
     ZeroStyle::Both},
    {K::Weiruan, 'v', 'i', 'u',
     "iu=q ia=w ua=w uan=r er=r ue=t uai=y v=y uo=o un=p iong=s ong=s iang=d uang=d en=f "
     "eng=g ang=h an=j ao=k ai=l ei=z ie=x iao=c ui=v ou=b in=n ian=m ing=;",
     ZeroStyle::KeyO},
    {K::Sougou, 'v', 'i', 'u',
     "iu=q ia=w ua=w uan=r er=r ue=t uai=y ing=y uo=o un=p iong=s ong=s iang=d uang=d en=f "
     "eng=g ang=h an=j ao=k ai=l ei=z ie=x iao=c ui=v v=v ou=b in=n ian=m",
     ZeroStyle::Both},
};

void PrintTo(const PublishedLayout& l, std::ostream* os) { *os << shuangpin_scheme_name(l.kind); }

std::map<std::string, char> final_keys_of(const PublishedLayout& l) {
    std::map<std::string, char> m{{"a", 'a'}, {"e", 'e'}, {"i", 'i'}, {"o", 'o'}, {"u", 'u'}};
    for (std::string_view pair : split(l.finals, ' ')) {
        auto eq = pair.find('=');
        m[std::string(pair.substr(0, eq))] = pair[eq + 1];
    }
    return m;
}

// Every published key sequence of one syllable (two for a syllable without initial in
// the layouts that take both conventions); empty when the layout has none.
std::vector<std::string> encode(const PublishedLayout& l, const std::map<std::string, char>& keys,
                                const std::string& syllable) {
    auto key_of = [&keys](const std::string& fin) -> std::string {
        auto it = keys.find(fin);
        return it == keys.end() ? std::string() : std::string(1, it->second);
    };
    std::string initial;
    if (syllable.starts_with("zh")) initial = std::string(1, l.zh);
    else if (syllable.starts_with("ch")) initial = std::string(1, l.ch);
    else if (syllable.starts_with("sh")) initial = std::string(1, l.sh);
    else if (std::string_view("bpmfdtnlgkhjqxrzcsyw").find(syllable[0]) != std::string_view::npos)
        initial = syllable.substr(0, 1);

    std::vector<std::string> out;
    if (!initial.empty()) {
        const std::size_t initial_len = (syllable[1] == 'h' && std::string_view("zcs").find(syllable[0]) != std::string_view::npos) ? 2 : 1;
        std::string k = key_of(syllable.substr(initial_len));
        if (!k.empty()) out.push_back(initial + k);
        return out;
    }
    if (l.zero != ZeroStyle::KeyO) {
        if (syllable.size() == 1) out.push_back(syllable + syllable);
        else if (syllable.size() == 2) out.push_back(syllable);
        else if (std::string k = key_of(syllable); !k.empty()) out.push_back(syllable.substr(0, 1) + k);
    }
    if (l.zero != ZeroStyle::LeadingVowel) {
        if (std::string k = key_of(syllable); !k.empty()) out.push_back("o" + k);
    }
    return out;
}

bool is_lone_vowel(const std::string& s) { return s == "i" || s == "u" || s == "v"; }

class EverySyllable : public testing::TestWithParam<PublishedLayout> {};

TEST_P(EverySyllable, CanBeTypedByThePublishedKeys) {
    const PublishedLayout& layout = GetParam();
    const ShuangpinScheme scheme = build_shuangpin_tables(layout.kind);
    const auto keys = final_keys_of(layout);
    int typed = 0;
    for (const std::string& syllable : syllables()) {
        if (is_lone_vowel(syllable)) continue;
        const std::vector<std::string> codes = encode(layout, keys, syllable);
        EXPECT_FALSE(codes.empty()) << syllable << " has no keys in the published layout";
        for (const std::string& code : codes) {
            const auto got = expand_shuangpin(scheme, code);
            EXPECT_NE(std::find(got.begin(), got.end(), syllable), got.end())
                << syllable << " typed as \"" << code << "\" gives " << testing::PrintToString(got);
        }
        ++typed;
    }
    EXPECT_EQ(typed, 411);
}

// A pair on a key that starts a syllable without initial gives only such syllables, never
// a vowel glued to a final ("aang").
TEST_P(EverySyllable, ZeroInitialPairsGiveOnlySyllables) {
    const PublishedLayout& layout = GetParam();
    const ShuangpinScheme scheme = build_shuangpin_tables(layout.kind);
    const auto all = syllables();
    for (const auto& [k1, texts] : scheme.zero_initial_keys) {
        for (char k2 : std::string_view("abcdefghijklmnopqrstuvwxyz;")) {
            std::string code{static_cast<char>(k1), k2};
            for (const std::string& t : expand_shuangpin(scheme, code)) {
                EXPECT_NE(std::find(all.begin(), all.end(), t), all.end())
                    << shuangpin_scheme_name(layout.kind) << " \"" << code << "\" gives " << t;
            }
        }
    }
}

std::string layout_name(const testing::TestParamInfo<PublishedLayout>& info) {
    static const char* const names[] = {"ZhinengAbc", "Ziguang", "PinyinJiajia", "Xiaohe",
                                        "Ziranma",    "Weiruan", "Sougou"};
    return names[static_cast<int>(info.param.kind)];
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, EverySyllable, testing::ValuesIn(LAYOUTS), layout_name);

TEST(SyllableList, HoldsThe411SyllablesAndThreeLoneVowels) {
    const auto all = syllables();
    EXPECT_EQ(all.size(), 414u);
    for (const char* lone : {"i", "u", "v"}) EXPECT_TRUE(is_valid_syllable(lone)) << lone;
}

}  // namespace
}  // namespace zelm

// Web and e-mail input: how typed text is classified, and which completions come back in
// which order with which scores.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "input/url_mode.h"
#include "util/text.h"

namespace zelm {
namespace {

using Class = UrlKind::Class;
using Scored = std::vector<std::pair<std::string, std::uint32_t>>;

// Keeps the list order and drops the other fields, so one comparison checks texts, scores and
// ranking together.
Scored scored(const std::vector<Candidate>& list) {
    Scored out;
    for (const Candidate& c : list) out.emplace_back(c.text, c.frequency);
    return out;
}

TEST(UrlChars, WhenTheEngineAsks) {
    const std::pair<std::string_view, bool> rows[] = {
        {"", false},        {"nihao", false},    {"a@", true},   {"a.b", true},   {"http", true},
        {"HTTPS", true},    {"Www", true},       {"wwx", false}, {"xhttp", false}, {"zhongguo", false},
        {"中.文", true},    {"ww", false},
    };
    for (const auto& [input, want] : rows) EXPECT_EQ(has_url_chars(input), want) << input;
    EXPECT_TRUE(contains_dot("a.b"));
    EXPECT_FALSE(contains_dot("ab"));
}

TEST(UrlClassify, Rules) {
    const std::pair<std::string_view, Class> rows[] = {
        {"", Class::NotAddress},
        {"a@b@c.com", Class::NotAddress},        // more than one @
        {"@qq.com", Class::NotAddress},          // no local part
        {"abc@", Class::PartialEmail},
        {"abc@q", Class::PartialEmail},
        {"abc@qq.com", Class::Email},
        {"http://", Class::PartialAddress},
        {"http://abc", Class::PartialAddress},
        {"https://a.b", Class::Address},
        {"www.", Class::PartialAddress},
        {"www.baidu", Class::PartialAddress},
        {"www.baidu.com", Class::Address},
        {"www.example.xyz", Class::Address},     // www. with a further dot is taken as it is
        {"WWW.baidu", Class::PartialAddress},    // not "www.": a dotted input without known ending
        {"example.cn", Class::Address},
        {"example.com.cn", Class::Address},
        {"example.xyz", Class::PartialAddress},
        {"example.", Class::PartialAddress},
        {"baidu", Class::PartialAddress},        // a site keyword
        {"bai", Class::PartialAddress},          // the start of one
        {"BaiDu", Class::PartialAddress},        // keywords ignore letter case
        {"bilibili2", Class::PartialAddress},    // a keyword followed by more
        {"nihao", Class::NotAddress},
        {"wo", Class::NotAddress},
    };
    for (const auto& [input, want] : rows) {
        const UrlKind got = classify_url_input(input);
        EXPECT_EQ(got.kind, want) << input;
        // The text comes back exactly as typed, letter case included, and is empty when the input
        // is no address.
        EXPECT_EQ(got.text, want == Class::NotAddress ? "" : std::string(input)) << input;
    }
}

// One input with the full list expected for it; an empty list means that nothing may be offered.
struct DetectCase {
    std::string_view input;
    Scored want;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DetectCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << "\"" << c.input << "\""; }

// Carries only the parameter type; the three instantiations below feed the same test body.
class Detect : public testing::TestWithParam<DetectCase> {};

TEST_P(Detect, CandidatesInOrder) {
    const DetectCase& c = GetParam();
    const auto got = detect_url_input(c.input);
    EXPECT_EQ(scored(got), c.want);
    for (const Candidate& cand : got) {
        EXPECT_TRUE(cand.code.empty());
        EXPECT_FALSE(cand.comment.has_value());
        EXPECT_EQ(cand.source, CandidateSource::url());
    }
}

INSTANTIATE_TEST_SUITE_P(Complete, Detect, testing::Values(
    DetectCase{"", {}},
    DetectCase{"nihao", {}},
    DetectCase{"a@@b", {}},
    DetectCase{"me@qq.com", {{"me@qq.com", 100}}},
    DetectCase{"example.cn", {{"example.cn", 100}, {"https://example.cn", 90}}},
    DetectCase{"www.baidu.com", {{"www.baidu.com", 100}, {"https://www.baidu.com", 90}}},
    DetectCase{"https://a.b", {{"https://a.b", 100}}},
    DetectCase{"http://x.y", {{"http://x.y", 100}}}
));

// Providers start at 100 and plain endings at 50, each losing one point per candidate already
// listed. For "me@1" three providers take 100, 99 and 98, so the endings start at 50 - 3 = 47. In
// "me@qq" the repeated .com uses up no point: .cn gets 50 - 1 = 49.
INSTANTIATE_TEST_SUITE_P(PartialEmail, Detect, testing::Values(
    // Nothing after @: the first nine providers, in table order.
    DetectCase{"me@", {{"me@qq.com", 100}, {"me@163.com", 99}, {"me@126.com", 98}, {"me@gmail.com", 97},
                       {"me@outlook.com", 96}, {"me@foxmail.com", 95}, {"me@sina.com", 94},
                       {"me@hotmail.com", 93}, {"me@139.com", 92}}},
    DetectCase{"me@x", {{"me@x.com", 50}, {"me@x.cn", 49}, {"me@x.net", 48}}},
    DetectCase{"me@1", {{"me@163.com", 100}, {"me@126.com", 99}, {"me@139.com", 98},
                        {"me@1.com", 47}, {"me@1.cn", 46}, {"me@1.net", 45}}},
    DetectCase{"me@g", {{"me@gmail.com", 100}, {"me@g.com", 49}, {"me@g.cn", 48}, {"me@g.net", 47}}},
    // A provider's domain is not offered a second time as a plain ending.
    DetectCase{"me@qq", {{"me@qq.com", 100}, {"me@qq.cn", 49}, {"me@qq.net", 48}}},
    DetectCase{"me@163", {{"me@163.com", 100}, {"me@163.cn", 49}, {"me@163.net", 48}}}
));

// Endings start at 80 for dotted input and 70 otherwise, less one per candidate before them: "b"
// has four site entries, so b.com gets 70 - 4 = 66. Unlike with e-mail, a repeated text still uses
// up its point: for "baidu" the plain .com would be 68 and is dropped, yet .cn stays at 67. Plain
// completions keep the typed letter case, so "Zhihu.com" is no repeat of "zhihu.com".
INSTANTIATE_TEST_SUITE_P(PartialAddress, Detect, testing::Values(
    DetectCase{"http://abc", {{"http://abc.com", 70}, {"http://abc.cn", 69}, {"http://abc.net", 68},
                              {"http://abc.org", 67}}},
    DetectCase{"www.", {}},
    DetectCase{"www.abc", {{"www.abc.com", 80}, {"www.abc.cn", 79}, {"www.abc.net", 78}, {"www.abc.org", 77},
                           {"www.abc.edu", 76}, {"www.abc.gov", 75}, {"www.abc.com.cn", 74},
                           {"www.abc.net.cn", 73}, {"www.abc.org.cn", 72}}},
    DetectCase{"example.xyz", {{"example.xyz.com", 80}, {"example.xyz.cn", 79}, {"example.xyz.net", 78},
                               {"example.xyz.org", 77}, {"example.xyz.edu", 76}, {"example.xyz.gov", 75}}},
    DetectCase{"WWW.abc", {{"WWW.abc.com", 80}, {"WWW.abc.cn", 79}, {"WWW.abc.net", 78}, {"WWW.abc.org", 77},
                           {"WWW.abc.edu", 76}, {"WWW.abc.gov", 75}}},
    DetectCase{"example.", {}},
    // A keyword's site and its www. form come first.
    DetectCase{"sina.", {{"sina.com.cn", 100}, {"www.sina.com.cn", 90}}},
    DetectCase{"qq.x", {{"qq.com", 100}, {"www.qq.com", 90}, {"qq.x.com", 78}, {"qq.x.cn", 77},
                        {"qq.x.net", 76}, {"qq.x.org", 75}, {"qq.x.edu", 74}, {"qq.x.gov", 73}}},
    DetectCase{"b", {{"baidu.com", 100}, {"bilibili.com", 100}, {"www.baidu.com", 90}, {"www.bilibili.com", 90},
                     {"b.com", 66}, {"b.cn", 65}, {"b.net", 64}, {"b.org", 63}}},
    DetectCase{"Zhihu", {{"zhihu.com", 100}, {"www.zhihu.com", 90}, {"Zhihu.com", 68}, {"Zhihu.cn", 67},
                         {"Zhihu.net", 66}, {"Zhihu.org", 65}}},
    // The keyword's site is also a plain completion: it is shown once, at its best place.
    DetectCase{"baidu", {{"baidu.com", 100}, {"www.baidu.com", 90}, {"baidu.cn", 67}, {"baidu.net", 66},
                         {"baidu.org", 65}}},
    DetectCase{"12306", {{"12306.cn", 100}, {"www.12306.cn", 90}, {"12306.com", 68}, {"12306.net", 66},
                         {"12306.org", 65}}}
));

TEST(UrlTables, Shapes) {
    for (const UrlSite& site : URL_SITES) {
        EXPECT_GE(site.keyword.size(), 2u) << site.keyword;
        EXPECT_LE(site.keyword.size(), 8u) << site.keyword;
        for (char c : site.keyword) EXPECT_TRUE(is_ascii_lower(c) || is_ascii_digit(c)) << site.keyword;
        // Must hold before the ending is cut off: substr throws when the address is shorter than
        // the keyword, and otherwise the rest would not be the ending.
        ASSERT_TRUE(site.address.starts_with(site.keyword)) << site.address;
        const std::string_view ending = site.address.substr(site.keyword.size());
        // The ending includes its leading dot, so "baidu.com" with the keyword "baidu" leaves
        // ".com", which has to be one of the known suffixes.
        EXPECT_NE(std::find(std::begin(URL_SUFFIXES), std::end(URL_SUFFIXES), ending), std::end(URL_SUFFIXES))
            << site.address;
    }
    // Two dots mark a site with a two-level ending, such as sina.com.cn. Adding or removing such a
    // site means changing the count below.
    const auto two_level = std::count_if(std::begin(URL_SITES), std::end(URL_SITES), [](const UrlSite& s) {
        return std::count(s.address.begin(), s.address.end(), '.') == 2;
    });
    EXPECT_EQ(two_level, 2);
    for (std::string_view provider : MAIL_PROVIDERS) {
        EXPECT_TRUE(provider.starts_with('@')) << provider;
        // One dot per provider: a domain with a two-level ending would fail here.
        EXPECT_EQ(std::count(provider.begin(), provider.end(), '.'), 1) << provider;
    }
}

TEST(UrlLimits, PartialListsStayWithinNine) {
    // Only the upper bound is checked, so inputs that complete to nothing pass too. "me@" fills
    // all nine places, which makes it the case that notices a raised limit.
    for (std::string_view input : {"www.a", "a", "s", "me@", "x.y", "1", "t", "http://", "www.b."})
        EXPECT_LE(detect_url_input(input).size(), 9u) << input;
}

}  // namespace
}  // namespace zelm

/*
 * Sorts typed text into finished or partial e-mail and web addresses, then offers rows to commit.
 * detect_url_input calls classify_url_input first and acts on its answer: finished text is offered
 * as it stands, and partial text goes to complete_email or complete_address. Those two give scores
 * that fall as the list grows and cut it to MAX_PARTIAL. They rely on checks already made by the
 * classifier, such as a single "@" and input that is not empty.
 */
#include "input/url_mode.h"

#include <algorithm>
#include <unordered_set>

#include "util/text.h"
#include "util/utf8.h"

namespace zelm {

const UrlSite URL_SITES[18] = {
    {"baidu", "baidu.com"},       {"qq", "qq.com"},           {"taobao", "taobao.com"},
    {"jd", "jd.com"},             {"tmall", "tmall.com"},     {"weibo", "weibo.com"},
    {"bilibili", "bilibili.com"}, {"zhihu", "zhihu.com"},     {"douyin", "douyin.com"},
    {"163", "163.com"},           {"sina", "sina.com.cn"},    {"sohu", "sohu.com"},
    {"csdn", "csdn.net"},         {"github", "github.com"},   {"iqiyi", "iqiyi.com"},
    {"meituan", "meituan.com"},   {"12306", "12306.cn"},      {"people", "people.com.cn"},
};

const std::string_view MAIL_PROVIDERS[10] = {
    "@qq.com",      "@163.com",  "@126.com",     "@gmail.com", "@outlook.com",
    "@foxmail.com", "@sina.com", "@hotmail.com", "@139.com",   "@sohu.com",
};

namespace {

using Class = UrlKind::Class;

constexpr std::size_t MAX_PARTIAL = 9;

// Works in both directions: "bai" is the start of "baidu", and "baidunews" begins with it. An
// empty text would match every keyword, which is why classify_url_input returns early for empty
// input.
bool keyword_matches(std::string_view lowered, std::string_view keyword) {
    return keyword.starts_with(lowered) || lowered.starts_with(keyword);
}

bool any_keyword_matches(std::string_view input) {
    const std::string lowered = unicode_lower(input);
    return std::any_of(std::begin(URL_SITES), std::end(URL_SITES),
                       [&](const UrlSite& s) { return keyword_matches(lowered, s.keyword); });
}

bool ends_with_suffix(std::string_view input) {
    return std::any_of(std::begin(URL_SUFFIXES), std::end(URL_SUFFIXES),
                       [&](std::string_view s) { return input.ends_with(s); });
}

// A score that counts down with the list's length; never wraps below zero.
std::uint32_t minus_count(std::uint32_t base, std::size_t count) {
    // Base 100 with 3 rows gives 97; the test comes first because the unsigned subtraction would
    // wrap.
    return count >= base ? 0 : base - static_cast<std::uint32_t>(count);
}

struct Completions {
    std::vector<Candidate> list;
    void add(std::string text, std::uint32_t score) {
        list.push_back(make_candidate(text, "", score, CandidateSource::url()));
    }
    // The size is read before the row is added, so the first row gets the full base. Rows from
    // every source count, not just those of the same group.
    void add_counted(std::string text, std::uint32_t base) { add(std::move(text), minus_count(base, list.size())); }
};

std::vector<Candidate> complete_email(std::string_view local, std::string_view domain) {
    Completions out;
    for (std::string_view provider : MAIL_PROVIDERS) {
        // Drops the provider's "@" so that it can be compared with the typed domain, which has
        // none.
        std::string_view p = provider.substr(1);
        if (domain.empty() || p.starts_with(domain))
            out.add_counted(std::string(local) + "@" + std::string(p), 100);
    }
    if (!domain.empty()) {
        for (std::size_t i = 0; i < 3; ++i) {
            std::string text = std::string(local) + "@" + std::string(domain) + std::string(URL_SUFFIXES[i]);
            // "me@qq" already has me@qq.com from the provider list; one row shows it once.
            const bool listed = std::any_of(out.list.begin(), out.list.end(),
                                            [&text](const Candidate& c) { return c.text == text; });
            if (!listed) out.add_counted(std::move(text), 50);
        }
    }
    // An empty domain matches all ten providers, so the last one is dropped here.
    if (out.list.size() > MAX_PARTIAL) out.list.resize(MAX_PARTIAL);
    return std::move(out.list);
}

std::vector<Candidate> complete_address(std::string_view input) {
    Completions out;
    // Lowercase serves only the keyword test; the suffixed rows below keep the input as typed.
    const std::string lowered = unicode_lower(input);
    for (const UrlSite& site : URL_SITES) {
        if (!keyword_matches(lowered, site.keyword)) continue;
        out.add(std::string(site.address), 100);
        out.add("www." + std::string(site.address), 90);
    }
    // Site rows already in the list lower these scores: "baidu" has two, so base 70 gives 68, 67,
    // 66 and 65, all below the sites' 100 and 90.
    auto add_suffixed = [&](std::size_t how_many, std::uint32_t base) {
        for (std::size_t i = 0; i < how_many; ++i) out.add_counted(std::string(input) + std::string(URL_SUFFIXES[i]), base);
    };
    if (input.starts_with("www.") && utf8::char_count(input) > 4) {
        add_suffixed(std::size(URL_SUFFIXES), 80);
    } else if (contains_dot(input) && input.ends_with('.')) {
        // "sina." waits for its ending; only keyword sites are offered.
    } else if (contains_dot(input)) {
        add_suffixed(6, 80);
    } else {
        add_suffixed(4, 70);
    }
    std::vector<Candidate>& list = out.list;
    if (list.size() >= 2) {
        std::stable_sort(list.begin(), list.end(),
                         [](const Candidate& a, const Candidate& b) { return a.frequency > b.frequency; });
        // One row never shows the same address twice: a keyword site ("baidu.com", 100)
        // and the plain completion of the same text (68) need not be neighbours after the
        // sort, so keep only the first, best-scored, of each text.
        std::unordered_set<std::string> seen;
        std::erase_if(list, [&seen](const Candidate& c) { return !seen.insert(c.text).second; });
    }
    // Cut after the duplicates are gone, so that a repeated address does not take up a place.
    if (list.size() > MAX_PARTIAL) list.resize(MAX_PARTIAL);
    return std::move(list);
}

}  // namespace

// A looser test than classify_url_input: "http" alone passes here yet is classified as no address,
// so true does not promise any rows. Case is ignored for the two prefixes.
bool has_url_chars(std::string_view input) {
    if (input.find('@') != std::string_view::npos || contains_dot(input)) return true;
    const std::string lowered = ascii_lower(input);
    return lowered.starts_with("http") || lowered.starts_with("www");
}

bool contains_dot(std::string_view text) { return text.find('.') != std::string_view::npos; }

UrlKind classify_url_input(std::string_view input) {
    auto as = [input](Class c) { return UrlKind{c, std::string(input)}; };
    if (input.empty()) return {};
    if (input.find('@') != std::string_view::npos) {
        const auto parts = split(input, '@');
        // Exactly one "@" with something before it is required; "a@b@c" and "@qq" are no address.
        if (parts.size() != 2 || parts[0].empty()) return {};
        const std::string_view domain = parts[1];
        return as(domain.empty() || !contains_dot(domain) ? Class::PartialEmail : Class::Email);
    }
    if (input.starts_with("http://") || input.starts_with("https://"))
        return as(contains_dot(input) ? Class::Address : Class::PartialAddress);
    if (input.starts_with("www.")) {
        const std::string_view rest = input.substr(4);
        return as(input == "www." || !contains_dot(rest) ? Class::PartialAddress : Class::Address);
    }
    // Without a prefix a dot is not enough; the text must end with one of URL_SUFFIXES to count as
    // finished.
    if (contains_dot(input)) return as(ends_with_suffix(input) ? Class::Address : Class::PartialAddress);
    if (any_keyword_matches(input)) return as(Class::PartialAddress);
    return {};
}

std::vector<Candidate> detect_url_input(std::string_view input) {
    const UrlKind kind = classify_url_input(input);
    switch (kind.kind) {
        case Class::NotAddress:
            return {};
        case Class::Email: {
            Completions out;
            out.add(kind.text, 100);
            return std::move(out.list);
        }
        case Class::Address: {
            Completions out;
            out.add(kind.text, 100);
            // Text that already starts with "http" gets no second row, so a scheme is not put in
            // front of another.
            if (!kind.text.starts_with("http")) out.add("https://" + kind.text, 90);
            return std::move(out.list);
        }
        case Class::PartialEmail: {
            // The classifier has made sure that there is one "@", so find succeeds and at + 1 is
            // at most the text's length. Both views point into kind.text, which outlives the call.
            const auto at = kind.text.find('@');
            return complete_email(std::string_view(kind.text).substr(0, at),
                                  std::string_view(kind.text).substr(at + 1));
        }
        case Class::PartialAddress:
            return complete_address(kind.text);
    }
    return {};
}

}  // namespace zelm

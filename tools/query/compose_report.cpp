// zelm-query --store DIR compose-report [--data DIR] [--phrases N] [--list none|misses|all]
//                                       [--fill yes]
// How well the sentence composition does on real data: it takes common phrases of 4 to
// 10 characters from the word-frequency list (DIR/word_freq.txt, default "data") that the
// pinyin table (DIR/pinyin_words.txt) does not hold as words of their own, spells each
// with the readings of the table's words it is made of, composes that pinyin and counts
// the phrases that come out exactly right.
//
// Output: with --list, one line per phrase: the pinyin, a TAB, the phrase, the composed
// text and "ok" or "miss"; then the lines "phrases", "exact" (count and share) and
// "chars" (share of characters in their right place), each a label, a TAB and values.
//
// --fill yes first fills an empty store's pinyin table from DIR/pinyin_words.txt, its
// static frequencies from the built-in word-frequency list and its abbreviation index,
// for measuring before a shipped store exists.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compose/compose.h"
#include "dict/encoding.h"
#include "dict/frequency.h"
#include "dict/jianpin.h"
#include "dict/reading_frequency.h"
#include "dict/storage.h"
#include "pinyin/reading.h"
#include "platform/files.h"
#include "query.h"
#include "util/text.h"
#include "util/utf8.h"

namespace zelm::query {
namespace {

struct Phrase {
    std::string text;
    std::string pinyin;  // the pieces' syllables written together
    std::uint32_t count = 0;
};

struct Reading {
    std::string syllables;  // written together
    std::uint32_t count = 0;
};

std::filesystem::path data_folder(const Context& ctx) {
    const std::string* d = ctx.option("data");
    return d ? std::filesystem::path(*d) : std::filesystem::path("data");
}

Result<std::string> read_text(const std::filesystem::path& file) {
    auto text = platform::read_file(file);
    if (!text) return fail(file.string() + ": " + text.error());
    return text;
}

bool parse_count(std::string_view s, std::uint32_t& out) {
    if (s.empty() || s.size() > 10) return false;
    std::uint64_t v = 0;
    for (char c : s) {
        if (!is_ascii_digit(c)) return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFull) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

// The pinyin table's lines "word TAB syllables TAB count", grouped by store key.
struct PinyinTable {
    std::map<std::string, std::vector<std::string>> by_key;  // key -> words, file order
    std::unordered_map<std::string, Reading> best_reading;   // word -> its most used reading
};

Result<PinyinTable> read_pinyin_table(const std::filesystem::path& file) {
    auto text = read_text(file);
    if (!text) return fail(text.error());
    PinyinTable table;
    for (std::string_view line : split(*text, '\n')) {
        auto fields = split(line, '\t');
        if (fields.size() < 3 || fields[0].empty()) continue;
        std::uint32_t count = 0;
        if (!parse_count(fields[2], count)) continue;
        std::string key = strip_spaces(fields[1]);
        std::string word(fields[0]);
        auto& words = table.by_key[key];
        if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
        auto [it, fresh] = table.best_reading.try_emplace(word, Reading{key, count});
        if (!fresh && count > it->second.count) it->second = Reading{key, count};
    }
    return table;
}

Result<void> fill_store(const DictStorage& store, const PinyinTable& table) {
    {
        auto txn = store.env.begin_read();
        if (!txn) return fail(txn.error());
        auto stat = txn->stat(store.pinyin);
        if (!stat) return fail(stat.error());
        if (stat->entries != 0) return fail("--fill wants a store whose pinyin table is empty");
    }
    auto txn = store.env.begin_write();
    if (!txn) return fail(txn.error());
    for (const auto& [key, words] : table.by_key) {
        auto put = txn->put(store.pinyin, key, join_word_list(words));
        if (!put) return fail(put.error());
    }
    if (auto ok = txn->commit(); !ok) return fail(ok.error());
    if (auto ok = install_frequency_source(store); !ok) return fail(ok.error());
    if (auto ok = write_jianpin_index(store); !ok) return fail(ok.error());
    return {};
}

bool all_han(const std::u32string& chars) {
    return std::all_of(chars.begin(), chars.end(), [](char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; });
}

// The fewest words of the table (two characters or more each) that make up the phrase;
// among equally few, the longest first word. Empty when there is no such split.
std::vector<std::string> split_into_words(const std::u32string& chars, const PinyinTable& table) {
    const std::size_t n = chars.size();
    constexpr std::size_t none = SIZE_MAX;
    std::vector<std::size_t> pieces(n + 1, none), first(n + 1, 0);
    pieces[n] = 0;
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t len = std::min<std::size_t>(8, n - i); len >= 2; --len) {
            if (pieces[i + len] == none) continue;
            if (i == 0 && len == n) continue;  // the phrase itself
            if (!table.best_reading.contains(utf8::from_u32(chars.substr(i, len)))) continue;
            if (pieces[i + len] + 1 < pieces[i]) {
                pieces[i] = pieces[i + len] + 1;
                first[i] = len;
            }
        }
    }
    std::vector<std::string> out;
    if (pieces[0] == none) return out;
    for (std::size_t i = 0; i < n; i += first[i]) out.push_back(utf8::from_u32(chars.substr(i, first[i])));
    return out;
}

Result<std::vector<Phrase>> build_phrases(const std::filesystem::path& word_freq_file, const PinyinTable& table,
                                          std::size_t wanted) {
    auto text = read_text(word_freq_file);
    if (!text) return fail(text.error());
    std::vector<Phrase> phrases;
    for (std::string_view line : split(*text, '\n')) {
        auto fields = split(line, '\t');
        if (fields.size() < 2) continue;
        std::uint32_t count = 0;
        if (!parse_count(fields[1], count)) continue;
        std::u32string chars = utf8::to_u32(fields[0]);
        if (chars.size() < 4 || chars.size() > 10 || !all_han(chars)) continue;
        std::string word(fields[0]);
        if (table.best_reading.contains(word)) continue;  // a word of the table itself
        auto words = split_into_words(chars, table);
        if (words.empty()) continue;
        Phrase p{word, {}, count};
        for (const auto& w : words) p.pinyin += table.best_reading.at(w).syllables;
        phrases.push_back(std::move(p));
    }
    std::stable_sort(phrases.begin(), phrases.end(), [](const Phrase& a, const Phrase& b) {
        return a.count != b.count ? a.count > b.count : a.text < b.text;
    });
    if (phrases.size() > wanted) phrases.resize(wanted);
    return phrases;
}

void print_line(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line.push_back('\t');
        line += fields[i];
    }
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stdout);
}

std::string percent(std::size_t part, std::size_t whole) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f%%", whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return buf;
}

int run(Context& ctx) {
    if (!ctx.store) {
        std::fprintf(stderr, "zelm-query compose-report: needs --store DIR\n");
        return 2;
    }
    std::size_t wanted = 400;
    if (const std::string* n = ctx.option("phrases")) {
        std::uint32_t v = 0;
        if (!parse_count(*n, v) || v == 0) {
            std::fprintf(stderr, "zelm-query compose-report: --phrases takes a positive number\n");
            return 2;
        }
        wanted = v;
    }
    const std::string list = ctx.option("list") ? *ctx.option("list") : "none";
    if (list != "none" && list != "misses" && list != "all") {
        std::fprintf(stderr, "zelm-query compose-report: --list takes none, misses or all\n");
        return 2;
    }
    const bool fill = ctx.option("fill") && *ctx.option("fill") == "yes";

    const auto data = data_folder(ctx);
    auto table = read_pinyin_table(data / "pinyin_words.txt");
    if (!table) {
        std::fprintf(stderr, "zelm-query compose-report: %s\n", table.error().c_str());
        return 1;
    }
    auto opened = open_storage(*ctx.store);
    if (!opened) {
        std::fprintf(stderr, "zelm-query compose-report: %s\n", opened.error().c_str());
        return 1;
    }
    auto store = std::make_shared<DictStorage>(std::move(*opened));
    if (fill) {
        if (auto ok = fill_store(*store, *table); !ok) {
            std::fprintf(stderr, "zelm-query compose-report: %s\n", ok.error().c_str());
            return 1;
        }
    }
    set_char_frequency_store(store);

    auto phrases = build_phrases(data / "word_freq.txt", *table, wanted);
    if (!phrases) {
        std::fprintf(stderr, "zelm-query compose-report: %s\n", phrases.error().c_str());
        return 1;
    }

    std::size_t exact = 0, chars_total = 0, chars_right = 0;
    for (const Phrase& p : *phrases) {
        GridCache cache;
        auto results = compose_pinyin(p.pinyin, *store, 20, cache);
        const std::string got = results.empty() ? std::string() : results.front().text;
        const bool ok = got == p.text;
        exact += ok ? 1 : 0;
        const std::u32string want32 = utf8::to_u32(p.text), got32 = utf8::to_u32(got);
        chars_total += want32.size();
        for (std::size_t i = 0; i < want32.size() && i < got32.size(); ++i) chars_right += want32[i] == got32[i];
        if (list == "all" || (list == "misses" && !ok)) print_line({p.pinyin, p.text, got, ok ? "ok" : "miss"});
    }
    print_line({"phrases", std::to_string(phrases->size())});
    print_line({"exact", std::to_string(exact) + "/" + std::to_string(phrases->size()), percent(exact, phrases->size())});
    print_line({"chars", std::to_string(chars_right) + "/" + std::to_string(chars_total), percent(chars_right, chars_total)});
    std::fflush(stdout);
    return 0;
}

const bool registered = register_subcommand({
    .name = "compose-report",
    .help = "composes common phrases of data/ from their pinyin and prints the share composed exactly right",
    .options = {"data", "phrases", "list", "fill"},
    .run = run,
});

}  // namespace
}  // namespace zelm::query

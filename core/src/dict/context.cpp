#include "dict/context.h"

#include <algorithm>
#include <limits>

#include "dict/encoding.h"
#include "dict/lookup.h"
#include "dict/lookup_util.h"
#include "util/log.h"
#include "util/utf8.h"

namespace zelm {
namespace {

constexpr std::uint32_t U32_MAX = std::numeric_limits<std::uint32_t>::max();

void sort_by_count(std::vector<ContextEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ContextEntry& a, const ContextEntry& b) { return a.count > b.count; });
}

bool storable_or_log(const DictStorage& store, std::string_view what, std::string_view key) {
    if (store.env.can_store_key(key)) return true;
    log_line("[dict] ", "跳过存不下的" + std::string(what) + "键（" + std::to_string(key.size()) + " 字节）");
    return false;
}

// Raises a static frequency by one, staying at the top of the range. A damaged value
// (fewer than 4 bytes) is written over as if absent.
Result<void> raise_frequency(const DictStorage& store, lmdb::WriteTxn& txn, std::string_view word) {
    auto old = txn.get(store.freq_db, word);
    if (!old) return fail(old.error());
    std::uint32_t value = 1;
    if (*old) {
        if (auto v = decode_u32(**old)) value = *v == U32_MAX ? U32_MAX : *v + 1;
    }
    auto put = txn.put(store.freq_db, word, encode_u32(value));
    if (!put) return fail(put.error());
    return {};
}

std::uint32_t saturating_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = a + b;
    return sum > U32_MAX ? U32_MAX : static_cast<std::uint32_t>(sum);
}

Candidate association(const lmdb::Txn& txn, const DictStorage& store, const std::string& word, std::uint64_t bonus) {
    std::uint32_t base = lookup_detail::static_frequency_in(txn, store, word).value_or(50);
    return make_candidate(word, "", saturating_add(base, bonus), CandidateSource::sentence());
}

// Whether a stored value can be a JSON list of entries: "[" and then, after blanks, an
// entry (an object or an array) or the end of the list. A TAB right after the "[" is no
// blank here: our writer never puts one there, and in the older form it ends a first word
// that is just "[". Every other text is the older form, whose first word may well begin
// with "[" (the emoticon codes "[微笑]" and the like).
bool looks_like_entry_list(std::string_view bytes) {
    if (bytes.empty() || bytes.front() != '[') return false;
    std::size_t i = 1;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\n' || bytes[i] == '\r')) ++i;
    return i < bytes.size() && (bytes[i] == '{' || bytes[i] == '[' || bytes[i] == ']');
}

}  // namespace

ContextValue read_context_value(std::string_view bytes) {
    if (looks_like_entry_list(bytes)) {
        // A value written as JSON that no longer reads is damage, not a word list: showing
        // it as words would put JSON punctuation into the candidate list.
        auto list = read_context_list(bytes);
        if (!list) return ContextValue{ContextForm::Unreadable, {}};
        return ContextValue{ContextForm::Json, std::move(*list)};
    }
    ContextValue v{ContextForm::WordList, {}};
    for (std::string_view piece : split_word_list(bytes))
        if (!piece.empty()) v.entries.push_back(ContextEntry{std::string(piece), 1});
    return v;
}

std::string context_pair_key(std::string_view before, std::string_view previous) {
    std::string key(before);
    key.push_back('\t');
    key += previous;
    return key;
}

Result<void> append_context_entry(const DictStorage& store, lmdb::WriteTxn& txn, const lmdb::Db& db,
                                  std::string_view key, std::string_view word) {
    if (!storable_or_log(store, "下文表", key)) return {};
    auto old = txn.get(db, key);
    if (!old) return fail(old.error());
    std::vector<ContextEntry> entries;
    if (*old) {
        ContextValue value = read_context_value(**old);
        if (value.form == ContextForm::Unreadable)
            log_line("[dict] ", "下文表的值坏了，重新开始记: " + std::string(key));
        entries = std::move(value.entries);
    }
    // The list is written as JSON, where a malformed byte becomes U+FFFD: the word is
    // compared in that stored form, or a word with such a byte would join the list anew at
    // every commit.
    const std::string stored = utf8::to_valid(word);
    auto it = std::find_if(entries.begin(), entries.end(), [&](const ContextEntry& e) { return e.word == stored; });
    if (it != entries.end()) {
        if (it->count < U32_MAX) ++it->count;
    } else {
        if (entries.size() >= CONTEXT_LIST_LIMIT) {
            sort_by_count(entries);
            entries.resize(CONTEXT_LIST_LIMIT - 1);
        }
        entries.push_back(ContextEntry{stored, 1});
    }
    sort_by_count(entries);
    auto put = txn.put(db, key, write_context_list(entries));
    if (!put) return fail(put.error());
    return {};
}

Result<void> record_learned_word(const DictStorage& store, lmdb::WriteTxn& txn, std::string_view word,
                                 const std::optional<std::string>& previous,
                                 const std::optional<std::pair<std::string, std::string>>& pair,
                                 const std::optional<LearnedSentence>& sentence) {
    // An empty commit teaches nothing: it would only put an empty word into next-word lists.
    if (word.empty()) return {};
    // A word too long to be a key loses only its own frequency entry; its place in the
    // next-word lists and the sentence committed with it are values and are still kept.
    if (storable_or_log(store, "学习词", word)) {
        if (auto r = raise_frequency(store, txn, word); !r) return r;
    }
    if (previous) {
        if (auto r = append_context_entry(store, txn, store.context, *previous, word); !r) return r;
    }
    if (pair) {
        if (auto r = append_context_entry(store, txn, store.context2, context_pair_key(pair->first, pair->second), word);
            !r)
            return r;
    }
    if (sentence && storable_or_log(store, "学句编码", sentence->code)) {
        if (auto put = txn.put(store.sentence, sentence->code, sentence->text); !put) return fail(put.error());
        if (storable_or_log(store, "学句", sentence->text)) {
            if (auto r = raise_frequency(store, txn, sentence->text); !r) return r;
        }
    }
    return {};
}

std::vector<Candidate> lookup_sentence(const DictStorage& store, std::string_view code) {
    std::vector<Candidate> out;
    auto txn = store.env.begin_read();
    if (!txn) return out;
    std::size_t steps = 0;
    (void)txn->for_each_prefix(store.sentence, code, [&](const lmdb::Entry& e) {
        if (++steps > SENTENCE_LOOKUP_MAX_STEPS) return false;
        if (e.value.empty()) return true;
        std::uint32_t freq = lookup_detail::static_frequency_in(*txn, store, e.value).value_or(50);
        out.push_back(make_candidate(e.value, e.key, freq, CandidateSource::sentence()));
        return true;
    });
    txn->end();
    sort_storage_candidates(out, std::nullopt);
    return out;
}

std::vector<Candidate> associations_after_pair(const DictStorage& store, std::string_view before,
                                               std::string_view previous) {
    std::vector<Candidate> out;
    auto txn = store.env.begin_read();
    if (!txn) return out;
    auto value = txn->get(store.context2, context_pair_key(before, previous));
    if (!value || !*value) return out;
    auto list = read_context_list(**value);
    if (!list) return out;
    for (std::size_t i = 0; i < list->size() && i < ASSOCIATIONS_PER_LIST; ++i)
        out.push_back(association(*txn, store, (*list)[i].word, 2ULL * (*list)[i].count));
    txn->end();
    sort_storage_candidates(out, std::nullopt);
    return out;
}

std::vector<Candidate> associations_after_word(const DictStorage& store, std::string_view previous) {
    std::vector<Candidate> out;
    auto txn = store.env.begin_read();
    if (!txn) return out;
    auto value = txn->get(store.context, previous);
    if (!value || !*value) return out;
    ContextValue v = read_context_value(**value);
    for (std::size_t i = 0; i < v.entries.size() && i < ASSOCIATIONS_PER_LIST; ++i) {
        std::uint64_t bonus = v.form == ContextForm::Json ? v.entries[i].count : 0;
        out.push_back(association(*txn, store, v.entries[i].word, bonus));
    }
    txn->end();
    sort_storage_candidates(out, std::nullopt);
    return out;
}

std::vector<Candidate> lookup_associations(const DictStorage& store, const std::optional<std::string>& before,
                                           const std::optional<std::string>& previous) {
    std::vector<Candidate> out;
    if (!previous) return out;
    if (before) out = associations_after_pair(store, *before, *previous);
    for (Candidate& c : associations_after_word(store, *previous)) {
        bool taken = std::any_of(out.begin(), out.end(), [&](const Candidate& o) { return o.text == c.text; });
        if (!taken) out.push_back(std::move(c));
    }
    sort_storage_candidates(out, std::nullopt);
    if (out.size() > ASSOCIATIONS_SHOWN) out.resize(ASSOCIATIONS_SHOWN);
    return out;
}

}  // namespace zelm

/*
 * Reads one code's entry in a table and splits its TAB-separated value, either to test for a word
 * or to return the distinct words; a failed read looks the same as a missing code.
 */
#include "dict/code_words.h"

#include <algorithm>

#include "dict/encoding.h"

namespace zelm {

bool code_lists_word(const lmdb::Txn& txn, const lmdb::Db& table, std::string_view code, std::string_view word) {
    // Without this an empty word would match the empty piece that an empty value or a doubled TAB
    // splits into.
    if (word.empty()) return false;
    auto value = txn.get(table, code);
    return value && *value && word_list_contains(**value, word);
}

bool code_lists_word(const DictStorage& store, const lmdb::Db& table, std::string_view code, std::string_view word) {
    auto txn = store.env.begin_read();
    if (!txn) return false;
    return code_lists_word(*txn, table, code, word);
}

std::vector<std::string> code_words(const DictStorage& store, const lmdb::Db& table, std::string_view code) {
    std::vector<std::string> words;
    auto txn = store.env.begin_read();
    if (!txn) return words;
    auto value = txn->get(table, code);
    if (!value || !*value) return words;
    for (std::string_view word : split_word_list(**value)) {
        if (word.empty() || std::find(words.begin(), words.end(), word) != words.end()) continue;
        words.emplace_back(word);
    }
    return words;
}

}  // namespace zelm

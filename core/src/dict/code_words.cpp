#include "dict/code_words.h"

#include "dict/encoding.h"

namespace zelm {

bool code_lists_word(const lmdb::Txn& txn, const lmdb::Db& table, std::string_view code, std::string_view word) {
    if (word.empty()) return false;
    auto value = txn.get(table, code);
    return value && *value && word_list_contains(**value, word);
}

bool code_lists_word(const DictStorage& store, const lmdb::Db& table, std::string_view code, std::string_view word) {
    auto txn = store.env.begin_read();
    if (!txn) return false;
    return code_lists_word(*txn, table, code, word);
}

}  // namespace zelm

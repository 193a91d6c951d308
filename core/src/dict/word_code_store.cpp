/*
 * Tells whether a word's code follows the rule in an edition whose stored table does not list it;
 * Wubi 86 is tried first, and the store is read just for an edition whose rule matches.
 */
#include "dict/word_code_store.h"

#include <utility>

#include "dict/encoding.h"
#include "dict/storage.h"
#include "util/utf8.h"

namespace zelm {

bool code_matches_word_in_store(std::string_view code, std::string_view word, const CharCodeTable& table86,
                                const CharCodeTable& table98, const DictStorage& store, const lmdb::Txn& txn) {
    if (utf8::to_u32(word).size() < 2) return false;
    const std::pair<const CharCodeTable*, const lmdb::Db*> editions[] = {{&table86, &store.wubi86},
                                                                         {&table98, &store.wubi98}};
    for (const auto& [table, db] : editions) {
        if (table->empty() || !code_matches_word(word, code, *table)) continue;
        auto listed = txn.get(*db, code);
        // A failed read counts like a code with no entry.
        if (!listed || !listed->has_value()) return true;
        if (!word_list_contains(**listed, word)) return true;
    }
    return false;
}

}  // namespace zelm

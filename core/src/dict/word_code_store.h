#pragma once
// Wubi word codes held against the store's own code tables: the rule of wubi/word_code.h
// over full-code tables read from the store, and the store's listing of the code.
#include <string_view>

#include "dict/lmdb.h"
#include "wubi/word_code.h"

namespace zelm {

struct DictStorage;

// True when `word` (two or more characters) has `code` as a rule code under Wubi 86 or
// Wubi 98 and that edition's code table in the store does not list the word under it.
// Reads through `txn`, a read or write transaction of `store`.
bool code_matches_word_in_store(std::string_view code, std::string_view word, const CharCodeTable& table86,
                                const CharCodeTable& table98, const DictStorage& store, const lmdb::Txn& txn);

}  // namespace zelm

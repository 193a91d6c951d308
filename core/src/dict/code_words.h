#pragma once
// Whether a code table lists a word under exactly one code: the question that learning and
// word making ask of every commit. It reads the code's own entry only: the same answer as
// finding the word among the candidates of lookup_code whose code is that code, without
// the completions, the frequencies and the ordering that lookup_code adds.
#include <string_view>

#include "dict/lmdb.h"
#include "dict/storage.h"

namespace zelm {

// Inside a read or write transaction of the store; false when it cannot be read.
bool code_lists_word(const lmdb::Txn& txn, const lmdb::Db& table, std::string_view code, std::string_view word);
// In a read transaction of its own; false when none can be had.
bool code_lists_word(const DictStorage& store, const lmdb::Db& table, std::string_view code, std::string_view word);

}  // namespace zelm

#pragma once
// The words a code table lists under exactly one code, and whether it lists a given word
// there: the questions that learning and word making ask of every commit. They read the
// code's own entry only: the same answer as the candidates of lookup_code whose code is
// that code, without the completions, the frequencies and the ordering that lookup_code
// adds.
#include <string>
#include <string_view>
#include <vector>

#include "dict/lmdb.h"
#include "dict/storage.h"

namespace zelm {

// Inside a read or write transaction of the store; false when it cannot be read.
bool code_lists_word(const lmdb::Txn& txn, const lmdb::Db& table, std::string_view code, std::string_view word);
// In a read transaction of its own; false when none can be had.
bool code_lists_word(const DictStorage& store, const lmdb::Db& table, std::string_view code, std::string_view word);
// The words under the code in the table's order, each once; empty when it cannot be read.
std::vector<std::string> code_words(const DictStorage& store, const lmdb::Db& table, std::string_view code);

}  // namespace zelm

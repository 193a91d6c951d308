#pragma once
// Building the shipped store: the store that every release carries beside its programs
// (<program folder>/data/zelm.lmdb). It is laid out exactly like a user's store, so a new
// user's store can start as a copy of it and the upgrade can merge it into an old one.
#include <cstdint>
#include <filesystem>

#include "code_tables.h"
#include "dict/lmdb.h"
#include "dict/storage.h"
#include "util/result.h"

namespace zelm::store_builder {

struct BuildInput {
    CodeTable wubi86;
    CodeTable wubi98;
    CodeTable pinyin;
};

struct BuildReport {
    std::uint64_t wubi86_keys = 0;
    std::uint64_t wubi98_keys = 0;
    std::uint64_t pinyin_keys = 0;
    std::uint64_t frequency_words = 0;
    std::uint64_t jianpin_keys = 0;
    std::uint32_t pinyin_table = 0;
    std::uint64_t file_bytes = 0;
};

// Builds the store into `out_folder`/data.mdb. The work happens in two folders beside
// `out_folder` (its name with ".build" and ".new" appended), and the finished file is
// renamed into place, so an interrupted build never leaves a half-written data.mdb.
Result<BuildReport> build_shipped_store(const BuildInput& input, const std::filesystem::path& out_folder);

// The version of the shipped tables stored under meta "pinyin_table": a checksum of
// every entry of every database but `meta`, in database and key order. Any change of
// the tables (or of how they are built) changes it, and the upgrade compares it between
// the shipped store and the user's. Never 0: 0 means "no version" to the upgrade.
Result<std::uint32_t> table_version(const lmdb::Txn& txn, const DictStorage& store);
// Computes it and stores it under meta "pinyin_table" in one write transaction.
Result<std::uint32_t> write_table_version(const DictStorage& store);

}  // namespace zelm::store_builder

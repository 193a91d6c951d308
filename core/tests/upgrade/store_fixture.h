#pragma once
// Stores for the upgrade tests, built and read back whole through the LMDB layer. The
// tests never call open_storage on a store they upgrade in their own process: that would
// hold the store's shared lock for the rest of the process, and the upgrade (rightly)
// refuses to run while anyone holds it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dict/carry_over.h"
#include "dict/encoding.h"
#include "dict/lmdb.h"
#include "dict/storage.h"
#include "dict/usage_record.h"
#include "platform/process.h"

namespace zelm::upgrade_testing {

namespace fs = std::filesystem;

using Table = std::map<std::string, std::string>;
using StoreContent = std::map<std::string, Table>;

// Removes a folder of the test once the stores in it are closed; shared store locks this
// process keeps there are let go first (Windows refuses to remove a folder holding an open
// file).
inline void remove_closed_folder(const fs::path& dir) {
    release_store_shared_locks_within(dir);
    fs::remove_all(dir);
}

inline fs::path make_test_folder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    auto dir = fs::temp_directory_path() /
               ("zelm-upgrade-" + std::to_string(platform::current_process_id()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

inline std::string u32(std::uint32_t v) { return encode_u32(v); }

// prefix followed by the number (built by appending: g++ 12 warns falsely about
// "literal" + std::string in Release builds).
inline std::string numbered(std::string_view prefix, long n) {
    std::string out(prefix);
    out += std::to_string(n);
    return out;
}

// Stores here may hold more tables than a normal open opens (a table of a later version
// beside all 17), so they are written and read with the upgrade's settings.

// Writes a store holding exactly these tables (an empty Table still creates the table).
inline void write_store(const fs::path& folder, const StoreContent& content) {
    fs::create_directories(folder);
    auto env = lmdb::Env::open(folder, upgrade_env_options(store_env_options()));
    ASSERT_TRUE(env.has_value()) << env.error();
    {
        auto txn = env->begin_write();
        ASSERT_TRUE(txn.has_value()) << txn.error();
        for (const auto& [name, table] : content) {
            auto db = txn->create_db(name);
            ASSERT_TRUE(db.has_value()) << db.error();
            for (const auto& [k, v] : table) ASSERT_TRUE(txn->put(*db, k, v).has_value());
        }
        ASSERT_TRUE(txn->commit().has_value());
    }
    ASSERT_TRUE(env->close());
}

// Every table of the store with every entry. `shipped` opens it the way the upgrade
// opens a release's store (read-only, no lock file).
inline StoreContent read_store(const fs::path& folder, bool shipped = false) {
    StoreContent out;
    auto env = lmdb::Env::open(folder, shipped ? shipped_store_env_options() : upgrade_env_options(store_env_options()));
    EXPECT_TRUE(env.has_value()) << env.error();
    if (!env) return out;
    {
        auto txn = env->begin_read();
        EXPECT_TRUE(txn.has_value());
        if (!txn) return out;
        auto names = txn->database_names();
        EXPECT_TRUE(names.has_value());
        for (const std::string& name : names.value_or(std::vector<std::string>{})) {
            auto db = txn->find_db(name);
            EXPECT_TRUE(db.has_value() && db->has_value()) << name;
            Table& t = out[name];
            auto walk = txn->for_each(**db, [&](const lmdb::Entry& e) { t.emplace(e.key, e.value); });
            EXPECT_TRUE(walk.has_value());
        }
    }
    EXPECT_TRUE(env->close());
    return out;
}

// The file's bytes, except that a run of zero bytes at its end is given as its length
// (after a "<zeros>" mark): where LMDB sizes the data file to the whole map (Windows) a
// small store's file is a few pages followed by most of a gigabyte of zeros.
inline std::string file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string out;
    std::uint64_t zeros = 0;  // zero bytes seen and not yet written out
    std::vector<char> chunk(1 << 20);
    const std::vector<char> no_bytes(chunk.size(), 0);
    for (;;) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) break;
        if (std::memcmp(chunk.data(), no_bytes.data(), got) == 0) {
            zeros += got;
            continue;
        }
        for (std::size_t i = 0; i < got; ++i) {
            if (chunk[i] == 0) {
                ++zeros;
                continue;
            }
            out.append(zeros, '\0');
            zeros = 0;
            out.push_back(chunk[i]);
        }
    }
    if (zeros > 0) out += "<zeros>" + std::to_string(zeros);
    return out;
}

inline void write_file(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// All 17 tables of a normal store, empty, plus what `content` adds.
inline StoreContent with_all_tables(StoreContent content) {
    for (std::string_view name : STORE_DATABASE_NAMES) content[std::string(name)];
    return content;
}

inline std::string usage_value(std::uint32_t count, std::uint64_t last) {
    return serialize_frequency_record(FrequencyRecord{count, last});
}

}  // namespace zelm::upgrade_testing

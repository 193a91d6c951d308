// The upgrade against the store that the build ships (<build>/data/zelm.lmdb): a user
// who started from an earlier release of it and has chosen and made words since.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "dict/encoding.h"
#include "dict/jianpin.h"
#include "platform/process.h"
#include "upgrade_fixture.h"

namespace zelm::upgrade_testing {
namespace {

const fs::path REAL_SHIPPED = fs::path(ZELM_BINARY_DIR) / "data" / "zelm.lmdb";

class RealStoreUpgrade : public UpgradeFixture {};

// Every file of a folder with its size, time of last change and bytes.
struct FileState {
    std::uintmax_t size;
    fs::file_time_type changed;
    std::string bytes;
    bool operator==(const FileState&) const = default;
};

std::map<std::string, FileState> folder_state(const fs::path& folder) {
    std::map<std::string, FileState> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        out[entry.path().filename().string()] = FileState{entry.file_size(), entry.last_write_time(), std::move(bytes)};
    }
    return out;
}

TEST_F(RealStoreUpgrade, UserWordsSurviveANewRelease) {
    if (!fs::exists(REAL_SHIPPED / "data.mdb")) GTEST_SKIP() << "the shipped store has not been built";
    // Whatever the build folder holds already (a lock.mdb once someone has opened the
    // shipped store there, say) must be just as it was afterwards.
    const auto shipped_folder_before = folder_state(REAL_SHIPPED);
    // The build folder holds the store as a release folder does (data/zelm.lmdb), so it
    // stands in for the program's folder itself: no link is needed, which not every system
    // lets a test make.
    platform::set_program_folder_override(fs::path(ZELM_BINARY_DIR));
    shipped_ = REAL_SHIPPED;
    const StoreContent shipped = read_store(shipped_, true);
    ASSERT_TRUE(shipped.contains("pinyin"));
    const std::uint32_t version = decode_u32(shipped.at("meta").at("pinyin_table")).value();
    // A two-syllable key with a few words, the last of which the user chose.
    std::string key;
    for (const auto& [k, v] : shipped.at("pinyin")) {
        if (jianpin_key(k).size() == 2 && split_word_list(v).size() >= 3) {
            key = k;
            break;
        }
    }
    ASSERT_FALSE(key.empty());
    const std::string abbreviation = jianpin_key(key);
    const std::vector<std::string_view> listed = split_word_list(shipped.at("pinyin").at(key));
    const std::string chosen(listed.back());
    const std::string made = "自造新词";

    // The user's store: the previous release (same tables, another version) with what
    // the user did since.
    fs::create_directories(store_);
    fs::copy_file(REAL_SHIPPED / "data.mdb", store_ / "data.mdb");
    const Table used = {{key + ":" + chosen, usage_value(4, 1700000000)}, {key + ":" + made, usage_value(2, 1700000001)}};
    const Table context = {{"你好", R"([{"word":"世界","count":2}])"}};
    {
        auto env = lmdb::Env::open(store_, upgrade_env_options(store_env_options()));
        ASSERT_TRUE(env.has_value()) << env.error();
        {
            auto txn = env->begin_write();
            ASSERT_TRUE(txn.has_value());
            auto meta = txn->create_db("meta");
            auto pinyin = txn->create_db("pinyin");
            auto usage = txn->create_db("user_frequency");
            auto ctx = txn->create_db("context");
            ASSERT_TRUE(meta && pinyin && usage && ctx);
            ASSERT_TRUE(txn->put(*meta, META_PINYIN_TABLE, u32(version ^ 1U)).has_value());
            ASSERT_TRUE(txn->put(*pinyin, key, shipped.at("pinyin").at(key) + "\t" + made).has_value());
            for (const auto& [k, v] : used) ASSERT_TRUE(txn->put(*usage, k, v).has_value());
            for (const auto& [k, v] : context) ASSERT_TRUE(txn->put(*ctx, k, v).has_value());
            ASSERT_TRUE(txn->commit().has_value());
        }
        ASSERT_TRUE(env->close());
    }

    std::string log;
    ASSERT_EQ(upgrade(&log), UpgradeOutcome::Upgraded) << log;
    EXPECT_NE(log.find("带过来原库的词 1 个"), std::string::npos) << log;

    StoreContent out = read_store(store_);
    EXPECT_EQ(out["meta"]["pinyin_table"], u32(version));
    EXPECT_EQ(out["user_frequency"], used);
    EXPECT_EQ(out["context"], context);
    // The chosen words first (the shipped one, then the user's own), then the rest as
    // shipped.
    std::string expected = chosen + "\t" + made;
    for (std::size_t i = 0; i + 1 < listed.size(); ++i) expected += "\t" + std::string(listed[i]);
    EXPECT_EQ(out["pinyin"][key], expected);
    // Every other key of every code table is the release's.
    Table pinyin = out["pinyin"];
    pinyin.erase(key);
    Table shipped_pinyin = shipped.at("pinyin");
    shipped_pinyin.erase(key);
    EXPECT_TRUE(pinyin == shipped_pinyin);
    EXPECT_TRUE(out["wubi86"] == shipped.at("wubi86"));
    EXPECT_TRUE(out["wubi98"] == shipped.at("wubi98"));
    // The key's abbreviation took the new word (unless its list is full of better
    // ones); no other abbreviation changed.
    ASSERT_TRUE(shipped.at("jianpin").contains(abbreviation));
    EXPECT_TRUE(word_list_contains(out["jianpin"][abbreviation], made) ||
                split_word_list(shipped.at("jianpin").at(abbreviation)).size() >= 2000);
    Table jianpin = out["jianpin"];
    jianpin.erase(abbreviation);
    Table shipped_jianpin = shipped.at("jianpin");
    shipped_jianpin.erase(abbreviation);
    EXPECT_TRUE(jianpin == shipped_jianpin);

    // The release's store was only read: no file beside it appeared or changed, not even
    // LMDB's lock file.
    const auto shipped_folder_after = folder_state(REAL_SHIPPED);
    EXPECT_EQ(shipped_folder_before.size(), shipped_folder_after.size());
    for (const auto& [name, state] : shipped_folder_after) {
        EXPECT_TRUE(shipped_folder_before.contains(name) && shipped_folder_before.at(name) == state)
            << name << " appeared or changed in the shipped store's folder";
    }
    auto probe = platform::spawn_process(STORE_PROBE, {"open", store_.string()});
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(platform::wait_process(*probe).value_or(-1), 0);
}

}  // namespace
}  // namespace zelm::upgrade_testing

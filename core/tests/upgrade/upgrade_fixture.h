/*
 * Lays out a temporary folder tree with a place for a release's store and one for a user's, gives
 * sample contents for both, and runs the upgrade on them inside the test process. The upgrade is
 * told only where the user's store is; it finds the release through the program folder override
 * that SetUp sets. Tests therefore write their stores after SetUp, call upgrade(), then read the
 * store and its folder back. TearDown undoes the process-wide settings before it removes the tree.
 */
#pragma once
// A user's store and a release's store as the upgrade finds them: the release's under
// <program folder>/data/zelm.lmdb, the user's in a data folder of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "dict/storage.h"
#include "dict/upgrade.h"
#include "dict/upgrade_faults.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "store_fixture.h"

namespace zelm::upgrade_testing {

// The suffix macro joins the name as an adjacent string literal before the / applies, so it must
// itself be a literal.
inline const fs::path STORE_PROBE = fs::path(ZELM_BINARY_DIR) / "core" / "zelm-store-probe" ZELM_EXE_SUFFIX;
inline const fs::path UPGRADE_PROBE = fs::path(ZELM_BINARY_DIR) / "core" / "zelm-upgrade-probe" ZELM_EXE_SUFFIX;
inline const fs::path LOCK_PROBE = fs::path(ZELM_BINARY_DIR) / "platform" / "zelm-lock-probe" ZELM_EXE_SUFFIX;

inline const Table WUBI86_SHIPPED = {
    {"wqiy", "你"}, {"vbg", "好"}, {"khk", "中"}, {"lgyi", "国"}, {"wqvb", "你好"}, {"khlg", "中国"},
};

// A release: every table of a store and one that this version of the system does not
// know (a release of a later version may add tables).
inline StoreContent shipped_content(std::uint32_t version) {
    // Tables not named here are still created, but empty. The version goes into pinyin_table
    // alone.
    return with_all_tables({
        {"pinyin", {{"nihao", "你好\t拟好"}, {"shi", "是\t事\t市"}, {"zhongguo", "中国"}}},
        {"wubi86", WUBI86_SHIPPED},
        {"wubi98", {{"wqvb", "你好"}}},
        {"frequency", {{"你好", u32(100)}, {"拟好", u32(5)}, {"中国", u32(80)}}},
        {"jianpin", {{"nh", "你好\t拟好"}, {"zg", "中国"}}},
        {"surname", {{"ggg", "王"}}},
        {"surname_index", {{"王", "ggg"}}},
        {"name_char", {{"wf", "伟"}}},
        {"meta", {{"pinyin_table", u32(version)}, {"frequency_source", u32(1)}, {"shipped_note", u32(42)}}},
        {"extra_shipped", {{"k", "shipped"}}},
    });
}

// A user's store in which every table holds something, with a table of a later version
// of the system beside them.
inline StoreContent user_content(std::uint32_t version) {
    // Starts from the release's own table, so vbkh and abcd are the only wubi86 entries the
    // release lacks.
    Table wubi86 = WUBI86_SHIPPED;
    wubi86["vbkh"] = "好中";
    wubi86["abcd"] = "中好";
    // Usage keys are code:word, and the odd ones are deliberate: lue:略 while the pinyin table
    // spells it lve, sh and nh as abbreviations, and nocolon with no word at all. For nihao, 拟好
    // (shipped, used once) and 泥豪 (the user's own, used three times) should end up before the
    // unused 你好.
    return with_all_tables({
        {"pinyin", {{"nihao", "你好\t拟好\t泥豪"}, {"shi", "是\t事\t市\t试"}, {"lve", "略"}, {"zhongguo", "中国"}}},
        {"wubi86", wubi86},
        {"wubi98", {{"wqvb", "你好"}, {"abcd", "中好"}}},
        {"frequency", {{"你好", u32(100)}, {"拟好", u32(5)}, {"泥豪", u32(9)}, {"我爱你", u32(2)}}},
        {"user", {{"u", "x"}}},
        {"sentence", {{"woaini", "我爱你"}, {"qr", "我的"}}},
        {"context", {{"你好", R"([{"word":"世界","count":2}])"}}},
        {"context2", {{"我\t爱", R"([{"word":"你","count":1}])"}}},
        {"surname", {{"ggg", "汪"}}},
        {"surname_index", {{"汪", "ggg"}}},
        {"name_char", {{"wf", "玮"}}},
        {"user_frequency",
         {{"nihao:泥豪", usage_value(3, 1700000001)},
          {"nihao:拟好", usage_value(1, 1700000002)},
          {"sh:试", usage_value(1, 1700000003)},
          {"lue:略", usage_value(2, 1700000004)},
          {"vbkh:好中", usage_value(1, 1700000005)},
          {"abcd:中好", usage_value(1, 1700000006)},
          {"nh:你好", usage_value(7, 1700000007)},
          {"nocolon", usage_value(1, 1700000008)}}},
        {"cloud_pinyin", {{"nihao", R"([{"word":"你豪","freq":3,"dict_id":"d1"}])"}}},
        {"cloud_meta",
         {{"d1", R"({"id":"d1","category":"c","subcategory":"s","name":"n","version":"1","entries":1,"enabled":true,"imported_at":"t"})"}}},
        {"jianpin", {{"nh", "你好"}}},
        {"meta", {{"pinyin_table", u32(version)}, {"frequency_source", u32(1)}, {"usage_deleted_version", u32(5)}}},
        {"usage_deleted", {{"nihao:旧词", R"({"deleted_at":1,"pushed":false})"}}},
        {"later_table", {{"k", "user"}}},
    });
}

class UpgradeFixture : public ::testing::Test {
public:
    // Creates the program folder but neither store. A derived SetUp must call this one first,
    // because the paths are empty until then.
    void SetUp() override {
        dir_ = make_test_folder();
        program_ = dir_ / "release" / "bin";
        shipped_ = program_ / "data" / "zelm.lmdb";
        store_ = dir_ / "appdata" / "zelm.lmdb";
        new_folder_ = dir_ / "appdata" / "zelm.lmdb.new";
        fs::create_directories(program_);
        platform::set_program_folder_override(program_);
    }
    // These settings outlive the fixture object, so one left set would leak into the next test of
    // the same process.
    void TearDown() override {
        set_upgrade_fault_hook_for_tests(nullptr);
        platform::refuse_hard_links_for_tests(false);
        platform::set_wall_clock_ns_source_for_tests(nullptr);
        platform::set_program_folder_override(std::nullopt);
        STORE_LOCK_FAILED.store(false);
        remove_closed_folder(dir_);
    }

    UpgradeOutcome upgrade(std::string* log = nullptr) {
        ::testing::internal::CaptureStderr();
        // Stderr is captured around this call, so a test can also require that the upgrade said
        // nothing.
        UpgradeOutcome outcome = upgrade_shipped_dictionary(store_);
        std::string text = ::testing::internal::GetCapturedStderr();
        if (log != nullptr) *log = text;
        return outcome;
    }

    // The text is the release's version and the attempts so far: "7 2" after two killed upgrades
    // to version 7.
    std::string failures_file() {
        auto text = platform::read_file(store_ / "upgrade-failures");
        return text ? *text : std::string("(none)");
    }

    // A missing folder gives the same empty set as an empty one. Subfolders are listed by name but
    // not entered.
    std::set<std::string> names_in(const fs::path& folder) {
        std::set<std::string> names;
        if (!fs::exists(folder)) return names;
        for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
        return names;
    }

    // A test may point shipped_ outside dir_, as cleanup removes dir_ alone.
    fs::path dir_, program_, shipped_, store_, new_folder_;
};

}  // namespace zelm::upgrade_testing

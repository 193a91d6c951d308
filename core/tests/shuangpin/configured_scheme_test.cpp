// The engine's scheme follows config.json: the scheme number and the custom scheme text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/accessors.h"
#include "config/manager.h"
#include "pinyin/shuangpin.h"

namespace zelm {
namespace {

namespace fs = std::filesystem;
using K = ShuangpinSchemeKind;
using Texts = std::vector<std::string>;

// Writes a config.json into a temporary directory, loads it and checks that
// apply_configured_shuangpin brings a scheme into line with the configured number and custom text.
// The configuration and the installed custom scheme outlive a single test, so both are reset
// before and after each one. A test calls init_with first, then changes settings through the
// setters and applies them again to the same scheme object.
class ConfiguredScheme : public testing::Test {
protected:
    void SetUp() override {
        config::reset_for_tests();
        ASSERT_TRUE(install_custom_shuangpin("").has_value());
        dir_ = fs::temp_directory_path() /
               ("zelm-shuangpin-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run may have left under the same test name.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        config::reset_for_tests();
        ASSERT_TRUE(install_custom_shuangpin("").has_value());
        fs::remove_all(dir_);
    }
    void init_with(const std::string& json) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before init reads the file.
        std::ofstream(dir_ / "config.json", std::ios::binary) << json;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(config::init(dir_).has_value());
        testing::internal::GetCapturedStderr();
    }
    fs::path dir_;
};

TEST_F(ConfiguredScheme, FollowsTheSchemeNumber) {
    init_with(R"({"shuangpin_scheme": 1})");
    ShuangpinScheme s = build_shuangpin_tables(K::Xiaohe);
    apply_configured_shuangpin(s);
    EXPECT_EQ(s.kind, K::Ziguang);
    // In this scheme u stands for zh and h for both ong and iong. The expansion joins them in that
    // order and keeps zhiong, though it is no real syllable.
    EXPECT_EQ(expand_shuangpin(s, "uh"), (Texts{"zhong", "zhiong"}));

    ASSERT_TRUE(set_shuangpin_scheme(5).has_value());
    apply_configured_shuangpin(s);
    EXPECT_EQ(s.kind, K::Weiruan);
}

TEST_F(ConfiguredScheme, CustomSchemeTextReachesTheActiveScheme) {
    // The custom scheme is itself JSON stored as a string inside the JSON file, hence the escaped
    // quotes.
    init_with(R"({"shuangpin_scheme": 7, "custom_shuangpin_config": "{\"base\": 3, \"finals\": {\";\": [\"ing\"]}}"})");
    ShuangpinScheme s = build_shuangpin_tables(K::Xiaohe);
    apply_configured_shuangpin(s);
    EXPECT_EQ(s.kind, K::Custom);
    EXPECT_EQ(expand_shuangpin(s, "m;"), Texts{"ming"});

    // Changed in the preferences while Custom stays selected.
    ASSERT_TRUE(set_custom_shuangpin_config(R"({"base": 3, "finals": {";": ["iong"]}})").has_value());
    apply_configured_shuangpin(s);
    EXPECT_EQ(expand_shuangpin(s, "x;"), Texts{"xiong"});

    // Emptied: Custom falls back to 小鹤.
    ASSERT_TRUE(set_custom_shuangpin_config("").has_value());
    apply_configured_shuangpin(s);
    EXPECT_EQ(s.kind, K::Custom);
    // 小鹤 has no final on the semicolon, so the earlier xiong is gone, while the kind still reads
    // Custom.
    EXPECT_EQ(expand_shuangpin(s, "x;"), Texts{});
    EXPECT_EQ(s.final_keys, xiaohe_tables().final_keys);
}

}  // namespace
}  // namespace zelm

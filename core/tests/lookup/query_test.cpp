// The zelm-query lookup subcommands, run as real child processes over a store this test
// fills. The child's standard output is the test's own, captured by GoogleTest.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dict/jianpin.h"
#include "platform/process.h"
#include "support/store_fixture.h"

namespace zelm {
namespace {

using testing::FixtureStore;

// Fills a fresh store for each test, runs zelm-query on it as a child process and compares exit
// code and printed text. SetUp must write the words before it builds the jianpin index, since the
// jianpin subcommand answers from that index.
class QueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx.put_words(s.wubi86, "a", {"戈", "工"});
        fx.put_words(s.wubi86, "aa", {"东东", "茁"});
        fx.put_words(s.wubi98, "a", {"工", "式"});
        fx.put_words(s.pinyin, "nihao", {"你好", "拟好"});
        fx.put_words(s.pinyin, "nihaoma", {"你好吗"});
        fx.put_words(s.pinyin, "nihaol", {"妮"});
        fx.put_freq("拟好", 900);
        fx.put_freq("你好", 500);
        ASSERT_TRUE(write_jianpin_index(s));
    }

    // The lines zelm-query printed, and its exit code.
    std::pair<int, std::string> run(const std::vector<std::string>& args) {
        // --store goes ahead of the subcommand, so a case lists only what follows it.
        std::vector<std::string> all{"--store", (fx.folder() / "zelm.lmdb").string()};
        all.insert(all.end(), args.begin(), args.end());
        ::testing::internal::CaptureStdout();
        auto pid = platform::spawn_process(std::filesystem::path(ZELM_BINARY_DIR) / "tools/query/zelm-query" ZELM_EXE_SUFFIX, all);
        int code = pid ? platform::wait_process(*pid).value_or(-1) : -1;
        // Read only after the wait, when the child has written everything; this also ends the
        // capture if the spawn failed.
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(pid) << pid.error();
        return {code, out};
    }

    FixtureStore fx;
    // Bound to fx, so it has to be declared after it.
    DictStorage& s = fx.store();
};

TEST_F(QueryTest, LookupsPrintTheirCandidatesInOrder) {
    struct Case {
        std::vector<std::string> args;
        std::string output;
    } cases[] = {
        {{"lookup-code-86", "a", "q"}, "a\t工\t戈\t茁\t东东\nq\t\n"},
        {{"lookup-code-98", "a"}, "a\t工\t式\n"},
        {{"lookup-pinyin", "nihao"}, "nihao\t妮\t拟好\t你好\t你好吗\n"},
        {{"lookup-pinyin-prefix", "--limit", "3", "nihao"}, "nihao\t妮\t拟好\t你好\n"},
        {{"jianpin", "nh", "x"}, "nh\t拟好\t你好\t妮\t你好吗\nx\t\n"},  // nhl sorts before nhm
    };
    for (const auto& c : cases) {
        auto [code, out] = run(c.args);
        EXPECT_EQ(code, 0) << c.args[0];
        EXPECT_EQ(out, c.output) << c.args[0];
    }
}

TEST_F(QueryTest, RefusesAMissingStoreAndABadLimit) {
    ::testing::internal::CaptureStderr();
    auto pid = platform::spawn_process(std::filesystem::path(ZELM_BINARY_DIR) / "tools/query/zelm-query" ZELM_EXE_SUFFIX,
                                       {"lookup-code-86", "a"});
    ASSERT_TRUE(pid);
    EXPECT_EQ(platform::wait_process(*pid).value_or(-1), 2);
    // run supplies the store, so only the non-numeric limit can cause exit code 2 here.
    auto [code, out] = run({"jianpin", "--limit", "many", "nh"});
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 2);
    EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace zelm

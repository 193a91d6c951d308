// The line and gzip operations behind the built-in word-frequency list.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "data/frequency_text.h"
#include "support/gzip_fixture.h"

namespace zelm {
namespace {

// Takes the word-frequency list through its text steps in memory, without a store: gzip bytes
// become a UTF-8 string, the string is cut into lines, and a line is split into a word and a
// count. The tests cover each step by itself, so a failure points at one of them. This struct
// carries a case for the split: the line, and either the expected pair or nullopt when the line
// must be refused.
struct SplitCase {
    std::string line;
    std::optional<WordCount> expected;
};

// googletest finds this by argument-dependent lookup; without it a failing parameter would be
// shown as raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << "line \"" << c.line << "\""; }

class SplitTabLine : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTabLine, ParsesOrRefuses) {
    const auto& c = GetParam();
    EXPECT_EQ(split_tab_line(c.line), c.expected) << "line: " << c.line;
}

// 4294967295 is the largest 32-bit count, so 4294967296 must be refused, not wrap to 0. "5\r" is
// refused as well: the line splitter has to drop the carriage return before this step.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitTabLine,
    ::testing::Values(SplitCase{"的\t48768019", WordCount{"的", 48768019}},
                      SplitCase{"a\t+7", WordCount{"a", 7}},
                      SplitCase{"词\t0", WordCount{"词", 0}},
                      SplitCase{"词\t4294967295", WordCount{"词", 4294967295u}},
                      SplitCase{"词\t007", WordCount{"词", 7}},
                      // The word may hold a colon or spaces; only the first TAB splits.
                      SplitCase{"a b:c\t3", WordCount{"a b:c", 3}},
                      SplitCase{"no tab here", std::nullopt},
                      SplitCase{"", std::nullopt},
                      SplitCase{"词\t4294967296", std::nullopt},
                      SplitCase{"词\t99999999999999999999999", std::nullopt},
                      SplitCase{"词\t", std::nullopt},
                      SplitCase{"词\t+", std::nullopt},
                      SplitCase{"词\t-1", std::nullopt},
                      SplitCase{"词\t 5", std::nullopt},
                      SplitCase{"词\t5 ", std::nullopt},
                      SplitCase{"词\t++5", std::nullopt},
                      SplitCase{"词\t5\t6", std::nullopt},
                      SplitCase{"词\t5\r", std::nullopt},
                      // An empty word cannot be a store key: refused rather than
                      // failing the whole install later.
                      SplitCase{"\t12", std::nullopt}));

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    for_each_list_line(text, [&](std::string_view line) { out.emplace_back(line); });
    return out;
}

TEST(ListLines, SplitsAtLineFeedsAndDropsCarriageReturnBeforeThem) {
    using V = std::vector<std::string>;
    // Empty text has no line at all, while "\n" below holds one empty line. A final line feed ends
    // a line without opening another.
    EXPECT_EQ(lines_of(""), V{});
    EXPECT_EQ(lines_of("a\t1\n"), V{"a\t1"});
    EXPECT_EQ(lines_of("a\t1\nb\t2"), (V{"a\t1", "b\t2"}));  // no final line feed
    EXPECT_EQ(lines_of("a\t1\r\nb\t2\r\n"), (V{"a\t1", "b\t2"}));
    EXPECT_EQ(lines_of("a\t1\n\nb\t2\n"), (V{"a\t1", "", "b\t2"}));
    EXPECT_EQ(lines_of("a\r\tb\n"), V{"a\r\tb"});  // only a carriage return before LF goes
    EXPECT_EQ(lines_of("\n"), V{""});
}

TEST(GunzipBytesToString, RoundTripsUtf8Text) {
    const std::string text = "的\t48768019\n你好\t5\n";
    auto gz = test::gzip_bytes(text);
    auto out = gunzip_bytes_to_string(gz);
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(*out, text);
}

TEST(GunzipBytesToString, RefusesBrokenStreamAndNonUtf8Text) {
    auto gz = test::gzip_bytes("的\t1\n");
    auto cut = gz;
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(gunzip_bytes_to_string(cut).has_value());

    std::vector<unsigned char> not_gzip = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_FALSE(gunzip_bytes_to_string(not_gzip).has_value());

    // 0xE9 opens a three-byte UTF-8 sequence, but a TAB follows it. The gzip stream itself is
    // intact, so only the text check can refuse this input.
    auto latin1 = test::gzip_bytes(std::string("caf\xe9\t1\n"));
    auto out = gunzip_bytes_to_string(latin1);
    ASSERT_FALSE(out.has_value());
    EXPECT_FALSE(out.error().empty());
}

}  // namespace
}  // namespace zelm

/*
 * Checks the JSON writer byte for byte in both layouts, then against the reader. write_sample
 * sends one document through the chained calls; its result is compared with the pretty text, with
 * the compact text, and with the tree that parse_strict reads from it. append_escaped_string is
 * tried alone on a table and on every ASCII byte, and to_text is checked by parsing a text and
 * writing the tree out again. The writer puts members out in call order, whereas a tree gives them
 * sorted.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "json/reader.h"
#include "json/tree.h"

namespace zelm::json {
namespace {

// One document that touches every shape: nested and empty containers, each scalar kind,
// text that must stay raw and text that must be escaped.
void write_sample(Writer& w) {
    // Inside an object each value follows its own key call, inside an array values stand alone,
    // and each begin is matched by an end. Commas and line breaks come from the writer.
    w.begin_object();
    w.key("input_mode").integer(5);
    w.key("name").string("中文↔\x7f");
    w.key("empty_o").begin_object().end_object();
    w.key("empty_a").begin_array().end_array();
    w.key("list").begin_array();
    w.string("a\n\"b\"");
    w.integer(-1);
    w.begin_object().key("x").boolean(true).key("y").boolean(false).end_object();
    w.begin_array().end_array();
    // The largest unsigned 64-bit number does not fit a signed one, so it needs the unsigned call.
    w.begin_array().unsigned_integer(18446744073709551615u).end_array();
    w.end_array();
    w.key("f").number(1.0);
    w.key("t").number(0.1);
    w.key("n").null();
    w.key("inf").number(std::numeric_limits<double>::infinity());
    // raw copies the text as it stands, so [1,2] stays on one line even in the pretty layout.
    w.key("r").raw("[1,2]");
    w.end_object();
}

// Two spaces for each level, empty containers closed on the same line, and no newline after the
// last brace.
TEST(Writer, PrettyGoldenBytes) {
    Writer w(Layout::Pretty);
    write_sample(w);
    const std::string expected =
        "{\n"
        "  \"input_mode\": 5,\n"
        "  \"name\": \"中文↔\x7f\",\n"
        "  \"empty_o\": {},\n"
        "  \"empty_a\": [],\n"
        "  \"list\": [\n"
        "    \"a\\n\\\"b\\\"\",\n"
        "    -1,\n"
        "    {\n"
        "      \"x\": true,\n"
        "      \"y\": false\n"
        "    },\n"
        "    [],\n"
        "    [\n"
        "      18446744073709551615\n"
        "    ]\n"
        "  ],\n"
        "  \"f\": 1.0,\n"
        "  \"t\": 0.1,\n"
        "  \"n\": null,\n"
        "  \"inf\": null,\n"
        "  \"r\": [1,2]\n"
        "}";
    EXPECT_EQ(w.text(), expected);
}

TEST(Writer, CompactGoldenBytes) {
    Writer w(Layout::Compact);
    write_sample(w);
    const std::string expected =
        "{\"input_mode\":5,\"name\":\"中文↔\x7f\",\"empty_o\":{},\"empty_a\":[],"
        "\"list\":[\"a\\n\\\"b\\\"\",-1,{\"x\":true,\"y\":false},[],[18446744073709551615]],"
        "\"f\":1.0,\"t\":0.1,\"n\":null,\"inf\":null,\"r\":[1,2]}";
    EXPECT_EQ(w.text(), expected);
}

TEST(Writer, DefaultLayoutIsCompactAndTopLevelScalars) {
    EXPECT_EQ(Writer().begin_array().integer(1).integer(2).end_array().text(), "[1,2]");
    EXPECT_EQ(Writer(Layout::Pretty).begin_object().end_object().text(), "{}");
    EXPECT_EQ(Writer(Layout::Pretty).begin_array().end_array().text(), "[]");
    EXPECT_EQ(Writer(Layout::Pretty).string("x").text(), "\"x\"");
    // The smallest 64-bit integer has no positive counterpart, so a writer that negated it before
    // printing the digits would overflow.
    EXPECT_EQ(Writer().integer(std::numeric_limits<std::int64_t>::min()).text(), "-9223372036854775808");
    EXPECT_EQ(Writer().number(std::nan("")).text(), "null");
    EXPECT_EQ(Writer().number(-std::numeric_limits<double>::infinity()).text(), "null");
    Writer w;
    w.begin_array().string("x");
    // take gives what has been written so far, here with the array still open and its closing
    // bracket absent.
    EXPECT_EQ(w.take(), "[\"x\"");
}

TEST(Writer, RecordsInFieldOrder) {
    // Stored records keep the order they are written in, not sorted order.
    Writer w;
    w.begin_object().key("use_count").unsigned_integer(2).key("last_used").unsigned_integer(5).end_object();
    EXPECT_EQ(w.text(), R"({"use_count":2,"last_used":5})");
}

struct EscapeCase {
    std::string in;
    std::string out;  // without the surrounding quotation marks
};

TEST(Writer, EscapesExactlyQuoteBackslashAndControls) {
    // Ill-formed text gets one U+FFFD for each bad byte: the two bytes of a cut-off character give
    // two, the three bytes of an encoded surrogate give three. The literal with \xFF is split in
    // two because a following b would be read as another hex digit.
    std::vector<EscapeCase> cases = {
        {"\"", "\\\""},
        {"\\", "\\\\"},
        {"\b", "\\b"},
        {"\t", "\\t"},
        {"\n", "\\n"},
        {"\f", "\\f"},
        {"\r", "\\r"},
        {std::string(1, '\0'), "\\u0000"},
        {"\x01", "\\u0001"},
        {"\x0b", "\\u000b"},
        {"\x1a", "\\u001a"},
        {"\x1f", "\\u001f"},
        {"/", "/"},
        {"\x7f", "\x7f"},
        {"é", "é"},
        {"↔", "↔"},
        {"𝄞", "𝄞"},
        {"\xE2\x80\xA8", "\xE2\x80\xA8"},  // U+2028 stays raw too
        {"a b", "a b"},
        // Ill-formed bytes would make the written file unreadable; each becomes U+FFFD.
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xE4\xB8", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        std::string got;
        // Adds the surrounding quotation marks itself and appends to the string it is given, so
        // got has to start out empty.
        append_escaped_string(got, c.in);
        EXPECT_EQ(got, "\"" + c.out + "\"") << "input bytes: " << ::testing::PrintToString(c.in);
    }
    // Every control character escaped, nothing else touched.
    for (int c = 0; c < 0x80; ++c) {
        std::string got;
        append_escaped_string(got, std::string(1, static_cast<char>(c)));
        // A byte left alone gives three characters, itself and two quotation marks; the shortest
        // escape, such as \n, gives four.
        bool escaped = got.size() > 3;
        EXPECT_EQ(escaped, c < 0x20 || c == '"' || c == '\\') << c;
    }
}

TEST(Writer, OutputReadsBackToTheSameTree) {
    for (Layout layout : {Layout::Pretty, Layout::Compact}) {
        Writer w(layout);
        write_sample(w);
        auto tree = parse_strict(w.text());
        ASSERT_TRUE(tree.has_value()) << tree.error();
        EXPECT_EQ((*tree)["name"], "中文↔\x7f");
        EXPECT_EQ((*tree)["list"][0], "a\n\"b\"");
        // 1.0 has to be written with its .0, or the reader would take it for an integer.
        EXPECT_TRUE((*tree)["f"].is_number_float());
        EXPECT_EQ((*tree)["list"][4][0].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
    }
    // All 32 control characters survive the round trip.
    std::string controls;
    for (int c = 0; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
    std::string text;
    append_escaped_string(text, controls);
    auto back = parse_strict(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(back->get<std::string>(), controls);
}

TEST(Writer, ValueTreeRoundTrip) {
    // The keys are already sorted and there are no blanks, so the compact output can be compared
    // with the input itself. Numbers have to be spelled as the writer spells them, 1e16 for
    // instance.
    const std::string compact =
        R"({"a":[1,-2,2.5,1e16,true,null,"中\t"],"b":{},"c":[],"d":{"e":{"f":[[]]}},"u":18446744073709551615})";
    auto tree = parse_strict(compact);
    ASSERT_TRUE(tree.has_value()) << tree.error();
    EXPECT_EQ(to_text(*tree), compact);
    EXPECT_EQ(to_text(*tree, Layout::Pretty),
              "{\n"
              "  \"a\": [\n"
              "    1,\n"
              "    -2,\n"
              "    2.5,\n"
              "    1e16,\n"
              "    true,\n"
              "    null,\n"
              "    \"中\\t\"\n"
              "  ],\n"
              "  \"b\": {},\n"
              "  \"c\": [],\n"
              "  \"d\": {\n"
              "    \"e\": {\n"
              "      \"f\": [\n"
              "        []\n"
              "      ]\n"
              "    }\n"
              "  },\n"
              "  \"u\": 18446744073709551615\n"
              "}");
    // Members come out in the tree's (sorted) order whatever order the text had.
    EXPECT_EQ(to_text(*parse_strict(R"({"z":1,"a":2})")), R"({"a":2,"z":1})");
}

TEST(Writer, ValueTreeAsDeepAsTheReaderAllows) {
    // Follows the reader's default limit, so that raising the constant also tests the tree writer
    // at the new depth.
    std::string deep = std::string(DEFAULT_MAX_DEPTH, '[') + std::string(DEFAULT_MAX_DEPTH, ']');
    auto tree = parse_strict(deep);
    ASSERT_TRUE(tree.has_value()) << tree.error();
    EXPECT_EQ(to_text(*tree), deep);
}

}  // namespace
}  // namespace zelm::json

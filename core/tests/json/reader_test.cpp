/*
 * Checks the strict JSON reader: what it refuses, how it keeps numbers apart, how deep it goes and
 * what the typed getters accept. parse_strict gives either a tree or an error text. The refusal
 * table looks for pieces of that text, while the other tests walk or compare the tree. The getters
 * take a tree node and a field name, check the node's type and range, and put the name in the
 * error when they refuse it. Two of the suites are parameterised, so each row runs as a test of
 * its own.
 */
#include "json/reader.h"
#include "json/tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace zelm::json {
namespace {

using namespace std::string_literals;

struct Refusal {
    // Becomes part of the gtest name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    // A std::string rather than a char pointer, because some rows hold a NUL. Those rows use the s
    // suffix, which keeps the bytes after the NUL; a plain literal would be cut there.
    std::string text;
    // Pieces the error text must hold: what went wrong and where.
    std::vector<std::string> expect_in_error;
};

class ParseRefusal : public ::testing::TestWithParam<Refusal> {};

// Only fragments are compared, so the wording of a message may change as long as the position and
// the offending key or value stay in it.
TEST_P(ParseRefusal, FailsWithLocatedError) {
    const Refusal& c = GetParam();
    auto r = parse_strict(c.text);
    ASSERT_FALSE(r.has_value()) << "parsed to " << r->dump();
    for (const auto& piece : c.expect_in_error) {
        EXPECT_NE(r.error().find(piece), std::string::npos) << "error: " << r.error() << "\nmissing: " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reader, ParseRefusal,
    ::testing::Values(
        Refusal{"empty", "", {"第 1 行第 1 列"}},
        Refusal{"only_blanks", " \n\t ", {"第 2 行"}},
        Refusal{"duplicate_key_same_value", R"({"a": 1, "a": 1})", {"\"a\"", "重复", "第 1 行第 10 列"}},
        Refusal{"duplicate_key_nested", "{\"x\": {\"k\": 1,\n  \"k\": 2}}", {"\"k\"", "重复", "第 2 行第 3 列"}},
        Refusal{"duplicate_key_after_escape", R"({"a\"b": 1, "a\"b": 2})", {"\"a\\\"b\"", "第 1 行第 13 列"}},
        Refusal{"duplicate_key_written_with_escape", R"({"ab": 1, "a\u0062": 2})", {"\"ab\"", "重复"}},
        Refusal{"duplicate_key_chinese_column", "{\"中文\": 1, \"中文\": 2}", {"\"中文\"", "第 1 行第 11 列"}},
        Refusal{"trailing_value", "{} {}", {"第 1 行第 4 列"}},
        Refusal{"trailing_text", "1 x", {"第 1 行第 3 列"}},
        Refusal{"trailing_comma_object", R"({"a": 1,})", {"第 1 行"}},
        Refusal{"trailing_comma_array", "[1,]", {"第 1 行第 4 列"}},
        Refusal{"unclosed_object", "{\"a\": 1,\n", {"第 2 行第 1 列"}},
        Refusal{"bare_word", "nul", {"第 1 行"}},
        Refusal{"single_quotes", "{'a': 1}", {"第 1 行第 2 列"}},
        Refusal{"comment", "// c\n{}", {"第 1 行第 1 列"}},
        Refusal{"nan", "NaN", {"第 1 行第 1 列"}},
        Refusal{"leading_zero", "01", {"第 1 行"}},
        Refusal{"plus_sign", "+1", {"第 1 行第 1 列"}},
        Refusal{"float_overflow", "1e400", {"1e400"}},
        Refusal{"raw_control_in_string", "\"a\tb\"", {"第 1 行"}},
        Refusal{"lone_surrogate_escape", R"("\ud800")", {"第 1 行"}},
        Refusal{"ill_formed_utf8", "\"\xC3\x28\"", {"第 1 行"}},
        Refusal{"byte_order_mark", "\xEF\xBB\xBF{}", {"BOM"}},
        // The lexer takes a NUL for the end of the input: a NUL after a whole value, before
        // a second one or in the middle of a value is refused where it stands.
        Refusal{"nul_after_value_then_text", "{\"theme\": 2}\0{\"theme\": 3} junk"s,
                {"NUL", "第 1 行第 13 列"}},
        Refusal{"nul_at_the_very_end", "[1]\0"s, {"NUL", "第 1 行第 4 列"}},
        Refusal{"nul_between_members", "{\"a\": 1,\n\0 \"b\": 2}"s, {"NUL", "第 2 行第 1 列"}},
        Refusal{"nul_inside_a_string", "\"ab\0cd\""s, {"NUL", "第 1 行第 4 列"}},
        Refusal{"error_before_a_nul_comes_first", "[1,]\0"s, {"第 1 行第 4 列"}},
        Refusal{"depth_129_arrays", std::string(129, '[') + std::string(129, ']'), {"128", "第 1 行第 129 列"}},
        Refusal{"depth_129_objects",
                [] {
                    // One level past the default limit of 128. The text is otherwise well formed,
                    // so depth alone can be the reason for the refusal.
                    std::string s;
                    for (int i = 0; i < 129; ++i) s += "{\"a\":";
                    s += "1";
                    s += std::string(129, '}');
                    return s;
                }(),
                {"128"}},
        Refusal{"depth_100000_brackets", std::string(100000, '['), {"128", "第 1 行第 129 列"}},
        Refusal{"depth_100000_mixed",
                [] {
                    // Each round opens an array and an object, so 50000 rounds make 100000 levels
                    // and both kinds count towards one limit. Nothing is ever closed, yet the
                    // error must name 128: the reader has to stop at the first bracket too deep,
                    // not at the end of the input.
                    std::string s;
                    for (int i = 0; i < 50000; ++i) s += "[{\"k\":";
                    return s;
                }(),
                {"128"}}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Depth is the number of containers open at once: [[1]] needs a limit of 2, and the number inside
// adds nothing.
TEST(Reader, DepthLimitIsInclusiveAndAdjustable) {
    std::string deep128 = std::string(128, '[') + std::string(128, ']');
    EXPECT_TRUE(parse_strict(deep128).has_value());
    EXPECT_FALSE(parse_strict(deep128, 127).has_value());
    EXPECT_TRUE(parse_strict("[[1]]", 2).has_value());
    EXPECT_FALSE(parse_strict("[[1]]", 1).has_value());
    // Scalars have no depth.
    EXPECT_TRUE(parse_strict("7", 0).has_value());
}

TEST(Reader, VeryDeepInputUnderHighLimitDoesNotOverflow) {
    // nlohmann's SAX parser keeps its own stack of open brackets, the tree builder keeps a
    // vector of open containers, the tree's destructor flattens it onto the heap and the
    // tree writer walks it with a stack of its own: nothing recurses once per level.
    const int depth = 100000;
    std::string s = std::string(depth, '[') + std::string(depth, ']');
    // The limit equals the real depth, which is enough because the limit itself is still allowed.
    auto r = parse_strict(s, depth);
    ASSERT_TRUE(r.has_value()) << r.error();
    const Value* v = &*r;
    // The outermost array is level 1. Each step inwards adds one, and the innermost array, being
    // empty, ends the walk, so the count comes out equal to depth.
    int levels = 1;
    while (v->is_array() && !v->empty()) {
        v = &(*v)[0];
        ++levels;
    }
    EXPECT_EQ(levels, depth);
    // The input has no blanks, so the tree written back must match it byte for byte.
    EXPECT_EQ(to_text(*r), s);
}

TEST(Reader, NumbersKeepIntegerApartFromFraction) {
    // The spelling decides the kind, not the value: 1.0 and 1e2 are whole numbers but become
    // floats. 18446744073709551615 is the largest unsigned 64-bit number, and the member over is
    // one more than that.
    auto r = parse_strict(R"({"i": 1, "n": -1, "f": 1.0, "e": 1e2, "big": 18446744073709551615,
                             "over": 18446744073709551616, "negzero": -0, "fz": -0.0})");
    ASSERT_TRUE(r.has_value()) << r.error();
    const Value& v = *r;
    // In nlohmann's library this is true for signed and unsigned storage alike, so it does not
    // tell which of the two was used.
    EXPECT_TRUE(v["i"].is_number_integer());
    EXPECT_TRUE(v["n"].is_number_integer());
    EXPECT_EQ(v["n"].get<std::int64_t>(), -1);
    EXPECT_TRUE(v["f"].is_number_float());
    EXPECT_TRUE(v["e"].is_number_float());
    EXPECT_TRUE(v["big"].is_number_unsigned());
    EXPECT_EQ(v["big"].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
    // Past u64 the library falls back to a float, which every integer getter refuses.
    EXPECT_TRUE(v["over"].is_number_float());
    EXPECT_FALSE(get_u64(v["over"], "over").has_value());
    EXPECT_TRUE(v["negzero"].is_number_integer());
    EXPECT_TRUE(v["fz"].is_number_float());
    // -0.0 compares equal to 0.0, so only the sign bit shows that the minus was kept. The integer
    // spelling -0 above has no such sign to keep.
    EXPECT_TRUE(std::signbit(v["fz"].get<double>()));
}

TEST(Reader, ReadsWholeDocument) {
    auto r = parse_strict(" \r\n\t{\"名\": \"中文↔\\u0041\\n\", \"list\": [true, false, null, {}, []], "
                          "\"nested\": {\"x\": {\"y\": [1, 2]}}} \n\r\t ");
    ASSERT_TRUE(r.has_value()) << r.error();
    // nlohmann's library reads a brace list of pairs that start with a string as an object and
    // other lists as an array. An empty list would not tell which is meant, so the empty ones are
    // spelled out.
    Value expected = {
        {"名", "中文↔A\n"},
        {"list", {true, false, nullptr, Value::object(), Value::array()}},
        {"nested", {{"x", {{"y", {1, 2}}}}}},
    };
    EXPECT_EQ(*r, expected);
}

// A whole document may be a bare scalar, with or without blanks around it.
TEST(Reader, ScalarsAtTopLevel) {
    EXPECT_EQ(*parse_strict("null"), Value(nullptr));
    EXPECT_EQ(*parse_strict(" \"s\" "), Value("s"));
    EXPECT_EQ(*parse_strict("-5"), Value(-5));
    EXPECT_EQ(*parse_strict("2.5"), Value(2.5));
}

// The tree holds members by key in sorted order, so the order in the text is gone after parsing,
// at the nested level too.
TEST(Reader, KeyOrderDoesNotMatterForEquality) {
    auto a = parse_strict(R"({"use_count": 2, "last_used": 5, "x": {"p": 1, "q": [1, 2]}})");
    auto b = parse_strict(R"({"x": {"q": [1, 2], "p": 1}, "last_used": 5, "use_count": 2})");
    auto c = parse_strict(R"({"x": {"q": [2, 1], "p": 1}, "last_used": 5, "use_count": 2})");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, *b);
    EXPECT_NE(*a, *c);  // array order does matter
}

// ---- typed getters ---------------------------------------------------------------

struct GetterCase {
    const char* json;
    // One flag for each getter, in the column order of the table below; true means that the getter
    // must give a value.
    bool i32, i64, u16, u32, u64, f64;
};

class Getters : public ::testing::TestWithParam<GetterCase> {};

// Looks only at success or failure; the values and the error texts have a test of their own below.
TEST_P(Getters, AcceptOnlyTheirRange) {
    const GetterCase& c = GetParam();
    auto v = parse_strict(c.json);
    ASSERT_TRUE(v.has_value()) << v.error();
    EXPECT_EQ(get_i32(*v, "k").has_value(), c.i32);
    EXPECT_EQ(get_i64(*v, "k").has_value(), c.i64);
    EXPECT_EQ(get_u16(*v, "k").has_value(), c.u16);
    EXPECT_EQ(get_u32(*v, "k").has_value(), c.u32);
    EXPECT_EQ(get_u64(*v, "k").has_value(), c.u64);
    EXPECT_EQ(get_f64(*v, "k").has_value(), c.f64);
}

// The rows sit on both sides of each type's edges: 65535 is the last number get_u16 takes and
// 65536 the first it refuses. Integer getters refuse floats even when they are whole, as 1.0 is,
// while get_f64 takes integers as well. It does not ask for an exact result: 18446744073709551615
// passes although a double can only hold the nearby 2^64. Strings and booleans are not converted.
INSTANTIATE_TEST_SUITE_P(
    Reader, Getters,
    ::testing::Values(
        //          json                     i32    i64    u16    u32    u64    f64
        GetterCase{"0",                      true,  true,  true,  true,  true,  true},
        GetterCase{"1.0",                    false, false, false, false, false, true},
        GetterCase{"1e2",                    false, false, false, false, false, true},
        GetterCase{"0.5",                    false, false, false, false, false, true},
        GetterCase{"-1",                     true,  true,  false, false, false, true},
        GetterCase{"2147483647",             true,  true,  false, true,  true,  true},
        GetterCase{"-2147483648",            true,  true,  false, false, false, true},
        GetterCase{"2147483648",             false, true,  false, true,  true,  true},
        GetterCase{"-2147483649",            false, true,  false, false, false, true},
        GetterCase{"65535",                  true,  true,  true,  true,  true,  true},
        GetterCase{"65536",                  true,  true,  false, true,  true,  true},
        GetterCase{"4294967295",             false, true,  false, true,  true,  true},
        GetterCase{"4294967296",             false, true,  false, false, true,  true},
        GetterCase{"9223372036854775807",    false, true,  false, false, true,  true},
        GetterCase{"9223372036854775808",    false, false, false, false, true,  true},
        GetterCase{"-9223372036854775808",   false, true,  false, false, false, true},
        GetterCase{"18446744073709551615",   false, false, false, false, true,  true},
        GetterCase{"\"1\"",                  false, false, false, false, false, false},
        GetterCase{"true",                   false, false, false, false, false, false},
        GetterCase{"null",                   false, false, false, false, false, false},
        GetterCase{"[1]",                    false, false, false, false, false, false},
        GetterCase{"{}",                     false, false, false, false, false, false}));

TEST(Reader, GetterValuesAndErrorTexts) {
    // The extremes of each width come back unchanged, so no getter narrows the value on its way
    // out.
    EXPECT_EQ(*get_i32(*parse_strict("-2147483648"), "x"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(*get_u16(*parse_strict("65535"), "x"), 65535);
    EXPECT_EQ(*get_u32(*parse_strict("4294967295"), "x"), 4294967295u);
    EXPECT_EQ(*get_u64(*parse_strict("18446744073709551615"), "x"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(*get_f64(*parse_strict("1"), "x"), 1.0);
    EXPECT_EQ(*get_f64(*parse_strict("-2.5e-3"), "x"), -2.5e-3);
    EXPECT_EQ(*get_bool(*parse_strict("false"), "x"), false);
    EXPECT_EQ(*get_string(*parse_strict(R"("a\u4e2d")"), "x"), "a中");

    // Values built in code (not read) may hold small non-negative numbers as signed.
    EXPECT_EQ(*get_u16(Value(std::int64_t{7}), "x"), 7);
    // A plain cast would turn -7 into a huge unsigned number, so the sign has to be checked before
    // converting.
    EXPECT_FALSE(get_u64(Value(std::int64_t{-7}), "x").has_value());

    // A wrong type is reported with the field name and the type found, here float, although 1.0
    // would fit an i32.
    auto frac = get_i32(*parse_strict("1.0"), "theme");
    ASSERT_FALSE(frac.has_value());
    EXPECT_NE(frac.error().find("theme"), std::string::npos) << frac.error();
    EXPECT_NE(frac.error().find("float"), std::string::npos) << frac.error();

    // A number out of range is reported with the field name and the number itself.
    auto neg = get_u64(*parse_strict("-1"), "clipboard_max_count");
    ASSERT_FALSE(neg.has_value());
    EXPECT_NE(neg.error().find("clipboard_max_count"), std::string::npos) << neg.error();
    EXPECT_NE(neg.error().find("-1"), std::string::npos) << neg.error();

    auto wide = get_u16(*parse_strict("65536"), "freq");
    ASSERT_FALSE(wide.has_value());
    EXPECT_NE(wide.error().find("freq"), std::string::npos) << wide.error();
    EXPECT_NE(wide.error().find("65536"), std::string::npos) << wide.error();

    // Both calls have to fail for error() to hold a text: the number 1 is not taken as true, and
    // null is not taken as an empty string.
    for (auto r : {get_bool(Value(1), "flag").error(), get_string(Value(nullptr), "word").error()}) {
        EXPECT_TRUE(r.find("flag") != std::string::npos || r.find("word") != std::string::npos) << r;
    }
    EXPECT_NE(get_string(Value(nullptr), "word").error().find("null"), std::string::npos);
}

// Signed and unsigned numbers are stored as different kinds but share the name integer; only
// floats are told apart.
TEST(Reader, TypeNames) {
    EXPECT_EQ(type_name(Value(nullptr)), "null");
    EXPECT_EQ(type_name(Value(true)), "boolean");
    EXPECT_EQ(type_name(Value(-1)), "integer");
    EXPECT_EQ(type_name(Value(1u)), "integer");
    EXPECT_EQ(type_name(Value(1.5)), "float");
    EXPECT_EQ(type_name(Value("s")), "string");
    EXPECT_EQ(type_name(Value::array()), "array");
    EXPECT_EQ(type_name(Value::object()), "object");
}

}  // namespace
}  // namespace zelm::json

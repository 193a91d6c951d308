// The catalogue documents' readers: the records with their defaults, the reading rules
// (kinds, widths, null, repeated and missing keys, the count's second name, nesting, the
// array form) and the one-segment rule for ids and file names in addresses.
#include <gtest/gtest.h>

#include <string>

#include "prefs_data/catalogue.h"
#include "prefs_data/catalogue_files.h"

namespace zelm {
namespace {

// A complete record that the root helper nests by default. A case that tests one field replaces
// the whole record and leaves the rest of the document valid.
const std::string DICTS = R"({"version":"d1","categories":2,"total_files":7,"total_size_mb":1.5})";
const std::string FONTS = R"({"version":"f1","files":1,"total_size_mb":12})";

// Both arguments are pasted in as raw JSON, unchecked, so a case can pass a record with a wrong
// type or an extra key. The failure then comes from that record alone.
std::string root(const std::string& dicts = DICTS, const std::string& fonts = FONTS) {
    return R"({"version":"r1","updated":"2025-03-01","dicts":)" + dicts + R"(,"fonts":)" + fonts + "}";
}

// The text goes between the list's brackets as it stands, so a caller can pass one record with
// whatever keys it wants to try.
std::string categories(const std::string& category) { return R"({"version":"c1","categories":[)" + category + "]}"; }

// Holds just the keys a file entry cannot do without; the fields it leaves out show their defaults
// in the first test.
const std::string DICT_FILE = R"({"name":"日常","file":"a.json","size":120})";

// Neither the outer object nor the subcategory gives more than it must, so the optional texts at
// both levels are read as empty.
std::string subcategories(const std::string& file) {
    return R"({"name":"常用","subcategories":[{"id":"daily","name":"日常","files":[)" + file + "]}]}";
}

// The checksum is empty but present. A key that is there with an empty text is accepted, while a
// missing coverage key fails the list in a later test.
const std::string FONT = R"({"id":"r","name":"生僻","file":"r.ttf","font_name":"R","size":9,"description":"d",)"
                         R"("coverage":"B","checksum":""})";

std::string fonts(const std::string& font) { return R"({"version":"f1","fonts":[)" + font + "]}"; }

// Gives balanced brackets: nested(2) is [[]]. Placed inside the root object, which is a level
// itself, nested(127) reaches exactly 128 levels and nested(128) reaches 129, one on each side of
// the limit.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Catalogue, ReadsEveryRecordWithItsDefaults) {
    auto r = parse_root_manifest(root());
    // The assertion ends the test on a failed parse, because the lines after it read the value,
    // which does not exist then.
    ASSERT_TRUE(r) << r.error().full();
    // The sizes 1.5 and 12 have exact float values, so comparing whole records with == does not
    // suffer from rounding.
    EXPECT_EQ(*r, (RootManifest{"r1", "2025-03-01", DictsInfo{"d1", 2, 7, 1.5f}, FontsInfo{"f1", 1, 12.0f}}));

    auto c = parse_dict_category_manifest(categories(R"({"id":"common","name":"常用","subcategories":3})"));
    ASSERT_TRUE(c) << c.error().full();
    // The input gives three of the six fields. The number of files, the size and the description
    // take 0, 0.0 and an empty text.
    EXPECT_EQ(c->categories, (std::vector<CategoryInfo>{{"common", "常用", 3, 0, 0.0f, ""}}));

    auto s = parse_subcategory_manifest(subcategories(DICT_FILE));
    ASSERT_TRUE(s) << s.error().full();
    // The nested file entry lacks three texts and its entry count, and all of them get defaults. A
    // default therefore works at the innermost level as well as at the top.
    EXPECT_EQ(*s, (SubcategoryManifest{"", "常用", "", {{"daily", "日常", "", {{"", "日常", "a.json", 120, 0, "", ""}}}}}));

    auto f = parse_font_manifest(fonts(FONT));
    ASSERT_TRUE(f) << f.error().full();
    EXPECT_EQ(f->fonts, (std::vector<FontFileInfo>{{"r", "生僻", "r.ttf", "R", 9, "d", "B", ""}}));

    // Lists keep the document's order; the array form of a record reads its fields in order.
    auto two = parse_dict_category_manifest(
        R"({"version":"c1","categories":[["b","乙",1,4,0.25,"二"],{"id":"a","name":"甲","subcategories":0}]})");
    ASSERT_TRUE(two) << two.error().full();
    // b stays before a, so the list is not sorted by id. One record is an array and the other an
    // object, which shows that the two forms may be mixed in one list.
    EXPECT_EQ(two->categories, (std::vector<CategoryInfo>{{"b", "乙", 1, 4, 0.25f, "二"}, {"a", "甲", 0, 0, 0.0f, ""}}));
    // The array form also works for records inside a record: the third and fourth values are
    // arrays read as the dicts and fonts records.
    auto array_root = parse_root_manifest(R"(["r1","u",["d1",1,1,2],["f1",0,0.5]])");
    ASSERT_TRUE(array_root) << array_root.error().full();
    EXPECT_EQ(array_root->fonts, (FontsInfo{"f1", 0, 0.5f}));
}

TEST(Catalogue, TheCountsSecondNameIsTheSameField) {
    auto alias = parse_dict_category_manifest(categories(R"({"id":"c","name":"n","subcategory_count":3})"));
    ASSERT_TRUE(alias) << alias.error().full();
    EXPECT_EQ(alias->categories.at(0).subcategories, 3u);

    // Both names lead to one field, so giving both is a repeated key. It is refused even though
    // the two values agree, and the cause names the spelling that was used.
    auto both = parse_dict_category_manifest(categories(R"({"id":"c","name":"n","subcategory_count":3,"subcategories":3})"));
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error().text, "解析词库分类清单失败");
    EXPECT_NE(both.error().cause.find("subcategory_count"), std::string::npos) << both.error().cause;

    auto twice = parse_dict_category_manifest(categories(R"({"id":"c","name":"n","subcategory_count":3,"subcategory_count":3})"));
    EXPECT_FALSE(twice);
    // The second name follows the same type rule as the first: a number in quotes is not
    // converted.
    auto wrong_kind = parse_dict_category_manifest(categories(R"({"id":"c","name":"n","subcategory_count":"3"})"));
    EXPECT_FALSE(wrong_kind);
}

TEST(Catalogue, ReadingRules) {
    // Each row gives a whole document and whether it can be read. The unsigned fields take plain
    // digits up to 4294967295, which is 2^32 - 1, so 3.0 and 1e2 are refused although their values
    // are whole. The float field takes integers and exponents too.
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    } cases[] = {
        {"keys in any order, unknown keys of every kind skipped",
         R"({"fonts":)" + FONTS + R"(,"x":{"y":[1,null,{"z":null}]},"dicts":)" + DICTS +
             R"(,"n":null,"updated":"u","version":"v"})",
         true},
        {"unknown key inside a nested record", root(R"({"version":"d","categories":1,"total_files":1,"total_size_mb":1,"more":[]})"), true},
        {"white space around the value", " \t\r\n" + root() + "\n\t ", true},
        {"f32 from an integer", root(DICTS, R"({"version":"f","files":1,"total_size_mb":12})"), true},
        {"f32 from an exponent", root(DICTS, R"({"version":"f","files":1,"total_size_mb":1.2e1})"), true},
        {"u32 at its largest", root(R"({"version":"d","categories":4294967295,"total_files":0,"total_size_mb":0})"), true},
        {"u32 past its largest", root(R"({"version":"d","categories":4294967296,"total_files":0,"total_size_mb":0})"), false},
        {"u32 negative", root(R"({"version":"d","categories":-1,"total_files":0,"total_size_mb":0})"), false},
        {"u32 with a fraction", root(R"({"version":"d","categories":3.0,"total_files":0,"total_size_mb":0})"), false},
        {"u32 with an exponent", root(R"({"version":"d","categories":1e2,"total_files":0,"total_size_mb":0})"), false},
        {"u32 as a string", root(R"({"version":"d","categories":"3","total_files":0,"total_size_mb":0})"), false},
        {"f32 as a string", root(DICTS, R"({"version":"f","files":1,"total_size_mb":"12"})"), false},
        {"text as a number", root(R"({"version":1,"categories":1,"total_files":0,"total_size_mb":0})"), false},
        {"null for a required text", R"({"version":null,"updated":"u","dicts":)" + DICTS + R"(,"fonts":)" + FONTS + "}", false},
        {"null for a record", R"({"version":"v","updated":"u","dicts":null,"fonts":)" + FONTS + "}", false},
        {"a listed key twice", R"({"version":"v","version":"v","updated":"u","dicts":)" + DICTS + R"(,"fonts":)" + FONTS + "}", false},
        {"an unknown key twice", R"({"x":1,"x":2,"version":"v","updated":"u","dicts":)" + DICTS + R"(,"fonts":)" + FONTS + "}", false},
        {"a required key missing", R"({"version":"v","dicts":)" + DICTS + R"(,"fonts":)" + FONTS + "}", false},
        {"keys compared with their case", R"({"Version":"v","updated":"u","dicts":)" + DICTS + R"(,"fonts":)" + FONTS + "}", false},
        {"a second value after the first", root() + " {}", false},
        {"a stray character after the value", root() + "x", false},
        {"a record as a string", R"("manifest")", false},
        {"empty text", "", false},
        {"nesting within 128 levels", R"({"x":)" + nested(127) + R"(,"version":"v","updated":"u","dicts":)" + DICTS +
                                          R"(,"fonts":)" + FONTS + "}",
         true},
        {"nesting past 128 levels", R"({"x":)" + nested(128) + R"(,"version":"v","updated":"u","dicts":)" + DICTS +
                                        R"(,"fonts":)" + FONTS + "}",
         false},
        {"nesting far past 128 levels", R"({"x":)" + nested(200000) + "}", false},
    };
    // A null is skipped under an unknown key but refused where a text or a record is needed. A
    // repeated key is refused even when it is unknown, so skipped keys still have to be
    // remembered.
    for (const auto& c : cases) {
        auto r = parse_root_manifest(c.text);
        EXPECT_EQ(r.has_value(), c.ok) << c.name << (r ? "" : ": " + r.error().full());
        if (!r) {
            // The text is the same whatever went wrong, and the detail is kept apart in the cause.
            // The row with empty input must give a cause as well.
            EXPECT_EQ(r.error().text, "解析根清单文件失败") << c.name;
            EXPECT_FALSE(r.error().cause.empty()) << c.name;
        }
    }
}

TEST(Catalogue, EachDocumentFailsWithItsOwnText) {
    auto missing_first = parse_root_manifest(R"({"dicts":{},"fonts":{}})");
    ASSERT_FALSE(missing_first);
    // The first missing key in the record's order is the one named.
    EXPECT_NE(missing_first.error().cause.find("version"), std::string::npos) << missing_first.error().cause;
    // These inputs fail in different ways: an array form without its fields, an object without its
    // keys, and text that breaks off. The outer text depends on which document was being read and
    // not on the kind of failure.
    EXPECT_EQ(parse_dict_category_manifest("[]").error().text, "解析词库分类清单失败");
    EXPECT_EQ(parse_subcategory_manifest("{}").error().text, "解析子目录清单失败");
    EXPECT_EQ(parse_font_manifest("{").error().text, "解析字体清单失败");
    // The reader's description says where the text broke.
    EXPECT_NE(parse_font_manifest("{\n  \"version\": }").error().cause.find("2"), std::string::npos);

    // A font without its coverage fails the whole list; a Size spelt with a capital S is
    // another key, so size is missing.
    const auto no_coverage = fonts(R"({"id":"r","name":"n","file":"r.ttf","font_name":"R","size":9,"description":"d","checksum":""})");
    EXPECT_FALSE(parse_font_manifest(no_coverage));
    auto capital = parse_subcategory_manifest(subcategories(R"({"name":"n","file":"a.json","Size":120})"));
    ASSERT_FALSE(capital);
    EXPECT_NE(capital.error().cause.find("size"), std::string::npos) << capital.error().cause;
    // An optional key may be left out, but when it is there its value must be valid: a negative
    // entry count fails the list and does not fall back to 0.
    EXPECT_FALSE(parse_subcategory_manifest(subcategories(R"({"name":"n","file":"a.json","size":1,"entries":-1})")));
    // The file size is a 64-bit field. This is its largest value, 2^64 - 1, and the next line goes
    // one past it.
    EXPECT_TRUE(parse_subcategory_manifest(subcategories(R"({"name":"n","file":"a.json","size":18446744073709551615})")));
    EXPECT_FALSE(parse_subcategory_manifest(subcategories(R"({"name":"n","file":"a.json","size":18446744073709551616})")));
}

TEST(Catalogue, TheCompactFormKeepsFieldOrder) {
    // The keys come in reverse order and the count under its second name. The output has the
    // record's own order and the main name, so reading and writing again brings a document to one
    // form.
    auto c = parse_dict_category_manifest(categories(R"({"description":"说明","subcategory_count":2,"name":"n","id":"c"})"));
    ASSERT_TRUE(c) << c.error().full();
    // Fields absent from the input are written with their defaults, and a float of zero keeps a
    // decimal digit as 0.0.
    EXPECT_EQ(to_json(*c),
              R"({"version":"c1","categories":[{"id":"c","name":"n","subcategories":2,"files":0,"size_mb":0.0,"description":"说明"}]})");
    auto r = parse_root_manifest(root());
    ASSERT_TRUE(r);
    // The size was read from the integer 12 and is written as 12.0, while 1.5 stays as it is. The
    // text is therefore not always the same as the input, though the values are.
    EXPECT_EQ(to_json(*r), R"({"version":"r1","updated":"2025-03-01","dicts":{"version":"d1","categories":2,"total_files":7,)"
                           R"("total_size_mb":1.5},"fonts":{"version":"f1","files":1,"total_size_mb":12.0}})");
}

TEST(CatalogueAddresses, EachValueIsOneEncodedSegment) {
    // Letters, digits and - . _ ~ stay as they are; other accepted bytes become a percent sign and
    // two hex digits, so the two characters of 常用 give six groups, one for each UTF-8 byte.
    // Slashes, backslashes and control characters are refused, not encoded. The row with a NUL
    // passes its length, since the literal would otherwise end at that byte.
    struct Case {
        std::string value;
        std::string segment;  // empty: refused
    } cases[] = {
        {"daily-words.json", "daily-words.json"},
        {"A_z.0~9", "A_z.0~9"},
        {"a b", "a%20b"},
        {"常用", "%E5%B8%B8%E7%94%A8"},
        {"a?b#c%d", "a%3Fb%23c%25d"},
        {"...", "..."},
        {".hidden", ".hidden"},
        {"", ""},
        {".", ""},
        {"..", ""},
        {"a/b", ""},
        {"../etc", ""},
        {"a\\b", ""},
        {"a\tb", ""},
        {std::string("a\0b", 3), ""},
        {"a\x7f", ""},
        {"a\xc2\x85", ""},  // U+0085, a control character of the second range
        {"a\xc2\xa0", "a%C2%A0"},
    };
    for (const auto& c : cases) {
        auto s = catalogue_path_segment(c.value);
        // An empty value is itself refused, so an empty expected segment cannot be mistaken for a
        // valid result. A single or double dot is refused because it names a folder in a path,
        // while three dots are an ordinary name.
        if (c.segment.empty()) {
            EXPECT_FALSE(s) << "[" << c.value << "] gave " << s.value_or("");
        } else {
            ASSERT_TRUE(s) << c.value << ": " << s.error();
            EXPECT_EQ(*s, c.segment);
        }
    }
    const std::string base = "https://u.example";
    // The base has no slash at its end; the functions add it. These addresses contain no outside
    // value, so they come back as plain strings, while the ones below can fail and return a
    // result.
    EXPECT_EQ(root_manifest_url(base), "https://u.example/manifest.json");
    EXPECT_EQ(dict_category_manifest_url(base), "https://u.example/dicts/manifest.json");
    EXPECT_EQ(font_manifest_url(base), "https://u.example/fonts/manifest.json");
    // The space and the Chinese characters are encoded inside their segment, and the slashes
    // between segments are added afterwards and stay plain.
    EXPECT_EQ(subcategory_manifest_url(base, "常 用").value(), "https://u.example/dicts/%E5%B8%B8%20%E7%94%A8/manifest.json");
    EXPECT_EQ(dict_file_url(base, "c", "s", "f.json").value(), "https://u.example/dicts/c/s/f.json");
    EXPECT_EQ(font_file_url(base, "a+b.ttf").value(), "https://u.example/fonts/a%2Bb.ttf");
    // One refused value refuses the whole address, whichever position it has. Here it is the
    // middle one and on the next line the last.
    EXPECT_FALSE(dict_file_url(base, "c", "..", "f.json"));
    EXPECT_FALSE(dict_file_url(base, "c", "s", ""));
    // The value is judged before it is joined to the path, so a slash within it cannot turn one
    // segment into several.
    EXPECT_FALSE(subcategory_manifest_url(base, "a/../b"));
    EXPECT_FALSE(font_file_url(base, "..\\x.ttf"));
}

}  // namespace
}  // namespace zelm

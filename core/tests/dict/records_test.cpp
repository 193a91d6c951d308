// Each record reader against the texts it must accept and refuse.
#include <gtest/gtest.h>

#include "dict/cloud_record.h"
#include "dict/context_record.h"
#include "dict/usage_record.h"

namespace zelm {
namespace {

// One row of the table: a text and the record it must decode to.
struct FrequencyCase {
    // A view with its own length, because two rows hold a NUL inside the text. The object form is
    // 29 bytes, so 34 takes in the NUL and the four letters after it; a plain C string would end
    // at the NUL and look valid.
    std::string_view text;
    std::optional<FrequencyRecord> expected;  // none: a decoding error
};

// A record may come as an object, with fields in any order and unknown ones ignored, or as an
// array read by position. Each field must be there exactly once and be a whole number in range.
TEST(FrequencyRecordCodec, ReadsObjectAndArrayFormsStrictly) {
    // The bounds are tested on both sides: 4294967295 is the largest 32-bit value and 4294967296
    // is refused, and likewise 18446744073709551615 and the next number for 64 bits. Whole values
    // written as 5.0 or 5e0 are refused too, so the spelling counts and not just the value.
    const FrequencyCase cases[] = {
        {R"({"use_count":2,"last_used":5})", FrequencyRecord{2, 5}},
        {R"({"last_used":5,"use_count":2,"extra":"x"})", FrequencyRecord{2, 5}},
        {R"( { "use_count" : 2 , "last_used" : 5 } )", FrequencyRecord{2, 5}},
        {R"([2,5])", FrequencyRecord{2, 5}},
        {R"({"use_count":4294967295,"last_used":18446744073709551615})",
         FrequencyRecord{4294967295u, 18446744073709551615ull}},
        {R"({"use_count":2})", std::nullopt},                                   // no default for last_used
        {R"({"last_used":5})", std::nullopt},
        {R"({"use_count":2,"last_used":5,"use_count":3})", std::nullopt},       // repeated key
        {R"({"use_count":4294967296,"last_used":5})", std::nullopt},            // too large for u32
        {R"({"use_count":-1,"last_used":5})", std::nullopt},                    // negative
        {R"({"use_count":2.5,"last_used":5})", std::nullopt},                   // fractional
        {R"({"use_count":2,"last_used":18446744073709551616})", std::nullopt},  // too large for u64
        {R"({"use_count":"2","last_used":5})", std::nullopt},                   // wrong type
        {R"({"use_count":null,"last_used":5})", std::nullopt},
        {R"({"use_count":true,"last_used":5})", std::nullopt},
        {R"([2])", std::nullopt},                                               // array too short
        {R"([2,5,7])", std::nullopt},                                           // array too long
        {R"(["2",5])", std::nullopt},
        {R"(5)", std::nullopt},
        {R"({"use_count":2,"last_used":5} x)", std::nullopt},                   // trailing text
        {R"({"use_count":2,"last_used":5)", std::nullopt},
        {"", std::nullopt},
        {std::string_view("{\"use_count\":2,\"last_used\":5}\0junk", 34), std::nullopt},  // text after a NUL
        {std::string_view("[2,5]\0", 6), std::nullopt},
        // Near the written form, which is read without a value tree: the same answers.
        {R"({"use_count":0,"last_used":0})", FrequencyRecord{0, 0}},
        {R"({"use_count":02,"last_used":5})", std::nullopt},                    // leading zero
        {R"({"use_count":2,"last_used":05})", std::nullopt},
        {R"({"use_count":2,"last_used":5}x)", std::nullopt},
        {R"({"use_count":2,"last_used":5}})", std::nullopt},
        {R"({"use_count":,"last_used":5})", std::nullopt},
        {R"({"use_count":2,"last_used":})", std::nullopt},
        {R"({"use_count":2,"last_used":5e0})", std::nullopt},
        {R"({"use_count":2,"last_used":5.0})", std::nullopt},
        {R"({"use_count":2,"last_used":5} )", FrequencyRecord{2, 5}},
        {R"({"use_count":2,"last_used":5,"pushed":true})", FrequencyRecord{2, 5}},
    };
    for (const auto& c : cases) {
        auto r = read_frequency_record(c.text);
        // Stops at the first row whose outcome differs, which keeps the comparison below from
        // dereferencing an empty expectation. The error text is read just when there is one.
        ASSERT_EQ(r.has_value(), c.expected.has_value()) << c.text << (r ? "" : " -> " + r.error());
        // A row that was rightly refused has nothing more to compare.
        if (r) {
            EXPECT_EQ(*r, *c.expected) << c.text;
        }
    }
}

// The exact text is pinned, without spaces and with use_count first, since the reader has a direct
// path for this written form.
TEST(FrequencyRecordCodec, WritesCompactInFieldOrder) {
    EXPECT_EQ(serialize_frequency_record({2, 5}), R"({"use_count":2,"last_used":5})");
    FrequencyRecord big{4294967295u, 18446744073709551615ull};
    EXPECT_EQ(serialize_frequency_record(big), R"({"use_count":4294967295,"last_used":18446744073709551615})");
    // The largest values of both fields must survive a round trip, which would fail if a number
    // passed through a floating-point type.
    EXPECT_EQ(*read_frequency_record(serialize_frequency_record(big)), big);
}

// Same pattern as for the frequency record, with a boolean as second field. It has to be a JSON
// true or false; 1 and "true" are refused.
TEST(UsageTombstoneCodec, AcceptedAndRefusedTexts) {
    struct Case {
        std::string_view text;
        std::optional<UsageTombstone> expected;
    };
    // 1e3 is refused although it equals 1000, and [false,150] because an array is read strictly by
    // position: deleted_at first, then pushed.
    const Case cases[] = {
        {R"({"deleted_at":150,"pushed":true})", UsageTombstone{150, true}},
        {R"({"pushed":false,"deleted_at":0})", UsageTombstone{0, false}},
        {R"([150,false])", UsageTombstone{150, false}},
        {R"({"deleted_at":150})", std::nullopt},
        {R"({"deleted_at":150,"pushed":1})", std::nullopt},
        {R"({"deleted_at":150,"pushed":"true"})", std::nullopt},
        {R"({"deleted_at":-150,"pushed":true})", std::nullopt},
        {R"({"deleted_at":1e3,"pushed":true})", std::nullopt},
        {R"({"deleted_at":150,"pushed":true,"pushed":false})", std::nullopt},
        {R"([false,150])", std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = read_usage_tombstone(c.text);
        ASSERT_EQ(r.has_value(), c.expected.has_value()) << c.text;
        if (r) {
            EXPECT_EQ(*r, *c.expected) << c.text;
        }
    }
    // Both boolean values are written out in full; a false pushed is not left out, as the reader
    // has no default for it.
    EXPECT_EQ(serialize_usage_tombstone({150, true}), R"({"deleted_at":150,"pushed":true})");
    EXPECT_EQ(serialize_usage_tombstone({0, false}), R"({"deleted_at":0,"pushed":false})");
}

TEST(ContextListCodec, AcceptedAndRefusedTexts) {
    using List = std::vector<ContextEntry>;
    struct Case {
        std::string_view text;
        // An empty list and no list differ: List{} means the text was read and held no entries,
        // nullopt that it was refused.
        std::optional<List> expected;
    };
    // Each element picks its own form, so an object and an array may stand side by side in one
    // list. A count of 0 is valid, and escapes such as \t are turned into the characters they
    // stand for.
    const Case cases[] = {
        {R"([])", List{}},
        {R"([{"word":"世界","count":3}])", List{{"世界", 3}}},
        {R"([{"count":1,"word":"吗"},["呢",2]])", List{{"吗", 1}, {"呢", 2}}},
        {R"([{"word":"a\"b\\c\td","count":0}])", List{{"a\"b\\c\td", 0}}},
        {R"({"word":"世界","count":3})", std::nullopt},                // one record is no list
        {R"([{"word":"世界","count":3},{"word":"吗"}])", std::nullopt},  // one bad element spoils all
        {R"([{"word":"世界","count":4294967296}])", std::nullopt},
        {R"([{"word":3,"count":3}])", std::nullopt},
        {R"([["世界"]])", std::nullopt},
        {"世界\t你好", std::nullopt},  // the older TAB form is not JSON
    };
    for (const auto& c : cases) {
        auto r = read_context_list(c.text);
        ASSERT_EQ(r.has_value(), c.expected.has_value()) << c.text;
        if (r) {
            // Comparing the vectors also checks that entries keep the order of the text.
            EXPECT_EQ(*r, *c.expected) << c.text;
        }
    }
    // No entries still gives valid JSON, which the first row above reads back as an empty list.
    EXPECT_EQ(write_context_list({}), "[]");
    EXPECT_EQ(write_context_list({{"世界", 3}, {"吗", 1}}), R"([{"word":"世界","count":3},{"word":"吗","count":1}])");
    // Control characters are escaped, so the text always reads back.
    List odd{{"a\"b\\c\td\x01", 7}};
    // Compares the decoded entries and not the text, so the way a control character is escaped is
    // left open as long as it comes back unchanged.
    EXPECT_EQ(*read_context_list(write_context_list(odd)), odd);
}

TEST(CloudDictMetaCodec, AcceptedAndRefusedTexts) {
    // Every field has a value of its own, so two fields swapped in the writer or the reader would
    // show.
    const CloudDictMeta full{"d1", "地名", "城市", "全国城市", "1.2", 4200, true, "2024-05-01 10:00:00"};
    const std::string written = serialize_cloud_dict_meta(full);
    EXPECT_EQ(written,
              R"({"id":"d1","category":"地名","subcategory":"城市","name":"全国城市","version":"1.2",)"
              R"("entries":4200,"enabled":true,"imported_at":"2024-05-01 10:00:00"})");
    // The one place where the decoded content is compared; the table below checks just whether a
    // text is accepted.
    EXPECT_EQ(*read_cloud_dict_meta(written), full);

    struct Case {
        std::string_view text;
        bool readable;
    };
    // The array form needs all eight values, and the row with seven is refused. Empty strings
    // pass, and imported_at is taken as plain text: "2024" is accepted without being a full date.
    // A number for version or a string for enabled is refused, while an unknown field is skipped
    // even when it holds an array.
    const Case cases[] = {
        {R"(["d1","地名","城市","全国城市","1.2",4200,true,"2024"])", true},
        {R"({"enabled":false,"id":"d","category":"","subcategory":"","name":"","version":"","entries":0,"imported_at":"","more":[1,2]})",
         true},
        {R"(["d1","地名","城市","全国城市","1.2",4200,true])", false},
        {R"({"id":"d","category":"","subcategory":"","name":"","version":"","entries":0,"imported_at":""})", false},
        {R"({"id":"d","category":"","subcategory":"","name":"","version":1,"entries":0,"enabled":true,"imported_at":""})",
         false},
        {R"({"id":"d","category":"","subcategory":"","name":"","version":"","entries":-1,"enabled":true,"imported_at":""})",
         false},
        {R"({"id":"d","category":"","subcategory":"","name":"","version":"","entries":0,"enabled":"yes","imported_at":""})",
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(read_cloud_dict_meta(c.text).has_value(), c.readable) << c.text;
}

// The list follows the same rules as the context list, with three fields per entry and a narrower
// number.
TEST(CloudEntryListCodec, AcceptedAndRefusedTexts) {
    using List = std::vector<CloudEntry>;
    struct Case {
        std::string_view text;
        std::optional<List> expected;
    };
    // freq has to fit 16 bits: 65535 is read and 65536 refuses the whole list. 1.0 is refused for
    // its fraction part although it is whole, and a lone object is not taken as a list of one.
    const Case cases[] = {
        {R"([])", List{}},
        {R"([{"word":"北京","freq":65535,"dict_id":"d1"}])", List{{"北京", 65535, "d1"}}},
        {R"([["北京",0,"d1"],{"dict_id":"d2","freq":7,"word":"背景"}])", List{{"北京", 0, "d1"}, {"背景", 7, "d2"}}},
        {R"([{"word":"北京","freq":65536,"dict_id":"d1"}])", std::nullopt},
        {R"([{"word":"北京","freq":1.0,"dict_id":"d1"}])", std::nullopt},
        {R"([{"word":"北京","freq":1}])", std::nullopt},
        {R"([{"word":"北京","freq":1,"dict_id":"d1"},5])", std::nullopt},
        {R"({"word":"北京","freq":1,"dict_id":"d1"})", std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = read_cloud_entry_list(c.text);
        ASSERT_EQ(r.has_value(), c.expected.has_value()) << c.text;
        if (r) {
            EXPECT_EQ(*r, *c.expected) << c.text;
        }
    }
    List two{{"北京", 65535, "d1"}, {"背景", 0, "d2"}};
    // The entry with freq 0 is written like any other; no field is dropped for being zero.
    EXPECT_EQ(write_cloud_entry_list(two),
              R"([{"word":"北京","freq":65535,"dict_id":"d1"},{"word":"背景","freq":0,"dict_id":"d2"}])");
    EXPECT_EQ(*read_cloud_entry_list(write_cloud_entry_list(two)), two);
    // A single entry gives the same text as its element inside the list.
    EXPECT_EQ(serialize_cloud_entry(two[0]), R"({"word":"北京","freq":65535,"dict_id":"d1"})");
}

}  // namespace
}  // namespace zelm

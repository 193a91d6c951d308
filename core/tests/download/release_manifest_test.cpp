// The release manifest's strict reader, the pick of the Windows release, the version
// comparison, and the updater's stricter version rules beside it.
#include <gtest/gtest.h>

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "sync/release_manifest.h"

namespace zelm::testing {
namespace {

// Small JSON builders nest into each other, an item in a release and a release in a manifest, so a
// test can spoil one spot and keep the rest valid. The texts go through read_app_update_manifest,
// or through parse_app_update_manifest where the error's wording matters, and pick_release then
// chooses from the result. The version tests set two readings side by side: compare_versions drops
// a piece it can't read, while parse_version_parts and version_order keep its place as zero. The
// tests share nothing but constants.
const std::string ITEM = R"({"url":"https://u/x.exe","size":5,"checksum":"sha256:ab"})";

// The downloads text goes in unquoted, so a caller can pass an object, "{}" or "null". The build
// number is fixed at 1010, which is why the cases about its range write out the whole release
// themselves.
std::string release(const std::string& version, const std::string& downloads) {
    return R"({"version":")" + version +
           R"(","build":1010,"release_date":"2025-03-01","min_os_version":"10","release_notes":"n","downloads":)" +
           downloads + "}";
}

// Built from ITEM while the program starts. Strings at this level are initialised in the order
// they are written, so ITEM has to stay above.
const std::string LATEST = release("1.0.10", R"({"exe":)" + ITEM + "}");
const std::string HISTORY = R"([{"version":"1.0.9","build":109,"release_date":"d","release_notes":"r"}])";

// The members are raw JSON set after a comma, so they must not be empty or begin with a comma of
// their own. The top version is already there; cases about that key spell out the whole text.
std::string manifest(const std::string& members) { return R"({"version":"1.0.10",)" + members + "}"; }

TEST(ReleaseManifest, ReadsEveryFieldOfTheObjectForm) {
    auto m = read_app_update_manifest(manifest(R"("latest":)" + LATEST + R"(,"history":)" + HISTORY));
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->version, "1.0.10");
    EXPECT_EQ(m->latest.version, "1.0.10");
    EXPECT_EQ(m->latest.build, 1010u);
    EXPECT_EQ(m->latest.release_date, "2025-03-01");
    EXPECT_EQ(m->latest.min_os_version, "10");
    EXPECT_EQ(m->latest.release_notes, "n");
    // Stops the test before the next line dereferences an item that was not read.
    ASSERT_TRUE(m->latest.downloads.exe);
    EXPECT_EQ(*m->latest.downloads.exe, (AppDownloadItem{"https://u/x.exe", 5, "sha256:ab"}));
    // Kinds of download that the text leaves out, like the windows release below, read as absent
    // and not as empty records.
    EXPECT_FALSE(m->latest.downloads.dmg);
    EXPECT_FALSE(m->windows);
    ASSERT_EQ(m->history.size(), 1u);
    EXPECT_EQ(m->history[0], (AppReleaseHistoryItem{"1.0.9", 109, "d", "r"}));
}

// A history may be left out but not null, while windows and the download kinds may be either.
// Numbers must be written as plain whole numbers in range: 5.0 and 5e0 are refused although they
// equal 5, size ends at 18446744073709551615 and build at 4294967295. A repeated key fails, an
// unknown one is skipped.
TEST(ReleaseManifest, ReadingRules) {
    const std::string latest = R"("latest":)" + LATEST;
    // The array form gives the members by position: version, latest, windows, history. It may end
    // after latest, so two elements are enough and a fifth is too many. A null in third place
    // means no windows release, but in fourth place it fails, just as the named history does.
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    } cases[] = {
        {"history left out is an empty history", manifest(latest), true},
        {"history null", manifest(latest + R"(,"history":null)"), false},
        {"history not an array", manifest(latest + R"(,"history":{})"), false},
        {"windows null is none", manifest(latest + R"(,"windows":null)"), true},
        {"windows given", manifest(latest + R"(,"windows":)" + release("1.0.8", "{}")), true},
        {"latest missing", manifest(R"("history":[])"), false},
        {"latest null", manifest(R"("latest":null)"), false},
        {"version missing", R"({"latest":)" + LATEST + "}", false},
        {"version a number", R"({"version":1,"latest":)" + LATEST + "}", false},
        {"item without url", manifest(R"("latest":)" + release("1", R"({"exe":{"size":5,"checksum":"c"}})")), false},
        {"item without size", manifest(R"("latest":)" + release("1", R"({"exe":{"url":"u","checksum":"c"}})")), false},
        {"item without checksum", manifest(R"("latest":)" + release("1", R"({"exe":{"url":"u","size":5}})")), false},
        {"download kinds null or absent", manifest(R"("latest":)" + release("1", R"({"dmg":null,"pkg":null})")), true},
        {"download item a text", manifest(R"("latest":)" + release("1", R"({"exe":"x.exe"})")), false},
        {"downloads null", manifest(R"("latest":)" + release("1", "null")), false},
        {"size at the top of u64", manifest(R"("latest":)" + release("1", R"({"exe":{"url":"u","size":18446744073709551615,"checksum":"c"}})")), true},
        {"size past u64", manifest(R"("latest":)" + release("1", R"({"exe":{"url":"u","size":18446744073709551616,"checksum":"c"}})")), false},
        {"size negative", manifest(R"("latest":)" + release("1", R"({"exe":{"url":"u","size":-1,"checksum":"c"}})")), false},
        {"size with a fraction", manifest(R"("latest":)" + release("1", R"({"exe":{"url":"u","size":5.0,"checksum":"c"}})")), false},
        {"size with an exponent", manifest(R"("latest":)" + release("1", R"({"exe":{"url":"u","size":5e0,"checksum":"c"}})")), false},
        {"build at the top of u32", manifest(R"("latest":{"version":"1","build":4294967295,"release_date":"d","min_os_version":"m","release_notes":"n","downloads":{}})"), true},
        {"build past u32", manifest(R"("latest":{"version":"1","build":4294967296,"release_date":"d","min_os_version":"m","release_notes":"n","downloads":{}})"), false},
        {"build with a fraction", manifest(R"("latest":{"version":"1","build":1.5,"release_date":"d","min_os_version":"m","release_notes":"n","downloads":{}})"), false},
        {"build null", manifest(R"("latest":{"version":"1","build":null,"release_date":"d","min_os_version":"m","release_notes":"n","downloads":{}})"), false},
        {"history item without notes", manifest(latest + R"(,"history":[{"version":"1","build":1,"release_date":"d"}])"), false},
        {"a key twice at the top", R"({"version":"1","version":"2",)" + latest + "}", false},
        {"a key twice inside", manifest(R"("latest":)" + release("1", R"({"exe":{"url":"u","url":"v","size":5,"checksum":"c"}})")), false},
        {"unknown keys with any values", manifest(latest + R"(,"x":null,"y":{"z":[1,{"w":null}]},"v":[true])"), true},
        {"unknown keys inside records", manifest(R"("latest":)" + release("1", R"({"exe":{"url":"u","size":5,"checksum":"c","sig":{}},"msi":[]})")), true},
        {"white space after the value", manifest(latest) + " \r\n\t", true},
        {"text after the value", manifest(latest) + " x", false},
        {"a second value", manifest(latest) + "{}", false},
        {"not an object", "\"1.0.10\"", false},
        {"array form throughout",
         R"(["1.0.10",["1.0.10",1010,"d","10","n",[null,null,["u",5,"c"]]],null,[["1.0.9",109,"d","r"]]])", true},
        {"array form ending after latest", R"(["1.0.10",)" + LATEST + "]", true},
        {"array form short of latest", R"(["1.0.10"])", false},
        {"array form too long", R"(["1.0.10",)" + LATEST + ",null,[],1]", false},
        {"array form with history null", R"(["1.0.10",)" + LATEST + ",null,null]", false},
        {"nesting far too deep in an unknown key", manifest(latest + R"(,"x":)" + std::string(200, '[') + std::string(200, ']')), false},
    };
    for (const auto& c : cases) {
        auto m = read_app_update_manifest(c.text);
        // A failure prints the case's name and the reader's message, or "read" where a text was
        // accepted against the rule.
        EXPECT_EQ(m.has_value(), c.ok) << c.name << ": " << (m ? std::string("read") : m.error());
    }
}

TEST(ReleaseManifest, AnUnreadableManifestFailsWithTheReadersCause) {
    // The item has no size. The cause must give the path to the item as well as the missing
    // member, so that the spot can be found in a long manifest.
    auto m = parse_app_update_manifest(manifest(R"("latest":)" + release("1", R"({"exe":{"url":"u","checksum":"c"}})")));
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().text, "解析应用更新清单失败");
    EXPECT_NE(m.error().cause.find("latest.downloads.exe"), std::string::npos) << m.error().cause;
    EXPECT_NE(m.error().cause.find("size"), std::string::npos) << m.error().cause;
    EXPECT_EQ(m.error().full(), "解析应用更新清单失败: " + m.error().cause);

    auto syntax = parse_app_update_manifest("{\n  \"version\": }");
    ASSERT_FALSE(syntax);
    EXPECT_NE(syntax.error().cause.find("第 2 行"), std::string::npos) << syntax.error().cause;
}

TEST(ReleaseManifest, PickPrefersWindowsThenALatestWithAnInstaller) {
    // The windows release wins although it is older, 1.0.10 against 2.0.0, and offers no downloads
    // at all. Neither version nor installer is weighed once it is present.
    auto both = read_app_update_manifest(manifest(R"("latest":)" + release("2.0.0", R"({"exe":)" + ITEM + "}") +
                                                  R"(,"windows":)" + release("1.0.10", "{}")));
    ASSERT_TRUE(both) << both.error();
    ASSERT_NE(pick_release(*both), nullptr);
    EXPECT_EQ(pick_release(*both)->version, "1.0.10");

    auto latest = read_app_update_manifest(manifest(R"("latest":)" + LATEST));
    ASSERT_TRUE(latest);
    // Compares addresses: the result points into the manifest and is no copy, so the manifest must
    // outlive it.
    EXPECT_EQ(pick_release(*latest), &latest->latest);

    // Without a windows release, latest counts only if it has an exe. Here it has a dmg and a pkg,
    // so there is nothing to pick and the result is null, which callers must check for.
    auto other_platforms = read_app_update_manifest(
        manifest(R"("latest":)" + release("2.0.0", R"({"dmg":)" + ITEM + R"(,"pkg":)" + ITEM + "}")));
    ASSERT_TRUE(other_platforms);
    EXPECT_EQ(pick_release(*other_platforms), nullptr);
}

TEST(CompareVersions, AgainstTheRunningVersion) {
    // The table is laid out around this version. When the number changes, this line fails first
    // and the cases need new values.
    EXPECT_EQ(CURRENT_VERSION, "1.0.9");
    // The text is split at the dots, pieces that are no 32-bit number are dropped, and the rest is
    // compared with zeros filled in. "1.0.9-beta" leaves 1 and 0, reads as 1.0.0 and is not newer,
    // while "1..0.10" closes up to 1, 0, 10 and is. One leading plus is accepted, a second one, a
    // minus or a space is not.
    struct Case {
        const char* candidate;
        bool newer;
    } cases[] = {
        {"1.0.10", true},
        {"1.1", true},
        {"2", true},
        {"1.0.9.1", true},
        {"01.00.010", true},
        {"+1.0.+10", true},
        {"1.0.4294967295", true},
        {"1..0.10", true},  // the empty piece is dropped
        {"1.0.9", false},
        {"1.0.9.0", false},
        {"1.0.9-beta", false},  // the last piece is dropped: 1 and 0
        {"a2.0.0", false},      // 0 and 0
        {"1.0.8.99", false},
        {"1.0.4294967296", false},  // too large: dropped
        {"1.0. 10", false},
        {"1.0.-10", false},
        {"1.0.++10", false},
        {"", false},
        {"...", false},
        {"0.9.99", false},
    };
    for (const auto& c : cases) EXPECT_EQ(compare_versions(c.candidate, CURRENT_VERSION), c.newer) << c.candidate;
}

TEST(CompareVersions, ARunOutListCountsAsZeros) {
    EXPECT_TRUE(compare_versions("1", ""));
    EXPECT_FALSE(compare_versions("0.0", ""));
    EXPECT_FALSE(compare_versions("", "0"));
    EXPECT_FALSE(compare_versions("1.0.9", "1.0.10"));
    EXPECT_TRUE(compare_versions("1.0.0.1", "1"));
    EXPECT_FALSE(compare_versions("1.0.0", "1.x"));
}

// A rule about shape alone: three runs of digits with two dots, no sign, space or suffix. A text
// that passes may still hold a number too large to keep: 18446744073709551616 is one past the
// 64-bit range, and parse_version_parts turns it into 0.
TEST(VersionText, ExactlyThreeGroupsOfDigits) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"1.0.10", true},
        {"01.2.3", true},
        {"0.0.0", true},
        {"18446744073709551616.0.0", true},  // the text rule does not look at the size
        {"1.2", false},
        {"1.2.3.4", false},
        {"1.2.x", false},
        {"1..3", false},
        {"+1.2.3", false},
        {"v1.2.3", false},
        {"1.2.3 ", false},
        {" 1.2.3", false},
        {"1.2.3-beta", false},
        {"1.2.", false},
        {".1.2", false},
        {"1.-2.3", false},
        {"１.2.3", false},  // a full-width digit is no digit
        {"", false},
        {"..", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_version_text(c.text), c.valid) << c.text;
}

// Each dot starts a new part, so the count is the number of dots plus one and even an empty text
// gives one part. Places are kept: "1..3" gives 1, 0, 3, where compare_versions would close up to
// 1, 3.
TEST(VersionParts, OneNumberPerPartAndZeroForWhatIsNoNumber) {
    // Twenty digits, as many as the largest 64-bit number has, but greater than it, so the part
    // overflows and reads as 0.
    const std::string twenty_nines(20, '9');
    struct Case {
        std::string text;
        std::vector<std::uint64_t> parts;
    } cases[] = {
        {"1.0.10", {1, 0, 10}},
        {"1.0.09", {1, 0, 9}},
        {"+1.+0.+9", {1, 0, 9}},
        {"", {0}},
        {".", {0, 0}},
        {"1..3", {1, 0, 3}},
        {"1.2.", {1, 2, 0}},
        {"+", {0}},
        {"++1", {0}},
        {"-1.2", {0, 2}},
        {"1.2x.3", {1, 0, 3}},
        {"1. 2", {1, 0}},
        {"18446744073709551615", {18446744073709551615ULL}},
        {"18446744073709551616", {0}},
        {twenty_nines + ".1", {0, 1}},
        {"1.0.9.0", {1, 0, 9, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_version_parts(c.text), c.parts) << c.text;

    // The part reader walks the text one part at a time and says when it is through.
    std::optional<std::string_view> rest = std::string_view("7.x.");
    // Takes the text up to the first dot and moves rest past that dot, which leaves "x." for the
    // next call.
    EXPECT_EQ(next_version_part(rest), 7u);
    ASSERT_TRUE(rest);
    EXPECT_EQ(*rest, "x.");
    EXPECT_EQ(next_version_part(rest), 0u);
    ASSERT_TRUE(rest);
    // An empty rest is not the end: the dot before it still promises a part, which the next call
    // reads as 0. A loop must therefore test whether rest has a value, not whether it is empty.
    EXPECT_EQ(*rest, "");
    EXPECT_EQ(next_version_part(rest), 0u);
    // The last part had no dot after it, so rest loses its value, and that marks the end.
    EXPECT_FALSE(rest);
}

// Parts are compared from the left as unsigned 64-bit numbers. If one list runs out with all parts
// equal so far, the longer one is greater, even when what it adds is zero. "1.0.9" and "1.0.09"
// are equal because leading zeros don't count.
TEST(VersionOrder, PartsCompareAsNumbersAndTheLongerListIsGreater) {
    const std::string twenty_nines(20, '9');
    // The pair 18446744073709551615 and 18446744073709551614 differs by one at the top of the
    // range. As floating-point doubles both would round to the same value, and the 9.9 behind the
    // smaller one would then decide wrongly.
    struct Case {
        std::string a;
        std::string b;
        std::strong_ordering order;
    } cases[] = {
        {"1.0.10", "1.0.9", std::strong_ordering::greater},
        {"1.0.9", "1.0.09", std::strong_ordering::equal},
        {"1.0.9.0", "1.0.9", std::strong_ordering::greater},  // unlike compare_versions
        {"1.0.9", "1.0.9.0", std::strong_ordering::less},
        {twenty_nines + ".0.0", "1.0.9", std::strong_ordering::less},  // reads as 0.0.0
        {"1.0.8", "1.0.9", std::strong_ordering::less},
        {"2.0.0", "1.99.99", std::strong_ordering::greater},
        {"18446744073709551615.0.0", "18446744073709551614.9.9", std::strong_ordering::greater},
        {"1.x.9", "1.0.9", std::strong_ordering::equal},
        {"", "0", std::strong_ordering::equal},
    };
    // Each pair is checked in both directions, so a rule that held for just one order of the
    // arguments would show.
    for (const auto& c : cases) {
        EXPECT_TRUE(version_order(c.a, c.b) == c.order) << c.a << " vs " << c.b;
        // The other way round, the order turns over.
        EXPECT_TRUE(version_order(c.b, c.a) == 0 <=> version_order(c.a, c.b)) << c.b << " vs " << c.a;
    }
    // compare_versions keeps its own rule for its callers: a trailing zero part changes nothing there.
    EXPECT_FALSE(compare_versions("1.0.9.0", CURRENT_VERSION));
    // The same pair as in the line above: the added zero makes the version greater here and leaves
    // it not newer there. The two functions can't be swapped for each other.
    EXPECT_TRUE(version_order("1.0.9.0", CURRENT_VERSION) > 0);
}

}  // namespace
}  // namespace zelm::testing

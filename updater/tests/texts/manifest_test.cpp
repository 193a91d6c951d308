// The updater's reader of the release manifest, the release it chooses, and the rules of
// the texts it acts on: every unreadable form the reader must refuse, and the few forms it
// must let through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest.h"
#include "platform/sha256.h"

namespace zelm::testing {
namespace {

using updater::choose_release;
using updater::Item;
using updater::Manifest;
using updater::read_manifest;

// 64 lower-case hex digits, the exact form is_valid_checksum_text accepts. It stays above ITEM and
// LATEST because namespace-scope strings in one file are built in the order they are defined, and
// both of those paste in the ones before.
const std::string SUM = std::string(64, 'a');
const std::string ITEM = R"({"url":"https://u/x.exe","checksum":"sha256:)" + SUM + R"(","size":5})";

// The version is put between quotes, while downloads is pasted in as raw JSON, so a caller can
// pass an object, null or something malformed. The build and release_notes keys are there to be
// skipped: other cases leave them out and still read.
std::string release(const std::string& version, const std::string& downloads) {
    return R"({"version":")" + version + R"(","build":1010,"release_notes":"n","downloads":)" + downloads + "}";
}

// A bare release object, not a whole document: the cases put it under "latest" or "windows", or
// wrap it in an array to be refused.
const std::string LATEST = release("1.0.10", R"({"exe":)" + ITEM + "}");

// nested_arrays(2) gives "[[]]", the innermost array being empty. The depth turns into an unsigned
// length, so it must not be negative.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ManifestReader, ReadsTheListedKeysAndSkipsTheRest) {
    auto m = read_manifest(R"( {"version":"1.0.10","latest":)" + LATEST +
                           R"(,"history":[{"version":"1.0.9"}],"windows":)" +
                           release("1.0.11", R"({"dmg":{"url":1},"exe":{"url":"https:\/\/w\u002fy.exe","checksum":"c"}})") +
                           "}\r\n\t");
    // ASSERT rather than EXPECT, since the lines below dereference the result; the same holds for
    // the checks on exe and windows.
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->latest.version, "1.0.10");
    ASSERT_TRUE(m->latest.downloads.exe);
    // The checksum comes back with its "sha256:" prefix still on: reading does not strip it,
    // strip_checksum_prefix does that separately.
    EXPECT_EQ(*m->latest.downloads.exe, (Item{"https://u/x.exe", "sha256:" + SUM, 5}));
    ASSERT_TRUE(m->windows);
    EXPECT_EQ(m->windows->version, "1.0.11");
    ASSERT_TRUE(m->windows->downloads.exe);
    // Escapes are decoded; a missing size is 0.
    EXPECT_EQ(*m->windows->downloads.exe, (Item{"https://w/y.exe", "c", 0}));
    // Addresses are compared, not contents: choose_release must return a reference into the
    // manifest it was given, so the manifest has to outlive the chosen release.
    EXPECT_EQ(&choose_release(*m), &*m->windows);
}

TEST(ManifestReader, ReadableAndUnreadableForms) {
    // The member without its braces, so that a case can put other members before or after it,
    // repeat it, or leave the object open.
    const std::string latest = R"("latest":)" + LATEST;
    // Some cases mark both sides of a limit. A size of 18446744073709551615 reads and one more is
    // refused. 126 arrays inside the outer object make 127 levels and read, 128 make 129 and are
    // refused. Repeating a key is an error only for the listed ones, even when both values are
    // null. Null may stand for windows and exe, but not for latest, version, downloads, url,
    // checksum or size.
    struct Case {
        const char* name;
        // A std::string, not a C string, because one case ends in a NUL byte that must reach the
        // reader as part of the text.
        std::string text;
        // Only whether the text reads is compared here; the decoded values are checked in the test
        // above.
        bool readable;
    } cases[] = {
        {"latest alone", "{" + latest + "}", true},
        {"windows null", "{" + latest + R"(,"windows":null})", true},
        {"exe null", R"({"latest":)" + release("1.0.10", R"({"exe":null})") + "}", true},
        {"no exe", R"({"latest":)" + release("1.0.10", "{}") + "}", true},
        {"size 0", R"({"latest":)" + release("1.0.10", R"({"exe":{"url":"u","checksum":"c","size":0}})") + "}", true},
        {"size the largest u64",
         R"({"latest":)" + release("1.0.10", R"({"exe":{"url":"u","checksum":"c","size":18446744073709551615}})") + "}",
         true},
        {"an unlisted key repeated", R"({"version":1,"version":"x",)" + latest + R"(,"history":[],"history":null})",
         true},
        {"an unlisted key repeated inside a release",
         R"({"latest":{"version":"1.0.10","release_notes":"a","release_notes":{},"downloads":{"pkg":1,"pkg":2}}})",
         true},
        {"a listed name in another case is another key",
         R"({"latest":{"Version":5,"version":"1.0.10","downloads":{"EXE":[],"exe":null}}})", true},
        {"unlisted values of every kind", R"({"a":null,"b":true,"c":-1.5e3,"d":{"e":[1,{"f":[]}]},)" + latest + "}",
         true},
        {"a skipped value 126 arrays deep", R"({"x":)" + nested_arrays(126) + "," + latest + "}", true},

        {"empty", "", false},
        {"white space only", " \n\t\r", false},
        {"text after the document", "{" + latest + "} x", false},
        {"a second document", "{" + latest + "}{}", false},
        {"a byte-order mark", "\xEF\xBB\xBF{" + latest + "}", false},
        {"a NUL after the document", "{" + latest + "}" + std::string(1, '\0'), false},
        {"a comment", "{" + latest + "/* c */}", false},
        {"an array at the top", "[" + LATEST + "]", false},
        {"null at the top", "null", false},
        {"a string at the top", R"("x")", false},
        {"no latest, even with a complete windows", R"({"windows":)" + LATEST + "}", false},
        {"latest null", R"({"latest":null,"windows":)" + LATEST + "}", false},
        {"latest as an array of its values", R"({"latest":["1.0.10",{"exe":null}]})", false},
        {"windows as an array", "{" + latest + R"(,"windows":[]})", false},
        {"windows a string", "{" + latest + R"(,"windows":"x"})", false},
        {"latest twice", "{" + latest + "," + latest + "}", false},
        {"windows twice, both null", "{" + latest + R"(,"windows":null,"windows":null})", false},
        {"version missing", R"({"latest":{"downloads":{}}})", false},
        {"version a number", R"({"latest":{"version":1010,"downloads":{}}})", false},
        {"version null", R"({"latest":{"version":null,"downloads":{}}})", false},
        {"version twice", R"({"latest":{"version":"1.0.10","version":"1.0.10","downloads":{}}})", false},
        {"downloads missing", R"({"latest":{"version":"1.0.10"}})", false},
        {"downloads null", R"({"latest":{"version":"1.0.10","downloads":null}})", false},
        {"downloads an array", R"({"latest":{"version":"1.0.10","downloads":[]}})", false},
        {"exe twice", R"({"latest":)" + release("1.0.10", R"({"exe":null,"exe":null})") + "}", false},
        {"exe a string", R"({"latest":)" + release("1.0.10", R"({"exe":"u"})") + "}", false},
        {"url missing", R"({"latest":)" + release("1.0.10", R"({"exe":{"checksum":"c"}})") + "}", false},
        {"url twice", R"({"latest":)" + release("1.0.10", R"({"exe":{"url":"u","url":"u","checksum":"c"}})") + "}",
         false},
        {"url a number", R"({"latest":)" + release("1.0.10", R"({"exe":{"url":5,"checksum":"c"}})") + "}", false},
        {"checksum missing", R"({"latest":)" + release("1.0.10", R"({"exe":{"url":"u"}})") + "}", false},
        {"checksum null", R"({"latest":)" + release("1.0.10", R"({"exe":{"url":"u","checksum":null}})") + "}", false},
        {"size twice",
         R"({"latest":)" + release("1.0.10", R"({"exe":{"url":"u","checksum":"c","size":1,"size":1}})") + "}", false},
        {"size 1.5", R"({"latest":)" + release("1.0.10", R"({"exe":{"url":"u","checksum":"c","size":1.5}})") + "}",
         false},
        {"size 1.0", R"({"latest":)" + release("1.0.10", R"({"exe":{"url":"u","checksum":"c","size":1.0}})") + "}",
         false},
        {"size -1", R"({"latest":)" + release("1.0.10", R"({"exe":{"url":"u","checksum":"c","size":-1}})") + "}",
         false},
        {"size -0", R"({"latest":)" + release("1.0.10", R"({"exe":{"url":"u","checksum":"c","size":-0}})") + "}",
         false},
        {"size with an exponent",
         R"({"latest":)" + release("1.0.10", R"({"exe":{"url":"u","checksum":"c","size":1e3}})") + "}", false},
        {"size past u64",
         R"({"latest":)" + release("1.0.10", R"({"exe":{"url":"u","checksum":"c","size":18446744073709551616}})") +
             "}",
         false},
        {"size a string", R"({"latest":)" + release("1.0.10", R"({"exe":{"url":"u","checksum":"c","size":"5"}})") + "}",
         false},
        {"size null", R"({"latest":)" + release("1.0.10", R"({"exe":{"url":"u","checksum":"c","size":null}})") + "}",
         false},
        {"a skipped value 128 arrays deep", R"({"x":)" + nested_arrays(128) + "," + latest + "}", false},
        {"cut short", "{" + latest, false},
        {"a trailing comma", "{" + latest + ",}", false},
    };
    // EXPECT keeps the loop going after a failure, so one run reports each wrong case by its name.
    for (const auto& c : cases) {
        auto m = read_manifest(c.text);
        // The reader's message is added only when there is no value, as error() may be read only
        // then.
        EXPECT_EQ(m.has_value(), c.readable) << c.name << (m ? "" : ": " + m.error());
        // An unreadable document says where it went wrong, for the log.
        if (!m) {
            // Only the opening of the message is fixed, so the wording after it may change. It is
            // required of the empty document too.
            EXPECT_TRUE(m.error().starts_with("JSON 第 ")) << c.name << ": " << m.error();
        }
    }
}

TEST(ReleaseChoice, WindowsWhenPresentElseLatest) {
    // Its version differs from LATEST's 1.0.10, so the version alone tells which of the two was
    // chosen. Where latest is 2.0.0 and windows is 1.0.10 the answer is 1.0.10: being present
    // decides, not being newer.
    const std::string bare = release("2.0.0", "{}");
    struct Case {
        const char* name;
        std::string text;
        std::string version;
        bool has_exe;
    } cases[] = {
        {"latest only", R"({"latest":)" + LATEST + "}", "1.0.10", true},
        {"windows null", R"({"latest":)" + LATEST + R"(,"windows":null})", "1.0.10", true},
        {"windows with an installer", R"({"latest":)" + bare + R"(,"windows":)" + LATEST + "}", "1.0.10", true},
        // Chosen before its downloads are looked at: the installer of latest is not taken.
        {"windows without an installer", R"({"latest":)" + LATEST + R"(,"windows":)" + bare + "}", "2.0.0", false},
    };
    for (const auto& c : cases) {
        auto m = read_manifest(c.text);
        ASSERT_TRUE(m) << c.name << ": " << m.error();
        // The reference points into m, which lives until the end of this pass of the loop.
        const updater::Release& r = choose_release(*m);
        EXPECT_EQ(r.version, c.version) << c.name;
        EXPECT_EQ(r.downloads.exe.has_value(), c.has_exe) << c.name;
    }
}

TEST(ManifestTexts, ChecksumPrefixChecksumAndAddress) {
    // One prefix is taken off, from the very front and in this exact case: "sha256:sha256:" plus
    // the sum keeps its second prefix, and a leading space keeps the text whole.
    struct Strip {
        std::string in;
        std::string out;
    } strips[] = {
        {"sha256:" + SUM, SUM},
        {SUM, SUM},
        {"sha256:", ""},
        {"SHA256:" + SUM, "SHA256:" + SUM},
        {"sha256:sha256:" + SUM, "sha256:" + SUM},
        {" sha256:" + SUM, " sha256:" + SUM},
        {"x" + SUM + "sha256:", "x" + SUM + "sha256:"},
    };
    // Stripping judges nothing: "sha256:" alone becomes an empty text, which the checksum rule
    // below then refuses.
    for (const auto& s : strips) EXPECT_EQ(updater::strip_checksum_prefix(s.in), s.out) << s.in;

    // Valid means exactly 64 characters, each 0-9 or a-f. 63 and 65 fail, and so does a
    // 64-character text with a "g", a space or upper-case letters in it.
    struct Sum {
        std::string text;
        bool valid;
    } sums[] = {
        {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", true},
        {SUM, true},
        {std::string(63, 'a'), false},
        {std::string(65, 'a'), false},
        {"", false},
        {"0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef", false},
        {std::string(63, 'a') + "g", false},
        {"sha256:" + SUM, false},  // the prefix is stripped before
        {std::string(63, 'a') + " ", false},
    };
    for (const auto& s : sums) EXPECT_EQ(updater::is_valid_checksum_text(s.text), s.valid) << s.text;

    // The slashes do the work here: the one after the host refuses a longer host name that merely
    // begins the same, and the closing one refuses the folder's address without it.
    const std::string prefix = "https://zelm-ime.invalid/download/";
    // The address must begin with the prefix byte for byte, so even a scheme in capitals is
    // refused. Nothing is asked of what follows, and the bare prefix passes.
    struct Address {
        std::string url;
        bool valid;
    } addresses[] = {
        {prefix + "ZelmIME-Setup-1.0.10.exe", true},
        {prefix, true},
        {"https://zelm-ime.invalid/download", false},
        {"HTTPS://zelm-ime.invalid/download/x.exe", false},
        {"https://zelm-ime.invalid/Download/x.exe", false},
        {"http://zelm-ime.invalid/download/x.exe", false},
        {"https://zelm-ime.invalid.evil/download/x.exe", false},
        {" " + prefix + "x.exe", false},
        {"", false},
    };
    for (const auto& a : addresses) EXPECT_EQ(updater::is_valid_installer_address(a.url, prefix), a.valid) << a.url;
}

// Byte 10 must print as "0a": without padding the text would be a digit short, and with the halves
// swapped it would read "a0". Byte 255 must print as "ff", which would show a byte widened with
// its sign.
TEST(DigestText, EachByteIsTwoLowerCaseDigitsHighHalfFirst) {
    // Inputs whose digests hold the bytes 10 and 255 (worked out with another SHA-256).
    struct Case {
        std::string input;
        std::string hex;
    } cases[] = {
        {"zelm-166", "0a9879d61468d553eaffff5a45cf904aae33922eb5d1778cc690558fe0fd6be1"},
        {"zelm-55782", "fffa455f857c3171fdc768b8f3ef065163ad8b51b0c2fc3b9c3094006d930a0a"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    };
    for (const auto& c : cases) {
        // A new object for each case, so no earlier input is left in the digest.
        platform::Sha256 digest;
        digest.update(c.input);
        const std::string hex = digest.finish_hex();
        EXPECT_EQ(hex, c.hex) << c.input;
        // Ties the two sides together: the text finish_hex writes must itself pass the rule for
        // checksums.
        EXPECT_TRUE(updater::is_valid_checksum_text(hex)) << c.input;
    }
}

}  // namespace
}  // namespace zelm::testing

// The bytes of the server pipe: replies made from engine outputs, the request frames as
// the server reads them, the caret position packed into UpdateInputPos, and the texts the
// key-debug and session log lines are made of.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine_output.h"
#include "pipe_server.h"
#include "protocol.h"
#include "reply_text.h"
#include "util/utf8.h"

namespace zelm {
namespace {

// The first four bytes of a reply are its number, low byte first, so the loop runs from byte 3
// down to byte 0: 04 03 02 01 reads as 0x01020304. The buffer must hold at least four bytes, since
// the index is not checked.
std::uint32_t value_of(const std::string& buffer) {
    std::uint32_t v = 0;
    // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and fill
    // the upper bits of the result.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)]);
    return v;
}

// Skips the four-byte number. A buffer of exactly four bytes gives an empty text; a shorter one
// makes substr throw.
std::string text_of(const std::string& buffer) { return utf8::from_utf16le_bytes(buffer.substr(4)); }

// Twelve header bytes, then the payload byte for byte, so a test can pass an odd length or broken
// UTF-16.
std::string frame(std::uint32_t msg, std::uint32_t w, std::uint32_t l, const std::string& payload = {}) {
    std::string out;
    for (std::uint32_t v : {msg, w, l}) {
        // Low byte first: 0x8002 goes out as 02 80 00 00.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    return out + payload;
}

// Units are written without checking surrogate pairs, which lets the frame tests send unpaired
// ones: 0xD800 becomes the bytes 00 D8.
std::string utf16(std::u16string_view units) {
    std::string out;
    for (char16_t u : units) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

TEST(ReplyText, EscapingTouchesOnlyBackslashAndLineEnds) {
    EXPECT_EQ(escape_reply_value("a\\b"), "a\\\\b");
    EXPECT_EQ(escape_reply_value("x\ny\rz"), "x\\ny\\rz");
    // The backslash of an escape is not escaped again.
    EXPECT_EQ(escape_reply_value("\\n"), "\\\\n");
    // Tabs, equals signs and non-ASCII text pass unchanged.
    EXPECT_EQ(escape_reply_value("中文\t="), "中文\t=");
}

struct ReplyCase {
    const char* name;
    EngineOutput output;
    std::uint32_t value;
    std::string text;
};

TEST(ReplyText, EngineRepliesLineByLine) {
    // These three lines are the same in every case; they follow status.composing and come before
    // the ctx or config lines.
    const std::string status0 = "status.disabled=0\nstatus.full_shape=0\nstatus.schema_id=zelm\n";
    EngineOutput shortest;
    EngineOutput both;
    both.commit = "中\\";
    // The cursor numbers count the text before escaping: n, i, line feed and h make 4, though the
    // escaped line shows five characters.
    both.preedit = "ni\nh";
    both.eaten = true;
    both.ascii_mode = true;
    EngineOutput kept;
    // Without any preedit this still turns status.composing to 1, but adds no ctx lines.
    kept.keep_window = true;
    EngineOutput empty_commit;
    // An empty commit is not the same as no commit: it still puts commit in the action list and
    // writes an empty commit= line.
    empty_commit.commit = "";
    empty_commit.eaten = true;
    EngineOutput wide;
    // One character but two UTF-16 units, hence the cursor 0,2,2.
    wide.preedit = "\U00020000";
    const std::vector<ReplyCase> cases = {
        {"shortest", shortest, 0,
         "action=status,config\nstatus.ascii_mode=0\nstatus.composing=0\n" + status0 + "config.inline_preedit=1\n.\n"},
        {"commit and preedit", both, 1,
         "action=commit,status,ctx,config\ncommit=中\\\\\nstatus.ascii_mode=1\nstatus.composing=1\n" + status0 +
             "ctx.preedit=ni\\nh\nctx.preedit.cursor=0,4,4\nconfig.inline_preedit=1\n.\n"},
        {"keep window without preedit", kept, 0,
         "action=status,config\nstatus.ascii_mode=0\nstatus.composing=1\n" + status0 + "config.inline_preedit=1\n.\n"},
        {"empty commit", empty_commit, 1,
         "action=commit,status,config\ncommit=\nstatus.ascii_mode=0\nstatus.composing=0\n" + status0 +
             "config.inline_preedit=1\n.\n"},
        {"character above U+FFFF", wide, 0,
         "action=status,ctx,config\nstatus.ascii_mode=0\nstatus.composing=1\n" + status0 +
             "ctx.preedit=\U00020000\nctx.preedit.cursor=0,2,2\nconfig.inline_preedit=1\n.\n"},
    };
    for (const auto& c : cases) {
        const std::string buffer = build_reply_text(c.output);
        EXPECT_EQ(value_of(buffer), c.value) << c.name;
        EXPECT_EQ(text_of(buffer), c.text) << c.name;
        // The front end's strict reader takes it, and gets the texts back unescaped.
        auto parsed = frontend::parse_reply(frontend::ReplyForm::Engine, buffer);
        // Must stop the test here, because the lines below dereference the parsed reply.
        ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
        EXPECT_EQ(parsed->commit, c.output.commit) << c.name;
        EXPECT_EQ(parsed->preedit, c.output.preedit) << c.name;
    }
}

TEST(ReplyText, EncodingIsLittleEndianWithSurrogatePairs) {
    const std::string buffer = encode_reply(0x01020304, "a\U0001F600");
    // U+1F600 less 0x10000 is 0xF600: its top ten bits, 0x3D, give D83D and its low ten, 0x200,
    // give DE00. The explicit lengths keep the NUL bytes in the expected strings.
    EXPECT_EQ(buffer, std::string("\x04\x03\x02\x01", 4) + std::string("a\0\x3D\xD8\x00\xDE", 6));
    // With no text given, the reply is the four-byte number alone.
    EXPECT_EQ(encode_reply(7), std::string("\x07\0\0\0", 4));
    EXPECT_EQ(status_text(true), "action=status\nstatus.ascii_mode=1\n.\n");
    EXPECT_EQ(status_text(false), "action=status\nstatus.ascii_mode=0\n.\n");
}

TEST(KeyDebug, KeyDescriptions) {
    struct Case {
        std::uint32_t key;
        KeyDebug mode;
        const char* text;
    };
    // KeyValues prints the whole number. KeyKinds names the low 16 bits, then appends the flags in
    // the order shift, up, ctrl, alt. 0xD1CD0 splits into 0x1CD0, which is 其它, plus 0x10000 for
    // shift and 0xC0000 for ctrl and alt together.
    const Case cases[] = {
        {0x61, KeyDebug::KeyValues, "wparam=0x61"},
        {0x40010041, KeyDebug::KeyValues, "wparam=0x40010041"},
        {0, KeyDebug::KeyValues, "wparam=0x0"},
        {0x10041, KeyDebug::KeyKinds, "字母+shift"},
        {0x7A, KeyDebug::KeyKinds, "字母"},
        {0x35, KeyDebug::KeyKinds, "数字"},
        {0xFF08, KeyDebug::KeyKinds, "退格"},
        {0xFF09, KeyDebug::KeyKinds, "Tab"},
        {0xFF0D, KeyDebug::KeyKinds, "回车"},
        {0xFF1B, KeyDebug::KeyKinds, "Esc"},
        {0xFF56, KeyDebug::KeyKinds, "翻页键"},
        {0x40000020, KeyDebug::KeyKinds, "空格+up"},
        {0xFF52, KeyDebug::KeyKinds, "方向键"},
        {0xFFE3, KeyDebug::KeyKinds, "修饰键"},
        {0xFFEB, KeyDebug::KeyKinds, "其它"},
        {0x7E, KeyDebug::KeyKinds, "标点"},
        {0x5B, KeyDebug::KeyKinds, "标点"},
        {0xD1CD0, KeyDebug::KeyKinds, "其它+shift+ctrl+alt"},
        {0x400C0040, KeyDebug::KeyKinds, "标点+up+ctrl+alt"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe_key(c.key, c.mode), c.text) << std::hex << c.key;
}

TEST(Frames, HeaderAndPayloadText) {
    // Exactly twelve bytes: a request with an empty payload; eleven: none.
    auto m = parse_message(frame(0x8002, 1, 2));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->msg, 0x8002u);
    EXPECT_EQ(m->w_param, 1u);
    EXPECT_EQ(m->l_param, 2u);
    EXPECT_EQ(m->payload_text, "");
    EXPECT_FALSE(parse_message(frame(0x8002, 1, 2).substr(0, 11)));
    EXPECT_FALSE(parse_message(""));

    struct Case {
        const char* name;
        std::string payload;
        std::string text;
    };
    // The explicit length 5 keeps the NUL inside the string. The literal with 0xD800 is split in
    // two because the b after it would otherwise be read as another hex digit.
    const Case cases[] = {
        {"no NUL: every unit", utf16(u"记事本"), "记事本"},
        {"up to the first NUL", utf16(std::u16string(u"ab\0cd", 5)), "ab"},
        {"odd byte ignored", utf16(u"ok") + "\x41", "ok"},
        {"unpaired high surrogate", utf16(u"a\xD800" u"b"), "a\uFFFDb"},
        {"unpaired low surrogate at the end", utf16(u"\xDC00"), "\uFFFD"},
        {"pair kept", utf16(u"\xD83D\xDE00"), "\U0001F600"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_message(frame(0x8002, 0, 0, c.payload));
        ASSERT_TRUE(parsed) << c.name;
        EXPECT_EQ(parsed->payload_text, c.text) << c.name;
    }
    // Two NULs in a row leave an empty piece between them, so positions after it do not shift.
    EXPECT_EQ(split_payload(utf16(std::u16string(u"a\0\0b", 4))), (std::vector<std::string>{"a", "", "b"}));
    // An empty payload still yields one empty piece, not an empty list.
    EXPECT_EQ(split_payload(""), (std::vector<std::string>{""}));
}

TEST(Frames, ClientNamesCannotBreakOrForgeLogLines) {
    EXPECT_EQ(loggable_client_name("  记事本.exe \t"), "记事本.exe");
    EXPECT_EQ(loggable_client_name("a\n[zelm-server] 启动"), "a\\u{A}[zelm-server] 启动");
    EXPECT_EQ(loggable_client_name("x\x1b[31my\x7f"), "x\\u{1B}[31my\\u{7F}");
    // A backslash in the name is doubled, so it cannot be mistaken for the start of a written
    // escape.
    EXPECT_EQ(loggable_client_name("back\\slash"), "back\\\\slash");
    // Line separators outside ASCII are escaped too, while the replacement character below stays
    // as it is.
    EXPECT_EQ(loggable_client_name("a\u2028b\u0085c"), "a\\u{2028}b\\u{85}c");
    EXPECT_EQ(loggable_client_name("a\uFFFDb"), "a\uFFFDb");
}

TEST(InputPositionPacking, Table) {
    struct Case {
        std::uint32_t packed;
        InputPosition at;
    };
    // Bits 0-11 and 12-23 are signed 12-bit numbers, so 0xFFF is -1 and 0x800 is -2048. Bits 24-30
    // are added to the second number, bit 31 doubles both, and 5 is added last, undoubled. For
    // 0xFF064064 that gives 2 * 100 = 200 and 2 * (100 + 127) + 5 = 459.
    const Case cases[] = {
        {0x00000000, {0, 5}},
        {0x80000000, {0, 5}},
        {0x00000FFF, {-1, 5}},
        {0x80000FFF, {-2, 5}},
        {0x00000800, {-2048, 5}},
        {0x000007FF, {2047, 5}},
        {0x00064064, {100, 105}},
        {0x7F064064, {100, 105 + 127}},
        {0xFF064064, {200, 2 * (100 + 127) + 5}},
        {0x00FFF000, {0, 4}},
        {0x80FFF000, {0, 3}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unpack_input_position(c.packed), c.at) << std::hex << c.packed;
    }
}

}  // namespace
}  // namespace zelm

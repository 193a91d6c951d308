// Script lines to the exact frames the front end sends, key descriptions to key events,
// and the window rows as the output shows them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keys.h"
#include "protocol.h"
#include "script.h"
#include "window_state.h"

namespace zelm::frontend {
namespace {

// Shifting by 0, 8, 16 and 24 puts the lowest byte first whatever the host's byte order, so 0x8002
// becomes 02 80 00 00.
std::string le32(std::uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

// The payload is appended as it stands, so callers must pass UTF-16LE bytes rather than UTF-8.
// With no payload a frame is 12 bytes long.
std::string frame(std::uint32_t msg, std::uint32_t w = 0, std::uint32_t l = 0, std::string payload = "") {
    return le32(msg) + le32(w) + le32(l) + payload;
}

// The default session 7 is what shows up as the third word in the expected frames below, for those
// messages that carry a session.
std::vector<std::string> frames_of(const std::string& line, std::uint32_t session = 7) {
    auto plan = plan_action(line, session);
    // The streamed text is evaluated only when the check fails, so error() is not touched while
    // the plan holds a value.
    EXPECT_TRUE(plan.has_value()) << line << ": " << plan.error();
    std::vector<std::string> out;
    // A failed EXPECT does not leave the function, so a plan without a value still has to be kept
    // from being dereferenced here.
    if (plan) {
        for (const auto& s : plan->steps) out.push_back(s.frame);
    }
    return out;
}

TEST(ActionFramesTest, HeaderIsThreeLittleEndianWordsThenUtf16Payload) {
    // The explicit length 16 (12 header bytes and two UTF-16 units) is needed because the literal
    // holds NUL bytes, at which a plain C string would end. The literal is cut before "a" and "b"
    // because both are hex digits and would otherwise be read as part of the \x00 before them.
    EXPECT_EQ(frames_of("start ab"),
              std::vector<std::string>{std::string("\x02\x80\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                                   "a\x00"
                                                   "b\x00",
                                                   16)});
    // The top bit of the position must survive parsing and packing: 0x80000FFF goes out as FF 0F
    // 00 80 in the second word.
    EXPECT_EQ(frames_of("pos 0x80000FFF"), std::vector<std::string>{std::string(
                                              "\x08\x80\x00\x00\xFF\x0F\x00\x80\x00\x00\x00\x00", 12)});
}

TEST(ActionFramesTest, EachActionSendsItsFrames) {
    const std::uint32_t R = KEY_RELEASE, S = KEY_SHIFT;
    struct Case {
        const char* line;
        std::vector<std::string> frames;
    };
    // In "start 拼 音" the inner space belongs to the payload: U+62FC, U+0020 and U+97F3 give FC 62
    // 20 00 F3 97. A modifier named last is itself the key, so "ctrl+shift" is key 0xFFE1 with the
    // control bit. "raw" skips the blanks between hex digits and sends the bytes without adding a
    // header or a session. "sleep" plans no frame at all.
    const Case cases[] = {
        {"start", {frame(0x8002)}},
        {"start 拼 音", {frame(0x8002, 0, 0, std::string("\xFC\x62\x20\x00\xF3\x97", 6))}},
        {"end", {frame(0x8003, 0, 7)}},
        {"end 3", {frame(0x8003, 0, 3)}},
        {"echo", {frame(0x8001, 0, 7)}},
        {"echo 0x10", {frame(0x8001, 0, 16)}},
        {"type aA!",
         {frame(0x8004, 0x61, 7), frame(0x8004, 0x61 | R, 7), frame(0x8004, 0x41 | S, 7),
          frame(0x8004, 0x41 | S | R, 7), frame(0x8004, 0x21 | S, 7), frame(0x8004, 0x21 | S | R, 7)}},
        {"type a b", {frame(0x8004, 0x61, 7), frame(0x8004, 0x61 | R, 7), frame(0x8004, 0x20, 7),
                      frame(0x8004, 0x20 | R, 7), frame(0x8004, 0x62, 7), frame(0x8004, 0x62 | R, 7)}},
        {"key shift+1", {frame(0x8004, 0x21 | S, 7), frame(0x8004, 0x21 | S | R, 7)}},
        {"key ctrl+space", {frame(0x8004, 0x40020, 7), frame(0x8004, 0x40020 | R, 7)}},
        {"press return", {frame(0x8004, 0xFF0D, 7)}},
        {"release escape", {frame(0x8004, 0xFF1B | R, 7)}},
        {"press shift", {frame(0x8004, 0xFFE1, 7)}},
        {"release ctrl+shift", {frame(0x8004, 0xFFE1 | KEY_CONTROL | R, 7)}},
        {"select 3", {frame(0x800E, 3)}},
        {"highlight 1", {frame(0x800F, 1)}},
        {"page next", {frame(0x8010, 0)}},
        {"page back", {frame(0x8010, 1)}},
        {"focus in", {frame(0x8006)}},
        {"focus out", {frame(0x8007)}},
        {"pos 4096", {frame(0x8008, 4096)}},
        {"tray 40013", {frame(0x800D, 40013)}},
        {"status", {frame(0x8011)}},
        {"menu", {frame(0x8012)}},
        {"commit", {frame(0x800B)}},
        {"clear", {frame(0x800C)}},
        {"shutdown", {frame(0x8005)}},
        {"raw 01 80 00 00 00000000 2a000000 4100", {frame(0x8001, 0, 42, std::string("A\x00", 2))}},
        {"raw 0102", {std::string("\x01\x02", 2)}},
        {"sleep 5", {}},
        {"  status\r", {frame(0x8011)}},
    };
    for (const auto& c : cases) EXPECT_EQ(frames_of(c.line), c.frames) << c.line;
}

// A step's reply form comes from the frame it sends, not from the action's name, so a raw frame is
// classified like the same message written as an ordinary action.
TEST(ActionFramesTest, RepliesExpectedAndKeyPresses) {
    struct Case {
        const char* line;
        std::vector<ReplyForm> forms;
        std::vector<bool> presses;
    };
    // The two raw lines sit on either side of the 12-byte header. With 11 bytes no reply is due;
    // with 12 bytes the words decode to message 0x8004 and key 0x61, which is an engine request
    // and a press. "key a" plans two steps, and the release is not marked as a press.
    const Case cases[] = {
        {"shutdown", {ReplyForm::None}, {false}},
        {"tray 40001", {ReplyForm::None}, {false}},
        {"tray 40002", {ReplyForm::Value}, {false}},
        {"raw 0180000000000000000000", {ReplyForm::None}, {false}},  // 11 bytes: the server hangs up
        {"raw 048000006100000000000000", {ReplyForm::Engine}, {true}},
        {"key a", {ReplyForm::Engine, ReplyForm::Engine}, {true, false}},
        {"start", {ReplyForm::Status}, {false}},
        {"menu", {ReplyForm::Menu}, {false}},
    };
    for (const auto& c : cases) {
        auto plan = plan_action(c.line, 1);
        // This must be an ASSERT, since the loop below dereferences the plan.
        ASSERT_TRUE(plan.has_value()) << c.line;
        std::vector<ReplyForm> forms;
        std::vector<bool> presses;
        for (const auto& s : plan->steps) {
            forms.push_back(s.form);
            presses.push_back(s.key_press);
        }
        EXPECT_EQ(forms, c.forms) << c.line;
        EXPECT_EQ(presses, c.presses) << c.line;
    }
    // A plan carries more than its frames: the mark that a session begins, and the pause in
    // milliseconds for an action that sends nothing.
    EXPECT_TRUE(plan_action("start x", 0)->starts_session);
    EXPECT_EQ(plan_action("sleep 250", 0)->sleep_ms, 250);
}

TEST(ActionFramesTest, MalformedActionsAreErrors) {
    // The numeric cases lie just past a limit: 4294967296 is 2^32, one more than a 32-bit word
    // holds, and 0x10000 is one more than a 16-bit key. "raw 123" has half a byte left over,
    // "shift+" names no key after the modifier, and "status now" has an argument where none is
    // taken.
    for (const char* line : {"type", "type 你", "key", "key foo", "key 0x10000", "key shift+", "page up", "select",
                             "select x", "select -1", "select 4294967296", "status now", "bogus", "sleep",
                             "raw 0g", "raw 123", "focus", "end x"}) {
        EXPECT_FALSE(plan_action(line, 1).has_value()) << line;
    }
}

TEST(KeysTest, DescriptionsAndTypedCharacters) {
    struct Case {
        const char* desc;
        std::uint32_t key;
    };
    // Shift changes the character and also stays as a bit, so "shift+1" is "!" (0x21) with
    // KEY_SHIFT, while caps sets its bit and leaves "a" at 0x61. Names ignore case, as
    // "Ctrl+Space" shows, but a single letter keeps its own: "A" is 0x41 with no shift bit. In
    // "ctrl++" the last plus is the key.
    const Case cases[] = {
        {"a", 0x61},
        {"A", 0x41},
        {"shift+a", 0x41 | KEY_SHIFT},
        {"shift+1", 0x21 | KEY_SHIFT},
        {"shift+2", 0x40 | KEY_SHIFT},
        {"shift+/", 0x3F | KEY_SHIFT},
        {"shift+space", 0x20 | KEY_SHIFT},
        {"caps+a", 0x61 | KEY_CAPS_LOCK},
        {"ctrl+alt+shift+caps+x", 0x58 | KEY_CONTROL | KEY_ALT | KEY_SHIFT | KEY_CAPS_LOCK},
        {"Ctrl+Space", 0x20 | KEY_CONTROL},
        {"+", 0x2B},
        {"ctrl++", 0x2B | KEY_CONTROL},
        {"backspace", 0xFF08},
        {"tab", 0xFF09},
        {"left", 0xFF51},
        {"up", 0xFF52},
        {"right", 0xFF53},
        {"down", 0xFF54},
        {"pageup", 0xFF55},
        {"pagedown", 0xFF56},
        {"kp0", 0xFFB0},
        {"kp9", 0xFFB9},
        {"shift", 0xFFE1},
        {"ctrl", 0xFFE3},
        {"alt", 0xFFE9},
        {"0xff0d", 0xFF0D},
        {"0x3b", 0x3B},
    };
    for (const auto& c : cases) {
        auto k = parse_key_desc(c.desc);
        ASSERT_TRUE(k.has_value()) << c.desc << ": " << k.error();
        EXPECT_EQ(*k, c.key) << c.desc;
    }
    // Typed characters follow another rule than descriptions: "Z" gets KEY_SHIFT here because
    // typing it takes the shift key, whereas the description "A" above does not. A tab has no
    // typed key and is refused.
    EXPECT_EQ(key_for_char('z').value(), 0x7Au);
    EXPECT_EQ(key_for_char('Z').value(), 0x5Au | KEY_SHIFT);
    EXPECT_EQ(key_for_char('~').value(), 0x7Eu | KEY_SHIFT);
    EXPECT_EQ(key_for_char('`').value(), 0x60u);
    EXPECT_EQ(key_for_char(';').value(), 0x3Bu);
    EXPECT_EQ(key_for_char(':').value(), 0x3Au | KEY_SHIFT);
    EXPECT_FALSE(key_for_char('\t').has_value());
}

TEST(WindowStateTest, UpdatesHidesAndHints) {
    WindowState w;
    EXPECT_EQ(w.describe(), "hidden");
    // The result has two layers: the outer one tells whether the message was understood, the inner
    // one holds a text only when the message is a hint.
    auto hint = w.apply(R"({"kind":"status","text":"中","x":8,"y":30,"color":16777215})");
    ASSERT_TRUE(hint.has_value());
    EXPECT_EQ(*hint, std::optional<std::string>("中"));
    EXPECT_EQ(w.describe(), "hidden");
    // active_row counts from 0, so 1 puts the ">" before the second row. Labels go in brackets,
    // candidates are parted by blanks and rows by " | ".
    ASSERT_TRUE(w.apply(R"({"kind":"update","rows":[{"candidates":[{"text":"你"},{"text":"尼"}],"label":"1","tabs":0},)"
                        R"({"candidates":[{"text":"拟"}],"label":"2","tabs":1}],"input":"ni","x":0,"y":5,)"
                        R"("style":{},"active_row":1,"rare_font_hint":false})")
                    .has_value());
    EXPECT_EQ(w.describe(), "[1] 你 尼 | >[2] 拟");
    ASSERT_TRUE(w.apply(R"({"kind":"status","text":"全"})").has_value());
    EXPECT_EQ(w.describe(), "[1] 你 尼 | >[2] 拟") << "a hint leaves the window as it is";
    ASSERT_TRUE(w.apply(R"({"kind":"hide"})").has_value());
    EXPECT_EQ(w.describe(), "hidden");
    // A window shown with no rows is described by an empty text, which keeps it apart from
    // "hidden". The message also leaves out x, y and style, so apply() must not insist on them.
    ASSERT_TRUE(w.apply(R"({"kind":"update","rows":[],"input":"𠀀","active_row":0,"rare_font_hint":true})").has_value());
    EXPECT_EQ(w.describe(), "");
    // Refused are text that is not JSON, JSON that is not an object, an unknown or absent kind, a
    // row without its fields and a hint without a text.
    for (const char* bad : {"", "[]", R"({"kind":"move"})", R"({"rows":[]})", R"({"kind":"update","rows":[{}],"active_row":0})",
                            R"({"kind":"status"})"}) {
        EXPECT_FALSE(w.apply(bad).has_value()) << bad;
    }
}

TEST(OutputTest, FieldTextsEscapeBackslashTabAndLineFeed) {
    // Output fields are parted by tabs and records by line feeds, so those two and the backslash
    // become two-character escapes. A carriage return parts nothing and passes through as the raw
    // byte.
    EXPECT_EQ(escape_field("a\\b\tc\nd\re"), "a\\\\b\\tc\\nd\re");
}

}  // namespace
}  // namespace zelm::frontend

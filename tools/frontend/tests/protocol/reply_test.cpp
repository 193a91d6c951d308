// Replies read whole and checked line by line: good ones parse to their fields, and every
// way of breaking the grammar is caught.
#include <gtest/gtest.h>

#include <string>

#include "connection.h"
#include "protocol.h"
#include "util/utf8.h"

namespace zelm::frontend {
namespace {

// Unlike a request with its three words, a reply has one little-endian word before the text. The
// text is given as UTF-8 and converted here, so the tests can be written in readable form.
std::string reply_bytes(std::uint32_t value, std::string_view text) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out + utf8::to_utf16le_bytes(text);
}

// These three lines are fixed by the grammar: the parser compares them as they are, and the cases
// below that change one of them expect a refusal.
const std::string STATUS_LINES = "status.disabled=0\nstatus.full_shape=0\nstatus.schema_id=zelm\n";

// Puts the parts in the one order the parser accepts: action line and commit, the two status
// flags, the fixed status lines, the ctx lines, the config line, and a lone dot as the end. `head`
// must bring the commit line itself when its action line announces one.
std::string engine_text(std::string head, std::string ascii_composing, std::string ctx = "") {
    return head + ascii_composing + STATUS_LINES + ctx + "config.inline_preedit=1\n.\n";
}

TEST(ReplyTest, GoodEngineReplies) {
    struct Case {
        const char* name;
        std::uint32_t value;
        std::string text;
        std::optional<std::string> commit;
        std::optional<std::string> preedit;
        bool ascii;
        bool composing;
    };
    // Cursor numbers count UTF-16 units of the unescaped preedit. "a\nb\r" has 4 units once its
    // escapes are undone, hence 0,4,4; "𠀀a" is a surrogate pair and one more unit, hence 0,3,3.
    // The last case shows that composing=1 without ctx lines is valid, though ctx lines without
    // composing are not.
    const Case cases[] = {
        {"shortest", 0, engine_text("action=status,config\n", "status.ascii_mode=0\nstatus.composing=0\n"),
         std::nullopt, std::nullopt, false, false},
        {"commit and preedit, escaped",
         1,
         engine_text("action=commit,status,ctx,config\ncommit=你好\\\\x\n", "status.ascii_mode=1\nstatus.composing=1\n",
                     "ctx.preedit=a\\nb\\r\nctx.preedit.cursor=0,4,4\n"),
         "你好\\x", "a\nb\r", true, true},
        {"a character above U+FFFF counts two units", 1,
         engine_text("action=status,ctx,config\n", "status.ascii_mode=0\nstatus.composing=1\n",
                     "ctx.preedit=𠀀a\nctx.preedit.cursor=0,3,3\n"),
         std::nullopt, "𠀀a", false, true},
        {"empty commit is still a commit", 1,
         engine_text("action=commit,status,config\ncommit=\n", "status.ascii_mode=0\nstatus.composing=0\n"), "",
         std::nullopt, false, false},
        {"kept window composes without a preedit", 0,
         engine_text("action=status,config\n", "status.ascii_mode=0\nstatus.composing=1\n"), std::nullopt,
         std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        auto r = parse_reply(ReplyForm::Engine, reply_bytes(c.value, c.text));
        ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error();
        EXPECT_EQ(r->value, c.value) << c.name;
        // Comparing optionals keeps an empty commit apart from no commit: the one holds "", the
        // other nothing.
        EXPECT_EQ(r->commit, c.commit) << c.name;
        EXPECT_EQ(r->preedit, c.preedit) << c.name;
        EXPECT_EQ(r->ascii_mode, c.ascii) << c.name;
        EXPECT_EQ(r->composing, c.composing) << c.name;
    }
}

// The check is for refusal alone, not for its reason. A case added here should therefore break a
// single rule, or it would still pass when the rule it is named after is no longer enforced.
TEST(ReplyTest, BrokenEngineRepliesAreRefused) {
    // The two status pairs differ in the composing flag. Cases with a preedit use the second one,
    // so that they are not refused for the flag instead of for the fault they show.
    const std::string plain = "status.ascii_mode=0\nstatus.composing=0\n";
    const std::string composing = "status.ascii_mode=0\nstatus.composing=1\n";
    struct Case {
        const char* name;
        std::uint32_t value;
        std::string text;
    };
    // The cursor cases each use a wrong way of counting. "你" is 3 bytes but 1 unit, "𠀀" is 1 code
    // point but 2 units, and "a\nb" is 4 characters while escaped but 3 afterwards. The action
    // line must agree with the lines that follow in both directions: a part that is announced must
    // come, and a part that comes must be announced.
    const Case cases[] = {
        {"value beyond 1", 2, engine_text("action=status,config\n", plain)},
        {"no end line", 0, "action=status,config\n" + plain + STATUS_LINES + "config.inline_preedit=1\n"},
        {"text after the end line", 0, engine_text("action=status,config\n", plain) + "x=1\n"},
        {"no final line feed", 0, "action=status,config\n" + plain + STATUS_LINES + "config.inline_preedit=1\n."},
        {"cursor in bytes", 1,
         engine_text("action=status,ctx,config\n", composing, "ctx.preedit=你\nctx.preedit.cursor=0,3,3\n")},
        {"cursor in code points", 1,
         engine_text("action=status,ctx,config\n", composing, "ctx.preedit=𠀀\nctx.preedit.cursor=0,1,1\n")},
        {"cursor of the escaped text", 1,
         engine_text("action=status,ctx,config\n", composing, "ctx.preedit=a\\nb\nctx.preedit.cursor=0,4,4\n")},
        {"cursor not starting at 0", 1,
         engine_text("action=status,ctx,config\n", composing, "ctx.preedit=ab\nctx.preedit.cursor=1,2,2\n")},
        {"actions out of order", 1, engine_text("action=status,commit,config\ncommit=x\n", plain)},
        {"unknown action", 1, engine_text("action=status,menu,config\n", plain)},
        {"commit line not announced", 1, engine_text("action=status,config\ncommit=x\n", plain)},
        {"announced commit missing", 1, engine_text("action=commit,status,config\n", plain)},
        {"ctx lines not announced", 1,
         engine_text("action=status,config\n", composing, "ctx.preedit=a\nctx.preedit.cursor=0,1,1\n")},
        {"announced ctx missing", 1, engine_text("action=status,ctx,config\n", composing)},
        {"preedit without composing", 1,
         engine_text("action=status,ctx,config\n", plain, "ctx.preedit=a\nctx.preedit.cursor=0,1,1\n")},
        {"status lines swapped", 0,
         engine_text("action=status,config\n", "status.composing=0\nstatus.ascii_mode=0\n")},
        {"flag not 0 or 1", 0, engine_text("action=status,config\n", "status.ascii_mode=2\nstatus.composing=0\n")},
        {"fixed line changed", 0,
         "action=status,config\n" + plain +
             "status.disabled=1\nstatus.full_shape=0\nstatus.schema_id=zelm\nconfig.inline_preedit=1\n.\n"},
        {"schema changed", 0,
         "action=status,config\n" + plain +
             "status.disabled=0\nstatus.full_shape=0\nstatus.schema_id=rime\nconfig.inline_preedit=1\n.\n"},
        {"unknown escape", 1, engine_text("action=commit,status,config\ncommit=a\\tb\n", plain)},
        {"lone backslash", 1, engine_text("action=commit,status,config\ncommit=a\\\n", plain)},
        {"raw carriage return", 1, engine_text("action=commit,status,config\ncommit=a\rb\n", plain)},
    };
    for (const auto& c : cases) {
        auto r = parse_reply(ReplyForm::Engine, reply_bytes(c.value, c.text));
        EXPECT_FALSE(r.has_value()) << c.name;
    }
}

TEST(ReplyTest, BrokenUtf16IsRefused) {
    const std::string good = reply_bytes(0, "action=status\nstatus.ascii_mode=0\n.\n");
    ASSERT_TRUE(parse_reply(ReplyForm::Status, good).has_value());
    // One more byte leaves half a UTF-16 unit at the end of the text.
    std::string odd = good + "x";
    EXPECT_FALSE(parse_reply(ReplyForm::Status, odd).has_value());
    // The empty reply supplies the 4 value bytes and substr(4) the text of the good reply, so the
    // extra unit lands at the start of the text. 00 D8 is the high surrogate U+D800, and the "a"
    // of "action" after it is no low surrogate.
    std::string lone_high = reply_bytes(0, "") + std::string("\x00\xD8", 2) + good.substr(4);
    EXPECT_FALSE(parse_reply(ReplyForm::Status, lone_high).has_value());
    // 00 DC is the low surrogate U+DC00 with no high one before it.
    std::string lone_low = reply_bytes(0, "") + std::string("\x00\xDC", 2) + good.substr(4);
    EXPECT_FALSE(parse_reply(ReplyForm::Status, lone_low).has_value());
}

TEST(ReplyTest, StatusValueAndMenuForms) {
    // A status reply may hold a value above 1, here 7, where an engine reply with 2 is refused.
    auto status = parse_reply(ReplyForm::Status, reply_bytes(7, "action=status\nstatus.ascii_mode=1\n.\n"));
    ASSERT_TRUE(status.has_value()) << status.error();
    EXPECT_EQ(status->value, 7u);
    EXPECT_TRUE(status->ascii_mode);
    // In turn: no end line, a line too many, the action of another form, and a flag that is not a
    // digit.
    for (const char* bad : {"action=status\nstatus.ascii_mode=1\n", "action=status\nstatus.ascii_mode=1\nx=1\n.\n",
                            "action=menu\n.\n", "action=status\nstatus.ascii_mode=yes\n.\n"}) {
        EXPECT_FALSE(parse_reply(ReplyForm::Status, reply_bytes(0, bad)).has_value()) << bad;
    }

    // A value reply is exactly its 4 bytes, so 3 bytes are too few and a text after the value is
    // too much.
    auto value = parse_reply(ReplyForm::Value, reply_bytes(1, ""));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->value, 1u);
    EXPECT_FALSE(parse_reply(ReplyForm::Value, std::string("\x01\x00\x00", 3)).has_value());
    EXPECT_FALSE(parse_reply(ReplyForm::Value, reply_bytes(1, "x")).has_value());
    // ReplyForm::None refuses even bytes that would make a good value reply.
    EXPECT_FALSE(parse_reply(ReplyForm::None, reply_bytes(1, "")).has_value()) << "no reply is due";

    // An item is number, flag and text parted by bars. The flag may be empty, but both bars must
    // be there; "0|-|" has an empty text as well.
    const std::string menu_text =
        "action=menu\nmenu.item=40013||● 中文\nmenu.item=0|-|\nmenu.item=41105|c|五笔拼音混合\n"
        "menu.item=0|g|泽岚 v1.0.9\n.\n";
    auto menu = parse_reply(ReplyForm::Menu, reply_bytes(0, menu_text));
    ASSERT_TRUE(menu.has_value()) << menu.error();
    // ASSERT rather than EXPECT, because the lines below index up to item 3.
    ASSERT_EQ(menu->menu.size(), 4u);
    EXPECT_EQ(menu->menu[0].number, 40013u);
    EXPECT_EQ(menu->menu[0].flag, "");
    EXPECT_EQ(menu->menu[0].text, "● 中文");
    EXPECT_EQ(menu->menu[1].flag, "-");
    EXPECT_EQ(menu->menu[2].flag, "c");
    EXPECT_EQ(menu->menu[3].text, "泽岚 v1.0.9");
    // In turn: an unknown flag, one bar too few, a number that is not decimal, and a line with the
    // wrong key.
    for (const char* bad : {"action=menu\nmenu.item=1|x|t\n.\n", "action=menu\nmenu.item=1|t\n.\n",
                            "action=menu\nmenu.item=a||t\n.\n", "action=menu\nitem=1||t\n.\n"}) {
        EXPECT_FALSE(parse_reply(ReplyForm::Menu, reply_bytes(0, bad)).has_value()) << bad;
    }
    // The same text with value 0 is well formed, so it is the value 1 that is refused: a menu
    // reply carries 0.
    EXPECT_FALSE(parse_reply(ReplyForm::Menu, reply_bytes(1, "action=menu\n.\n")).has_value());
}

TEST(ReplyTest, UnescapeUndoesExactlyTheServersEscapes) {
    struct Case {
        const char* in;
        std::optional<std::string> out;
    };
    // Escapes are undone in one pass from left to right. In "\\n" with two backslashes the first
    // pair gives one backslash and the "n" stays a letter; replacing the line feed escape first
    // would get this wrong. "\t" is refused although escape_field() writes it, because that
    // function serves the front end's own output and not the server's replies.
    const Case cases[] = {
        {"plain", "plain"},       {"a\\\\b", "a\\b"},      {"a\\nb", "a\nb"},      {"a\\rb", "a\rb"},
        {"\\\\n", "\\n"},         {"a\\tb", std::nullopt}, {"a\\", std::nullopt}, {"a\rb", std::nullopt},
        {"", ""},
    };
    for (const auto& c : cases) {
        auto r = unescape_reply_value(c.in);
        // A refusal becomes nullopt so that it can be compared with the table, and an empty result
        // stays apart from it.
        EXPECT_EQ(r.has_value() ? std::optional<std::string>(*r) : std::nullopt, c.out) << c.in;
    }
}

TEST(ReplyTest, FormOfEachRequest) {
    struct Case {
        MessageType msg;
        std::uint32_t w;
        ReplyForm form;
    };
    // The second word matters for tray commands, where 40001 gets no reply and 40013 gets a value.
    // An unknown message, here 0x9000, is expected to answer with a bare value.
    const Case cases[] = {
        {MessageType::Echo, 0, ReplyForm::Value},
        {MessageType::StartSession, 0, ReplyForm::Status},
        {MessageType::EndSession, 0, ReplyForm::Value},
        {MessageType::ProcessKeyEvent, 0x61, ReplyForm::Engine},
        {MessageType::ShutdownServer, 0, ReplyForm::None},
        {MessageType::FocusIn, 0, ReplyForm::Status},
        {MessageType::FocusOut, 0, ReplyForm::Value},
        {MessageType::UpdateInputPos, 0, ReplyForm::Value},
        {MessageType::StartMaintenance, 0, ReplyForm::Value},
        {MessageType::CommitComposition, 0, ReplyForm::Engine},
        {MessageType::ClearComposition, 0, ReplyForm::Engine},
        {MessageType::TrayCommand, 40013, ReplyForm::Value},
        {MessageType::TrayCommand, 40001, ReplyForm::None},
        {MessageType::SelectCandidateOnCurrentPage, 1, ReplyForm::Engine},
        {MessageType::HighlightCandidateOnCurrentPage, 1, ReplyForm::Engine},
        {MessageType::ChangePage, 0, ReplyForm::Engine},
        {MessageType::QueryStatus, 0, ReplyForm::Status},
        {MessageType::QueryMenu, 0, ReplyForm::Menu},
        {static_cast<MessageType>(0x9000), 0, ReplyForm::Value},
    };
    for (const auto& c : cases) {
        // The function takes the plain number rather than the enum, so a number without a name can
        // be asked for too.
        EXPECT_EQ(reply_form(static_cast<std::uint32_t>(c.msg), c.w), c.form) << std::hex << static_cast<unsigned>(c.msg);
    }
}

// A call looks briefly for replies made at once, longer for those the engine makes, and
// not at all for requests that read files, draw or end the server.
TEST(ReplyLookTest, EachKindLooksForItsReplyAsLongAsTheServerTakes) {
    struct Case {
        MessageType msg;
        int look_us;
    };
    // The look time does not follow from the reply form: StartSession, FocusIn and QueryStatus all
    // answer with a status, yet only the last is looked for. A new message thus needs a decision
    // in both tables. The second word is not passed, so tray commands share one time whether or
    // not a reply is due, and an unknown message gets 0.
    const Case cases[] = {
        {MessageType::Echo, QUICK_REPLY_LOOK_US},
        {MessageType::EndSession, QUICK_REPLY_LOOK_US},
        {MessageType::FocusOut, QUICK_REPLY_LOOK_US},
        {MessageType::UpdateInputPos, QUICK_REPLY_LOOK_US},
        {MessageType::StartMaintenance, QUICK_REPLY_LOOK_US},
        {MessageType::EndMaintenance, QUICK_REPLY_LOOK_US},
        {MessageType::QueryStatus, QUICK_REPLY_LOOK_US},
        {MessageType::ProcessKeyEvent, ENGINE_REPLY_LOOK_US},
        {MessageType::CommitComposition, ENGINE_REPLY_LOOK_US},
        {MessageType::ClearComposition, ENGINE_REPLY_LOOK_US},
        {MessageType::SelectCandidateOnCurrentPage, ENGINE_REPLY_LOOK_US},
        {MessageType::HighlightCandidateOnCurrentPage, ENGINE_REPLY_LOOK_US},
        {MessageType::ChangePage, ENGINE_REPLY_LOOK_US},
        {MessageType::StartSession, 0},
        {MessageType::FocusIn, 0},
        {MessageType::ShutdownServer, 0},
        {MessageType::TrayCommand, 0},
        {MessageType::QueryMenu, 0},
        {static_cast<MessageType>(0x9000), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reply_look_us(static_cast<std::uint32_t>(c.msg)), c.look_us) << std::hex << static_cast<unsigned>(c.msg);
    }
}

}  // namespace
}  // namespace zelm::frontend

// Typing through the real zelm-server: key scripts as the front end sends them, with the
// replies it reads, the hints and the rows the candidate window gets, and what the engine
// learned from the commits.
#include "typing_server.h"

#include "connection.h"
#include "keys.h"
#include "protocol.h"

namespace zelm::testing {
namespace {

struct Line {
    std::string action;
    std::string expected;  // the output line after the action
};

class TypingScripts : public TypingServer {
protected:
    void check(const std::vector<Line>& script) {
        for (const Line& l : script) EXPECT_EQ(run({l.action}).front(), l.expected) << l.action;
    }
};

constexpr const char* WUBI86 = R"({"input_mode": 0, "enabled_modes": ["wubi86", "pinyin", "mixed"]})";
constexpr const char* PINYIN =
    R"({"input_mode": 3, "name_mode": true, "label_display": {"show_name_mode_icon": true}})";

TEST_F(TypingScripts, WubiCodesDigitsAndPunctuation) {
    start(WUBI86);
    check({
        {"type wq", "\tvalue=1\tpreedit=wq\tascii=0\twindow=>[五笔86] 1.你 2.仇 3.你好"},
        {"key space", "\tvalue=1\tcommit=你\tascii=0\twindow=hidden"},
        {"key space", "\tvalue=0\tascii=0\twindow=hidden"},
        {"type w", "\tvalue=1\tpreedit=w\tascii=0\twindow=>[五笔86] 1.人 2.你 3.们 4.仇 5.你好"},
        {"key 3", "\tvalue=1\tcommit=们\tascii=0\twindow=hidden"},
        // A fifth code commits the four before it and starts anew.
        {"type wqvb", "\tvalue=1\tpreedit=wqvb\tascii=0\twindow=>[五笔86] 1.你好"},
        {"type a", "\tvalue=1\tcommit=你好\tpreedit=a\tascii=0\twindow=>[五笔86] 1.工 2.式"},
        {"key ,", "\tvalue=1\tcommit=工，\tascii=0\twindow=hidden"},
        {"type wq", "\tvalue=1\tpreedit=wq\tascii=0\twindow=>[五笔86] 1.你 2.仇 3.你好"},
        {"key escape", "\tvalue=1\tascii=0\twindow=hidden"},
        {"key return", "\tvalue=0\tascii=0\twindow=hidden"},
        // A digit and a dot type through as a number.
        {"key 1", "\tvalue=0\tascii=0\twindow=hidden"},
        {"key .", "\tvalue=0\tascii=0\twindow=hidden"},
        {"key .", "\tvalue=1\tcommit=。\tascii=0\twindow=hidden"},
        // An address types as it is.
        {"type www.zelm", "\tvalue=1\tpreedit=www.zelm\tascii=0\twindow=hidden"},
        {"key space", "\tvalue=1\tcommit=www.zelm \tascii=0\twindow=hidden"},
    });
}

TEST_F(TypingScripts, ModeKeysAndEnglish) {
    start(WUBI86);
    check({
        {"type wq", "\tvalue=1\tpreedit=wq\tascii=0\twindow=>[五笔86] 1.你 2.仇 3.你好"},
        // A Shift tap commits the letters and switches to English; letters then type through.
        {"key shift", "\tvalue=0\tcommit=wq\tascii=0\thint=英\twindow=hidden"},
        {"type hello", "\tvalue=0\tascii=1\twindow=hidden"},
        {"key shift+space", "\tvalue=1\tascii=1\thint=全\twindow=hidden"},
        {"type hi", "\tvalue=1\tcommit=ｈｉ\tascii=1\twindow=hidden"},
        {"key shift+space", "\tvalue=1\tascii=1\thint=半\twindow=hidden"},
        {"key ctrl+space", "\tvalue=1\tascii=0\thint=中\twindow=hidden"},
        // Control+3 and Control+2 switch the enabled input modes.
        {"key ctrl+3", "\tvalue=1\tascii=0\thint=全拼\twindow=hidden"},
        {"type nihao", "\tvalue=1\tpreedit=nihao\tascii=0\twindow=>[拼音] 1.你好"},
        {"key space", "\tvalue=1\tcommit=你好\tascii=0\twindow=hidden"},
        {"key ctrl+2", "\tvalue=1\tascii=0\thint=五笔86\twindow=hidden"},
        {"key ctrl+1", "\tvalue=0\tascii=0\twindow=hidden"},
        // A Shift capital leaves Chinese mode with the candidate.
        {"type wq", "\tvalue=1\tpreedit=wq\tascii=0\twindow=>[五笔86] 1.你 2.仇 3.你好"},
        {"key shift+a", "\tvalue=1\tcommit=你A\tascii=1\thint=英\twindow=hidden"},
    });
}

TEST_F(TypingScripts, PagesHighlightSelectAndLearning) {
    start(PINYIN);
    check({
        {"type shi", "\tvalue=1\tpreedit=shi\tascii=0\twindow=>[拼音] 1.是 2.时 3.事 4.使 5.市 | [模糊音] 6.死 7.四 8.思 9.斯 0.司"},
        {"page next", "\tvalue=1\tpreedit=shi\tascii=0\twindow=>[拼音] 1.式 2.试 3.石 4.十 5.室 | [模糊音] 6.丝 7.寺 8.私 9.撕 0.肆"},
        {"key 2", "\tvalue=1\tcommit=试\tascii=0\twindow=hidden"},
        // The word just chosen comes first now.
        {"type shi", "\tvalue=1\tpreedit=shi\tascii=0\twindow=>[拼音] 1.试 2.是 3.时 4.事 5.使 | [模糊音] 6.死 7.四 8.思 9.斯 0.司"},
        {"key =", "\tvalue=1\tpreedit=shi\tascii=0\twindow=>[拼音] 1.市 2.式 3.石 4.十 5.室 | [模糊音] 6.丝 7.寺 8.私 9.撕 0.肆"},
        {"key -", "\tvalue=1\tpreedit=shi\tascii=0\twindow=>[拼音] 1.试 2.是 3.时 4.事 5.使 | [模糊音] 6.死 7.四 8.思 9.斯 0.司"},
        {"highlight 2", "\tvalue=1\tpreedit=shi\tascii=0\twindow=>[拼音] 1.试 2.是 3.时 4.事 5.使 | [模糊音] 6.死 7.四 8.思 9.斯 0.司"},
        {"key space", "\tvalue=1\tcommit=时\tascii=0\twindow=hidden"},
        // 试 and 是, passed over for 时, each lost the use they had.
        {"type shi", "\tvalue=1\tpreedit=shi\tascii=0\twindow=>[拼音] 1.时 2.是 3.事 4.使 5.市 | [模糊音] 6.死 7.四 8.思 9.斯 0.司"},
        {"select 4", "\tvalue=1\tcommit=市\tascii=0\twindow=hidden"},
        // A surname turns name mode on: the given-name characters come first.
        {"type wang", "\tvalue=1\tpreedit=wang\tascii=0\twindow=>[拼音] 1.网 2.王 3.往 4.忘 5.望 | [模糊音] 6.玩 7.万 8.完 9.晚 0.碗"},
        {"key 2", "\tvalue=1\tcommit=王\tascii=0\twindow=hidden"},
        {"type ming", "\tvalue=1\tpreedit=ming\tascii=0\twindow=>[拼音 · 👤] 1.敏 2.铭 3.名 4.明 5.命 | [模糊音] 6.民 7.敏 8.闵 9.闽 0.珉"},
        // Two rows of five share one line: Tab has no other line to go to and turns the page.
        {"key tab", "\tvalue=1\tpreedit=ming\tascii=0\twindow=>[拼音 · 👤] 1.鸣 2.冥 3.茗 4.溟 5.佲 | [模糊音] 6.抿 7.旻 8.泯 9.砇 0.皿"},
        {"key 7", "\tvalue=1\tcommit=旻\tascii=0\twindow=hidden"},
    });
}

TEST_F(TypingScripts, WordMakingAfterCommits) {
    start(WUBI86);
    check({
        {"type wq", "\tvalue=1\tpreedit=wq\tascii=0\twindow=>[五笔86] 1.你 2.仇 3.你好"},
        {"key space", "\tvalue=1\tcommit=你\tascii=0\twindow=hidden"},
        {"type vb", "\tvalue=1\tpreedit=vb\tascii=0\twindow=>[五笔86] 1.好"},
        {"key space", "\tvalue=1\tcommit=好\tascii=0\twindow=hidden"},
        {"key ctrl+=", "\tvalue=1\tpreedit=〔造词〕\tascii=0\twindow=>[造词] 1.你好 wqvb"},
        {"key return", "\tvalue=1\tascii=0\thint=已造词\twindow=hidden"},
        {"key ctrl+=", "\tvalue=0\tascii=0\twindow=hidden"},
    });
}

// A data folder whose path holds spaces and characters beyond ASCII: the server finds its
// settings there, keeps its store there, and types as anywhere else.
TEST_F(TypingScripts, DataFolderWithSpacesAndChineseInItsPath) {
    start(WUBI86, "数据 文件夹");
    ASSERT_NE(folders_->data().u8string().find(u8"数据 文件夹"), std::u8string::npos);
    check({
        {"type wqvb", "\tvalue=1\tpreedit=wqvb\tascii=0\twindow=>[五笔86] 1.你好"},
        {"key space", "\tvalue=1\tcommit=你好\tascii=0\twindow=hidden"},
    });
    EXPECT_TRUE(platform::path_exists(folders_->store() / "data.mdb"));
    EXPECT_NE(read_text(folders_->log()).find("[zelm-server] 启动"), std::string::npos);
}

// Hints raised by a key reach the window after the reply, and before the window's update
// or hide for the same key.
TEST_F(TypingServer, StatusHintBeforeTheWindowMessageOfItsKey) {
    start(WUBI86);
    auto connection = frontend::ServerConnection::connect(frontend::SERVER_PIPE, 10000);
    ASSERT_TRUE(connection) << connection.error().text;
    auto tap = frontend::WindowTap::connect(server_->pid(), 10000);
    ASSERT_TRUE(tap) << tap.error().text;
    auto key = [&](std::uint32_t event) {
        auto result = connection->call(frontend::make_request(frontend::MessageType::ProcessKeyEvent, event, 1));
        ASSERT_EQ(result.outcome, frontend::CallResult::Outcome::Reply) << result.error;
    };
    auto status_then_window = [&] {
        (void)connection->call(frontend::make_request(frontend::MessageType::QueryStatus));
        auto messages = tap->query();
        EXPECT_TRUE(messages);
        return messages ? *messages : std::vector<std::string>{};
    };
    key('w');
    key('q');
    (void)status_then_window();
    key(0xFFE1);
    key(0xFFE1 | KEY_EVENT_RELEASE);
    const std::vector<std::string> messages = status_then_window();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].starts_with(R"({"kind":"status","text":"英")")) << messages[0];
    EXPECT_EQ(messages[1], R"({"kind":"hide"})");
}

}  // namespace
}  // namespace zelm::testing

// Sessions, focus, the composition requests, the configuration reload and the candidate
// window's share of them, on the server's state in the test process: requests go through
// the real pipe, the focus timing runs on the test's clock, and the window is the recorder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "background_tasks.h"
#include "connection.h"
#include "engine/engine.h"
#include "config/accessors.h"
#include "dict/usage.h"
#include "engine/learning.h"
#include "protocol.h"
#include "sessions.h"
#include "tray_commands.h"
#include "support/in_process_server.h"
#include "window_state.h"

namespace zelm {
namespace {

using namespace zelm::testing;
using namespace std::chrono_literals;
using frontend::CallResult;
using frontend::make_request;
using frontend::MessageType;

frontend::Reply call(frontend::ServerConnection& c, MessageType kind, std::uint32_t w = 0, std::uint32_t l = 0) {
    auto r = c.call(make_request(kind, w, l));
    EXPECT_EQ(r.outcome, CallResult::Outcome::Reply) << r.error;
    return r.reply;
}

template <class F>
std::string logged(F&& f) {
    ::testing::internal::CaptureStderr();
    f();
    return ::testing::internal::GetCapturedStderr();
}

// What the recorder has shown, message by message.
class Window {
public:
    explicit Window(long pid) {
        EXPECT_TRUE(eventually([&] {
            auto t = frontend::WindowTap::connect(pid, 3000);
            if (t) tap_ = std::move(*t);
            return tap_.is_open();
        })) << "the recorder's tap never came up";
    }
    // The messages that arrived since the last look.
    std::vector<std::string> news() {
        auto got = tap_.query();
        EXPECT_TRUE(got) << (got ? "" : got.error().text);
        return got.value_or(std::vector<std::string>{});
    }

private:
    frontend::WindowTap tap_;
};

TEST(Focus, QuickReturnKeepsTheInput) {
    struct Case {
        const char* name;
        bool focus_out_first;
        std::chrono::milliseconds away;
        const char* typed;
        bool kept;
    };
    const Case cases[] = {
        {"back after 0.3 s with input", true, 300ms, "ni", true},
        {"back after 0.499 s", true, 499ms, "ni", true},
        {"back after exactly 0.5 s", true, 500ms, "ni", false},
        {"back after 0.6 s", true, 600ms, "ni", false},
        {"back after 0.3 s with nothing typed", true, 300ms, "", false},
        {"no FocusOut before", false, 0ms, "ni", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        InProcessServer server("focus", R"({"activate_chinese_mode": "english"})");
        auto c = connect_server();
        call(c, MessageType::StartSession);
        server.state().ascii_mode = false;
        server.type(k.typed);
        server.state().just_committed = true;
        server.state().made_word_length = 2;
        server.state().highlight = 3;
        if (k.focus_out_first) {
            EXPECT_EQ(call(c, MessageType::FocusOut).value, 0u);
            // FocusOut keeps the input and the paging, and ends word making.
            EXPECT_EQ(server.input(), k.typed);
            EXPECT_EQ(server.state().made_word_length.load(), 0u);
            EXPECT_FALSE(server.state().just_committed.load());
            EXPECT_EQ(server.state().highlight.load(), 3u);
        }
        InProcessServer::advance(k.away);
        frontend::Reply in;
        bool ascii_after = false;
        // The window work comes after the reply; the next request on the connection waits
        // for it.
        const std::string log = logged([&] {
            in = call(c, MessageType::FocusIn);
            ascii_after = call(c, MessageType::QueryStatus).ascii_mode;
        });
        EXPECT_EQ(in.value, 0u);
        EXPECT_EQ(in.form, frontend::ReplyForm::Status);
        EXPECT_EQ(server.input(), k.kept ? k.typed : "");
        EXPECT_EQ(log.find("[zelm-server] 快速切回，保留组字并重画候选窗") != std::string::npos, k.kept) << log;
        // A clean start applies activate_chinese_mode; a quick return keeps the mode.
        EXPECT_EQ(ascii_after, !k.kept);
        EXPECT_EQ(server.state().highlight.load(), k.kept ? 3u : 0u);
        c.close();
    }
}

TEST(Focus, ActivateChineseModeAtAFreshFocus) {
    struct Case {
        const char* setting;
        bool ascii_before;
        bool ascii_after;
    };
    for (const Case& k : {Case{"english", false, true}, Case{"always", true, false}, Case{"last", true, true},
                          Case{"last", false, false}}) {
        SCOPED_TRACE(k.setting);
        InProcessServer server("act", std::string(R"({"activate_chinese_mode": ")") + k.setting + "\"}");
        server.state().ascii_mode = k.ascii_before;
        auto c = connect_server();
        EXPECT_EQ(call(c, MessageType::FocusIn).ascii_mode, k.ascii_after);
        c.close();
    }
}

TEST(Composition, CommitAndClearEndEveryKindOfInput) {
    InProcessServer server("comp", R"({"output_traditional": true})");
    auto c = connect_server();

    // Typed letters are committed as they are (nothing to convert), and the input empties.
    server.type("ni");
    server.state().made_word_length = 3;
    auto r = call(c, MessageType::CommitComposition);
    EXPECT_EQ(r.value, 1u);
    EXPECT_EQ(r.commit, "ni");
    EXPECT_EQ(server.input(), "");
    EXPECT_EQ(server.state().made_word_length.load(), 0u);

    // Nothing typed: nothing committed, not taken.
    r = call(c, MessageType::CommitComposition);
    EXPECT_EQ(r.value, 0u);
    EXPECT_FALSE(r.commit);

    // The temporary English buffer is committed as typed and ends.
    start_english_buffer(server.state(), "www.a\\b");
    r = call(c, MessageType::CommitComposition);
    EXPECT_EQ(r.value, 1u);
    EXPECT_EQ(r.commit, "www.a\\b");
    EXPECT_FALSE(server.state().english_buffer_active.load());
    EXPECT_TRUE(server.state().english_buffer.empty());

    // Clear drops input, buffer, word making and paging, and is always taken.
    server.type("hao");
    start_english_buffer(server.state(), "x@");
    server.state().made_word_length = 2;
    server.state().highlight = 4;
    server.state().active_row = 1;
    r = call(c, MessageType::ClearComposition);
    EXPECT_EQ(r.value, 1u);
    EXPECT_FALSE(r.commit);
    EXPECT_EQ(server.input(), "");
    EXPECT_FALSE(server.state().english_buffer_active.load());
    EXPECT_EQ(server.state().made_word_length.load(), 0u);
    EXPECT_EQ(server.state().highlight.load(), 0u);
    EXPECT_EQ(server.state().active_row.load(), 0u);
    // English mode shows in the engine replies.
    server.state().ascii_mode = true;
    EXPECT_TRUE(call(c, MessageType::ClearComposition).ascii_mode);

    // The raw commit of the mode switch keeps the paging.
    server.type("ni");
    server.state().highlight = 2;
    const EngineOutput raw = commit_raw_input(server.state());
    EXPECT_EQ(raw.commit, "ni");
    EXPECT_TRUE(raw.eaten);
    EXPECT_EQ(server.state().highlight.load(), 2u);
    c.close();
}

TEST(Reload, OnlyANewModificationTimeOfAFileThatParses) {
    InProcessServer server("reload", R"({"input_mode": 0})");
    auto c = connect_server();
    server.type("wq");

    // The time at start is the loaded one: nothing to do.
    std::string log = logged([&] { call(c, MessageType::StartSession); });
    EXPECT_EQ(log.find("配置变更已重载"), std::string::npos) << log;

    // New content under the same time is not read.
    server.write_config_same_time(R"({"input_mode": 3})");
    log = logged([&] { call(c, MessageType::FocusIn); });
    EXPECT_EQ(log.find("配置变更已重载"), std::string::npos) << log;
    EXPECT_EQ(get_input_mode(), InputMode::Wubi86);

    // A file that does not parse under a new time: the time is not kept...
    server.type("wq");
    server.write_config(R"({"input_mode": 3,)");
    log = logged([&] { call(c, MessageType::StartSession); });
    EXPECT_EQ(log.find("配置变更已重载"), std::string::npos) << log;
    EXPECT_EQ(server.input(), "wq");
    // ...so the whole file is read once it is there, even with that same time (a file caught
    // half-written is shorter than the whole one).
    server.write_config_same_time(R"({"input_mode":3})");
    server.state().highlight = 2;
    log = logged([&] { call(c, MessageType::StartSession); });
    EXPECT_NE(log.find("[zelm-server] 配置变更已重载（输入模式变化=true）"), std::string::npos) << log;
    EXPECT_EQ(get_input_mode(), InputMode::Pinyin);
    EXPECT_EQ(server.input(), "");
    EXPECT_EQ(server.state().highlight.load(), 0u);
    EXPECT_EQ(settings_snapshot(*server.state().engine).input_mode, InputMode::Pinyin);

    // A change that keeps the mode keeps the input, and is still applied to the engine.
    server.type("ni");
    server.write_config(R"({"input_mode": 3, "fuzzy_enabled": false})");
    log = logged([&] { EXPECT_TRUE(reload_config_if_changed(server.state())); });
    EXPECT_NE(log.find("[zelm-server] 配置变更已重载（输入模式变化=false）"), std::string::npos) << log;
    EXPECT_EQ(server.input(), "ni");
    EXPECT_FALSE(reload_config_if_changed(server.state()));

    // A missing file is no change.
    fs::remove(server.config_file());
    EXPECT_FALSE(reload_config_if_changed(server.state()));
    c.close();
}

// The text the window shows with the selection key `key` ("1" for "1.泥"), in any row.
std::optional<std::string> labelled(const frontend::WindowState& ws, std::string_view key) {
    if (!ws.shown()) return std::nullopt;
    const std::string prefix = std::string(key) + ".";
    for (const auto& row : ws.rows()) {
        for (const auto& text : row.texts) {
            if (text.starts_with(prefix)) return text.substr(prefix.size());
        }
    }
    return std::nullopt;
}

TEST(Reload, ADigitCommitsTheWordTheWindowShowsWithItAfterEveryReload) {
    enum class Trigger { StartSession, FocusIn, PreheatWatch, ConfigWatch, TrayReload };
    struct Case {
        const char* name;
        Trigger trigger;
    };
    const Case cases[] = {
        {"a new session", Trigger::StartSession},
        {"a quick return of the focus", Trigger::FocusIn},
        {"a preheat request", Trigger::PreheatWatch},
        {"the configuration watch", Trigger::ConfigWatch},
        {"the tray's reload", Trigger::TrayReload},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        InProcessServer server("redraw", R"({"input_mode": 3})");
        {
            // Learned: 拟 first, while the order follows the counts.
            std::lock_guard lock(server.state().engine_lock);
            set_word_count(*server.state().engine, "ni", "拟", 50);
        }
        Window window(platform::current_process_id());
        frontend::WindowState ws;
        auto c = connect_server();
        call(c, MessageType::StartSession);
        for (std::uint32_t key : {std::uint32_t{'n'}, std::uint32_t{'i'}}) {
            call(c, MessageType::ProcessKeyEvent, key);
            call(c, MessageType::ProcessKeyEvent, key | frontend::KEY_RELEASE);
        }
        call(c, MessageType::QueryStatus);
        for (const auto& m : window.news()) ASSERT_TRUE(ws.apply(m));
        ASSERT_EQ(labelled(ws, "1"), "拟") << ws.describe();

        // The preferences program turns the promotion of learned words off: 拟 goes back among
        // the rest.
        server.write_config(R"({"input_mode": 3, "frequency": {"in_row_promotion": {"enabled": false}}})");
        switch (k.trigger) {
        case Trigger::StartSession: call(c, MessageType::StartSession); break;
        case Trigger::FocusIn:
            call(c, MessageType::FocusOut);
            InProcessServer::advance(300ms);
            call(c, MessageType::FocusIn);
            break;
        case Trigger::PreheatWatch:
            std::ofstream(server.folders().data() / "preheat_request") << "status";
            preheat_watch_cycle(server.folders().data(), server.state());
            break;
        case Trigger::ConfigWatch: ASSERT_TRUE(config_watch_cycle(server.state())); break;
        case Trigger::TrayReload: call(c, MessageType::TrayCommand, 40002); break;
        }
        // The window as the user sees it before the next key.
        call(c, MessageType::QueryStatus);
        for (const auto& m : window.news()) ASSERT_TRUE(ws.apply(m));
        const auto shown = labelled(ws, "1");
        ASSERT_TRUE(shown) << ws.describe();
        EXPECT_NE(*shown, "拟") << "the window still shows the rows from before the reload: " << ws.describe();

        const frontend::Reply chosen = call(c, MessageType::ProcessKeyEvent, '1');
        ASSERT_TRUE(chosen.commit);
        EXPECT_EQ(*chosen.commit, *shown) << "the digit committed another word than the one it labels";
        c.close();
    }
}

TEST(Reload, ABrokenFileIsOneLogLineAndThePreviousSettingsStay) {
    InProcessServer server("broken", R"({"input_mode": 3, "candidate_count": 7})");
    auto c = connect_server();
    // As long as a broken file stands: the watch every 2 s, sessions and focus changes.
    server.write_config(R"({"input_mode": 0, "candidate_count": 3,)");
    std::string log = logged([&] {
        for (int look = 0; look < 5; ++look) {
            EXPECT_FALSE(reload_config_if_changed(server.state()));
            call(c, MessageType::StartSession);
            call(c, MessageType::FocusIn);
        }
    });
    EXPECT_EQ(count_lines_with(log, "[CONFIG] 解析失败"), 1u) << log;
    EXPECT_EQ(count_lines_with(log, "[CONFIG] 解析失败，保留之前的配置: "), 1u) << log;
    EXPECT_EQ(count_lines_with(log, "[CONFIG] sync_atomic_config"), 2u) << "the file was read again: " << log;
    EXPECT_EQ(get_input_mode(), InputMode::Pinyin);
    EXPECT_EQ(get_candidate_count(), 7);

    // Saved again, still broken: one line more. Mended: read and applied.
    server.write_config(R"({"input_mode": 0, "candidate_count": 3,,)");
    log = logged([&] {
        for (int look = 0; look < 5; ++look) EXPECT_FALSE(reload_config_if_changed(server.state()));
    });
    EXPECT_EQ(count_lines_with(log, "[CONFIG] 解析失败，保留之前的配置: "), 1u) << log;
    server.write_config(R"({"input_mode": 0, "candidate_count": 3})");
    EXPECT_TRUE(reload_config_if_changed(server.state()));
    EXPECT_EQ(get_input_mode(), InputMode::Wubi86);
    EXPECT_EQ(get_candidate_count(), 3);
    c.close();
}

TEST(Window, RefreshUpdatesOrHidesAndTheCaretMovesIt) {
    InProcessServer server("win");
    Window window(platform::current_process_id());
    auto c = connect_server();

    EngineOutput shown;
    shown.preedit = "ni";
    shown.rows = {DisplayRow{"拼音", {"1.你", "2.泥"}}};
    refresh_candidate_window(server.state(), shown);
    auto got = window.news();
    ASSERT_EQ(got.size(), 1u);
    frontend::WindowState ws;
    ASSERT_TRUE(ws.apply(got[0]));
    EXPECT_TRUE(ws.shown());
    EXPECT_NE(got[0].find("\"x\":0,\"y\":0"), std::string::npos) << got[0];

    // A new caret position shows the same rows there; the same position again sends nothing.
    EXPECT_EQ(call(c, MessageType::UpdateInputPos, 0x00064064).value, 0u);
    EXPECT_EQ(call(c, MessageType::QueryStatus).value, 0u);
    got = window.news();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"x\":100,\"y\":105"), std::string::npos) << got[0];
    call(c, MessageType::UpdateInputPos, 0x00064064);
    call(c, MessageType::QueryStatus);
    EXPECT_TRUE(window.news().empty());

    // A preedit without rows hides; the rare-font hint alone shows.
    EngineOutput bare;
    bare.preedit = "xq";
    refresh_candidate_window(server.state(), bare);
    got = window.news();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(ws.apply(got[0]));
    EXPECT_FALSE(ws.shown());
    bare.rare_font_hint = true;
    refresh_candidate_window(server.state(), bare);
    got = window.news();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(ws.apply(got[0]));
    EXPECT_TRUE(ws.shown());

    // FocusOut hides it after the reply; the tray's hint follows its reply too.
    call(c, MessageType::FocusOut);
    EXPECT_EQ(call(c, MessageType::TrayCommand, 41001).value, 1u);
    call(c, MessageType::QueryStatus);
    got = window.news();
    ASSERT_EQ(got.size(), 2u);
    ASSERT_TRUE(ws.apply(got[0]));
    EXPECT_FALSE(ws.shown());
    auto hint = ws.apply(got[1]);
    ASSERT_TRUE(hint);
    EXPECT_EQ(*hint, "全");
    EXPECT_TRUE(server.state().full_width.load());
    c.close();
}

TEST(Tray, FixedCommands) {
    InProcessServer server("tray", R"({"input_mode": 0, "enabled_modes": ["wubi86", "pinyin"]})");
    auto c = connect_server();

    // 40002 rereads config.json and applies it, whatever its time.
    server.write_config_same_time(R"({"input_mode": 3, "enabled_modes": ["wubi86", "pinyin"]})");
    EXPECT_EQ(call(c, MessageType::TrayCommand, 40002).value, 1u);
    EXPECT_EQ(settings_snapshot(*server.state().engine).input_mode, InputMode::Pinyin);

    // A mode switch from the menu: saved, input dropped, shown as checked.
    server.type("ni");
    EXPECT_EQ(call(c, MessageType::TrayCommand, 41100).value, 1u);
    EXPECT_EQ(get_input_mode(), InputMode::Wubi86);
    EXPECT_EQ(server.input(), "");
    auto menu = call(c, MessageType::QueryMenu).menu;
    std::vector<std::string> modes;
    for (const auto& item : menu) {
        if (item.number >= 41100 && item.number <= 41105) modes.push_back(item.flag + item.text);
    }
    EXPECT_EQ(modes, (std::vector<std::string>{"c五笔86", "拼音"}));
    // A mode that is not enabled changes nothing.
    EXPECT_EQ(call(c, MessageType::TrayCommand, 41105).value, 1u);
    EXPECT_EQ(get_input_mode(), InputMode::Wubi86);

    // The preferences, from the program folder, with the page asked for.
    const fs::path started = server.folders().scratch().path() / "prefs-started.txt";
    const fs::path prefs = server.folders().program() / "zelm-prefs";
    ASSERT_TRUE(platform::replace_file(prefs, "#!/bin/sh\necho \"[$*]\" >> '" + started.string() + "'\n"));
    fs::permissions(prefs, fs::perms::owner_all);
    EXPECT_EQ(call(c, MessageType::TrayCommand, 40008).value, 1u);
    EXPECT_TRUE(eventually([&] { return read_text(started) == "[]\n"; }));
    EXPECT_EQ(call(c, MessageType::TrayCommand, 40010).value, 1u);
    EXPECT_TRUE(eventually([&] { return read_text(started) == "[]\n[--tab dict]\n"; })) << read_text(started);
    c.close();
}

// What a tray toggle may change, as the server and its config.json hold it.
struct TraySnapshot {
    bool full_width = false;
    bool ascii_mode = false;
    bool name_mode = false;
    std::string input;
    std::size_t highlight = 0;
    std::size_t active_row = 0;
    std::vector<std::size_t> page_offsets;
    InputMode input_mode = InputMode::Wubi86;
    std::string file;  // config.json as it lies on disk
    bool operator==(const TraySnapshot&) const = default;
};

TraySnapshot tray_snapshot(InProcessServer& server) {
    ServerState& s = server.state();
    TraySnapshot t;
    t.full_width = s.full_width.load();
    t.ascii_mode = s.ascii_mode.load();
    {
        std::lock_guard lock(s.engine_lock);
        t.name_mode = s.engine->name_mode;
        t.input = s.engine->input;
    }
    t.highlight = s.highlight.load();
    t.active_row = s.active_row.load();
    {
        std::lock_guard lock(s.page_lock);
        t.page_offsets = s.page_offsets;
    }
    t.input_mode = get_input_mode();
    t.file = read_text(server.config_file());
    return t;
}

nlohmann::json config_on_disk(InProcessServer& server) {
    return nlohmann::json::parse(read_text(server.config_file()), nullptr, false);
}

// Something typed, a page turned and a candidate highlighted, for a mode switch to drop.
void start_composing(InProcessServer& server) {
    {
        std::lock_guard lock(server.state().engine_lock);
        reset_input(*server.state().engine);
    }
    server.type("ni");
    {
        std::lock_guard lock(server.state().page_lock);
        server.state().page_offsets = {5, 0};
    }
    server.state().highlight = 2;
    server.state().active_row = 1;
}

// Sends one tray command with the window held busy: the reply has to come without the
// window. Then the hint, if any, reaches the window once it is free.
std::optional<std::string> tray_hint(InProcessServer& server, frontend::ServerConnection& c, Window& window,
                                     std::uint32_t number) {
    CallResult r;
    {
        std::lock_guard busy(server.state().window_lock);
        r = c.call(make_request(MessageType::TrayCommand, number));
    }
    EXPECT_EQ(r.outcome, CallResult::Outcome::Reply) << number << ": the reply waited for the window " << r.error;
    EXPECT_EQ(r.reply.value, 1u) << number;
    // The next request on the connection is read after the hint went out.
    call(c, MessageType::QueryStatus);
    const auto got = window.news();
    if (got.empty()) return std::nullopt;
    EXPECT_EQ(got.size(), 1u) << number;
    frontend::WindowState ws;
    auto hint = ws.apply(got.back());
    EXPECT_TRUE(hint && *hint) << got.back();
    if (!hint || !*hint) return "(not a hint) " + got.back();
    return **hint;
}

TEST(Tray, TogglesChangeTheStateAndShowTheirHintAfterTheReply) {
    InProcessServer server("toggle", R"({"input_mode": 0, "enabled_modes": ["wubi86", "shuangpin"],
                                         "shuangpin_scheme": 1, "name_mode": true, "output_traditional": false})");
    Window window(platform::current_process_id());
    auto c = connect_server();
    using Change = void (*)(TraySnapshot&);
    struct Step {
        const char* name;
        std::uint32_t number;
        std::optional<std::string> hint;
        Change change;          // what the step does to the state; null for nothing
        bool file_rewritten;    // config.json is saved
        std::optional<bool> traditional_in_file;
        std::optional<int> mode_in_file;
    };
    const Step steps[] = {
        {"full width on", 41001, "全", [](TraySnapshot& t) { t.full_width = true; }, false, {}, {}},
        {"full width off again", 41001, "半", [](TraySnapshot& t) { t.full_width = false; }, false, {}, {}},
        {"name mode on, as the setting allows", 41002, "名", [](TraySnapshot& t) { t.name_mode = true; }, false, {}, {}},
        {"name mode off", 41002, "常", [](TraySnapshot& t) { t.name_mode = false; }, false, {}, {}},
        {"traditional output, saved", 41003, "繁", nullptr, true, true, {}},
        {"simplified output, saved", 41003, "简", nullptr, true, false, {}},
        {"double pinyin: saved, input and paging dropped", 41104, "双拼(紫光)",
         [](TraySnapshot& t) {
             t.input_mode = InputMode::Shuangpin;
             t.input.clear();
             t.highlight = 0;
             t.active_row = 0;
             t.page_offsets.clear();
         },
         true, false, 4},
        {"Wubi 86 and 98 together is no menu item", 41102, std::nullopt, nullptr, false, {}, {}},
        {"a mode that is not enabled", 41103, std::nullopt, nullptr, false, {}, {}},
        {"below the toggles", 41000, std::nullopt, nullptr, false, {}, {}},
        {"after the toggles", 41004, std::nullopt, nullptr, false, {}, {}},
        {"just below the modes", 41099, std::nullopt, nullptr, false, {}, {}},
        {"just above the modes", 41106, std::nullopt, nullptr, false, {}, {}},
        {"no command at all", 0, std::nullopt, nullptr, false, {}, {}},
        {"the largest number", 0xFFFFFFFFu, std::nullopt, nullptr, false, {}, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        start_composing(server);
        TraySnapshot expected = tray_snapshot(server);
        if (step.change) step.change(expected);
        EXPECT_EQ(tray_hint(server, c, window, step.number), step.hint);
        TraySnapshot now = tray_snapshot(server);
        if (step.file_rewritten) {
            EXPECT_NE(now.file, expected.file);
            const auto file = config_on_disk(server);
            ASSERT_TRUE(file.is_object()) << now.file;
            if (step.traditional_in_file) {
                EXPECT_EQ(file.value("output_traditional", !*step.traditional_in_file), *step.traditional_in_file);
            }
            if (step.mode_in_file) {
                EXPECT_EQ(file.value("input_mode", -1), *step.mode_in_file);
            }
            EXPECT_EQ(get_output_traditional(), step.traditional_in_file.value_or(get_output_traditional()));
            expected.file = now.file;
        }
        EXPECT_EQ(now, expected);
    }
    // The engine took the double-pinyin mode too.
    EXPECT_EQ(settings_snapshot(*server.state().engine).input_mode, InputMode::Shuangpin);

    // The numbers of others are left to the dispatch, untouched here.
    for (std::uint32_t number : {0u, 40001u, 40002u, 40008u, 40013u, 41000u, 41004u, 41099u, 41106u, 0xFFFFFFFFu}) {
        const TraySnapshot before = tray_snapshot(server);
        const TrayToggle t = apply_tray_toggle(server.state(), number);
        EXPECT_FALSE(t.handled) << number;
        EXPECT_FALSE(t.hint) << number;
        EXPECT_EQ(tray_snapshot(server), before) << number;
    }
    for (std::uint32_t number : {41102u, 41103u}) {
        const TraySnapshot before = tray_snapshot(server);
        const TrayToggle t = apply_tray_toggle(server.state(), number);
        EXPECT_TRUE(t.handled) << number;
        EXPECT_FALSE(t.hint) << number;
        EXPECT_EQ(tray_snapshot(server), before) << number;
    }
    c.close();
}

// With the name_mode setting off, the toggle shows the hint it was asked for and leaves
// name mode off.
TEST(Tray, NameModeStaysOffWhenTheSettingForbidsIt) {
    InProcessServer server("noname", R"({"name_mode": false})");
    Window window(platform::current_process_id());
    auto c = connect_server();
    for (int i = 0; i < 2; ++i) {
        const TraySnapshot before = tray_snapshot(server);
        EXPECT_EQ(tray_hint(server, c, window, 41002), "名");
        EXPECT_EQ(tray_snapshot(server), before);
    }
    // Allowed again by the file: the next toggle turns it on.
    server.write_config(R"({"name_mode": true})");
    call(c, MessageType::StartSession);
    EXPECT_EQ(tray_hint(server, c, window, 41002), "名");
    EXPECT_TRUE(tray_snapshot(server).name_mode);
    c.close();
}

TEST(Shutdown, SyncPreparationFlushesTheCountsAndHandsOutTheWriter) {
    InProcessServer server("prep");
    {
        std::lock_guard lock(server.state().engine_lock);
        set_word_count(*server.state().engine, "vb", "好", 3);
    }
    auto [store, sender] = prepare_sync(server.state());
    ASSERT_TRUE(store);
    EXPECT_EQ(store.get(), server.state().engine->store.get());
    // The writer needs no engine lock: the wait ends while a request holds it.
    std::lock_guard held(server.state().engine_lock);
    flush_learn_writer(sender);
    bool found = false;
    for (const auto& r : list_user_frequencies(*store)) found |= r.code == "vb" && r.word == "好" && r.use_count == 3;
    EXPECT_TRUE(found);
}

TEST(Shutdown, FlushWritesWhatWasLearned) {
    {
        InProcessServer server("flush");
        {
            std::lock_guard lock(server.state().engine_lock);
            set_word_count(*server.state().engine, "wq", "你", 7);
        }
        flush_before_exit(server.state());
        // Read back from the store itself, not the cache.
        auto records = list_user_frequencies(*server.state().engine->store);
        bool found = false;
        for (const auto& r : records) found |= r.code == "wq" && r.word == "你" && r.use_count == 7;
        EXPECT_TRUE(found);
    }
}

}  // namespace
}  // namespace zelm

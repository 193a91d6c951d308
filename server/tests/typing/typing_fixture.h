#pragma once
// A ServerState around a real engine on a small store: the candidate tests' Wubi codes and
// pinyin words, plus "shi" with fourteen characters (enough for several pages) and a
// second word under the Wubi code "wqvb". Keys go in as the front end sends them; time for
// the Shift taps comes from a clock the test moves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "config/accessors.h"
#include "dict/encoding.h"
#include "engine/learning.h"
#include "engine_output.h"
#include "key_handling.h"
#include "keys.h"
#include "page_rows.h"
#include "platform/clock.h"
#include "server_state.h"
#include "support/candidates_fixture.h"

namespace zelm::testing {

inline platform::MonotonicClock::time_point& fake_monotonic_time() {
    static platform::MonotonicClock::time_point now{std::chrono::hours(1)};
    return now;
}
inline platform::MonotonicClock::time_point fake_monotonic_now() { return fake_monotonic_time(); }

// Fourteen characters read shi, most frequent first.
inline const std::vector<std::string> SHI_WORDS = {"是", "时", "事", "市", "十", "使", "式",
                                                   "室", "世", "试", "视", "师", "石", "诗"};

class TypingTest : public CandidatesTest {
protected:
    void SetUp() override {
        CandidatesTest::SetUp();
        platform::set_monotonic_source_for_tests(&fake_monotonic_now);
    }
    void TearDown() override {
        platform::set_monotonic_source_for_tests(nullptr);
        if (state_) engine_ = std::move(state_->engine);
        state_.reset();
        CandidatesTest::TearDown();
    }

    // The store filled, config.json written and loaded, the engine opened into a new state.
    ServerState& start_server(const std::string& config_json) {
        fill_candidates_store(store_folder());
        prepare_store([](const DictStorage& s, lmdb::WriteTxn& txn) {
            ASSERT_TRUE(txn.put(s.pinyin, "shi", join_word_list(SHI_WORDS)));
            for (std::size_t i = 0; i < SHI_WORDS.size(); ++i) {
                ASSERT_TRUE(txn.put(s.freq_db, SHI_WORDS[i], encode_u32(static_cast<std::uint32_t>(90000 - i * 1000))));
            }
        });
        configure(config_json);
        Engine& e = open();
        reload_engine_config(e);
        state_ = std::make_unique<ServerState>();
        state_->engine = std::move(engine_);
        return *state_;
    }

    ServerState& state() { return *state_; }
    Engine& engine() { return *state_->engine; }

    EngineOutput press(std::uint32_t key, std::uint32_t mask = 0) { return process_key_event(*state_, key | mask); }
    EngineOutput release(std::uint32_t key, std::uint32_t mask = 0) {
        return process_key_event(*state_, key | mask | KEY_EVENT_RELEASE);
    }
    // Press and release; the output of the press.
    EngineOutput tap(std::uint32_t key, std::uint32_t mask = 0) {
        EngineOutput out = press(key, mask);
        release(key, mask);
        return out;
    }
    // Each character tapped; the output of the last press.
    EngineOutput type(std::string_view text) {
        EngineOutput out;
        for (char c : text) out = tap(static_cast<unsigned char>(c));
        return out;
    }
    void advance(std::chrono::milliseconds by) { fake_monotonic_time() += by; }

    // Taps the keys of a script, separated by spaces: a run of characters types each of
    // them; a named key ("Space", "Return", "Escape", "BackSpace", "Tab", "Left", "Right",
    // "Up", "Down", "PgUp", "PgDn") and a chord ("C-3", "S-A", "C-S-#", "A-a") is one tap.
    // Gives the output of every press.
    std::vector<EngineOutput> keys(std::string_view script) {
        std::vector<EngineOutput> outs;
        std::size_t at = 0;
        while (at < script.size()) {
            std::size_t end = script.find(' ', at);
            if (end == std::string_view::npos) end = script.size();
            std::string_view token = script.substr(at, end - at);
            at = end + 1;
            if (token.empty()) continue;
            std::uint32_t mask = 0;
            while (token.size() > 2 && token[1] == '-') {
                if (token[0] == 'C') mask |= CONTROL_BIT;
                else if (token[0] == 'S') mask |= SHIFT_BIT;
                else if (token[0] == 'A') mask |= ALT_BIT;
                else break;
                token.remove_prefix(2);
            }
            if (auto named = named_key(token)) {
                outs.push_back(tap(*named, mask));
            } else if (token == "【" || token == "】") {
                outs.push_back(tap(token == "【" ? 0x3010 : 0x3011, mask));
            } else {
                for (char c : token) outs.push_back(tap(static_cast<unsigned char>(c), mask));
            }
        }
        return outs;
    }

    static std::optional<std::uint32_t> named_key(std::string_view name) {
        static const std::vector<std::pair<std::string_view, std::uint32_t>> names = {
            {"Space", 0x20},       {"Return", KEY_RETURN}, {"Escape", KEY_ESCAPE}, {"BackSpace", KEY_BACKSPACE},
            {"Tab", KEY_TAB},      {"Left", KEY_LEFT},     {"Right", KEY_RIGHT},   {"Up", KEY_UP},
            {"Down", KEY_DOWN},    {"PgUp", KEY_PAGE_UP},  {"PgDn", KEY_PAGE_DOWN},
        };
        for (const auto& [n, k] : names) {
            if (n == name) return k;
        }
        return std::nullopt;
    }

    static constexpr std::uint32_t CONTROL_BIT = KEY_EVENT_CONTROL;
    static constexpr std::uint32_t SHIFT_BIT = KEY_EVENT_SHIFT;
    static constexpr std::uint32_t ALT_BIT = KEY_EVENT_ALT;

    std::unique_ptr<ServerState> state_;
};

// An output in one line: what a reader of the reply and the window would see.
// The commits of a run of outputs, joined by "|".
inline std::string commits(const std::vector<EngineOutput>& outs) {
    std::string s;
    for (const EngineOutput& o : outs) {
        if (!o.commit) continue;
        if (!s.empty()) s += "|";
        s += *o.commit;
    }
    return s;
}

inline const EngineOutput& back_of(const std::vector<EngineOutput>& outs) {
    static const EngineOutput none;
    return outs.empty() ? none : outs.back();
}

// The text of the i-th candidate of a display row, without its key.
inline std::string shown_text(const EngineOutput& out, std::size_t row, std::size_t i) {
    if (row >= out.rows.size() || i >= out.rows[row].candidates.size()) return "<none>";
    std::string text = out.rows[row].candidates[i];
    if (text.size() > 2 && text[1] == '.') text.erase(0, 2);
    return text;
}

inline std::string describe(const EngineOutput& out) {
    std::string s = out.eaten ? "taken" : "passed";
    if (out.commit) s += " commit=" + *out.commit;
    if (out.preedit) s += " preedit=" + *out.preedit;
    for (const DisplayRow& r : out.rows) {
        s += " [";
        if (!r.label.empty()) s += r.label + ":";
        for (std::size_t i = 0; i < r.candidates.size(); ++i) s += (i ? " " : "") + r.candidates[i];
        s += "]";
    }
    if (out.hint) s += " hint=" + *out.hint;
    for (const std::string& h : out.status_hints) s += " status=" + h;
    if (out.keep_window) s += " keep";
    return s;
}

inline constexpr std::uint32_t SHIFT = KEY_EVENT_SHIFT;
inline constexpr std::uint32_t CONTROL = KEY_EVENT_CONTROL;
inline constexpr std::uint32_t ALT = KEY_EVENT_ALT;
inline constexpr std::uint32_t CAPS = KEY_EVENT_CAPS_LOCK;
inline constexpr std::uint32_t SHIFT_L = 0xFFE1;
inline constexpr std::uint32_t CONTROL_L = 0xFFE3;

}  // namespace zelm::testing

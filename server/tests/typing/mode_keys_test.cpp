// The mode keys that process_key_event owns whatever mode is on: the Shift tap on the
// injected clock, Control+Space, Shift+Space and full-width English; and the bookkeeping
// of just_committed, after_digit and the composition after each key.
#include "typing_fixture.h"

namespace zelm::testing {
// This file's own helpers, apart from those of the other files of its test program,
// which is compiled as one translation unit.
namespace mode_keys_test {
namespace {

constexpr const char* WUBI86 = R"({"input_mode": 0})";

class ModeKeys : public TypingTest {
protected:
    // Shift down, `held` later up (with `release_mask`); the output of the release.
    EngineOutput shift_tap(std::chrono::milliseconds held, std::uint32_t release_mask = SHIFT) {
        press(SHIFT_L);
        advance(held);
        return release(SHIFT_L, release_mask);
    }
};

TEST_F(ModeKeys, ShiftTapWithinHalfASecondSwitches) {
    struct Case {
        std::chrono::milliseconds held;
        bool switches;
    };
    const Case cases[] = {{std::chrono::milliseconds(200), true},
                          {std::chrono::milliseconds(500), true},
                          {std::chrono::milliseconds(501), false},
                          {std::chrono::milliseconds(600), false}};
    start_server(WUBI86);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held.count());
        const bool before = state().ascii_mode;
        EngineOutput out = shift_tap(c.held);
        EXPECT_EQ(state().ascii_mode, before != c.switches);
        EXPECT_EQ(out.ascii_mode, state().ascii_mode);
        EXPECT_FALSE(out.eaten) << "a Shift is never taken";
        if (c.switches) {
            EXPECT_EQ(out.status_hints, std::vector<std::string>{state().ascii_mode ? "英" : "中"});
        } else {
            EXPECT_TRUE(out.status_hints.empty());
        }
    }
}

// Fault: a held Shift repeats its press, and every repeat restarted the tap, so releasing
// a Shift held for seconds switched the mode.
TEST_F(ModeKeys, HeldShiftIsNoTap) {
    start_server(WUBI86);
    press(SHIFT_L);
    for (int i = 0; i < 20; ++i) {
        advance(std::chrono::milliseconds(50));
        press(SHIFT_L, SHIFT);  // auto-repeat
    }
    advance(std::chrono::milliseconds(30));
    release(SHIFT_L, SHIFT);
    EXPECT_FALSE(state().ascii_mode);
}

TEST_F(ModeKeys, ShiftWithAnotherKeyIsNoTap) {
    start_server(R"({"input_mode": 0, "auto_english": {"shift_letter": false}})");
    // Shift+letter: the letter clears the pending tap.
    press(SHIFT_L);
    EXPECT_EQ(describe(tap('W', SHIFT)), "taken preedit=w [五笔86:1.人 2.你 3.们 4.仇 5.你好]");
    EngineOutput up = release(SHIFT_L, SHIFT);
    EXPECT_FALSE(state().ascii_mode);
    EXPECT_TRUE(up.keep_window) << "the window stays while there is input";
    // Shift released with Control held.
    EXPECT_FALSE(shift_tap(std::chrono::milliseconds(100), SHIFT | CONTROL).ascii_mode);
    EXPECT_FALSE(state().ascii_mode);
    // Shift, then Control pressed and both released.
    press(SHIFT_L);
    press(CONTROL_L, SHIFT);
    release(CONTROL_L, SHIFT | CONTROL);
    release(SHIFT_L, SHIFT);
    EXPECT_FALSE(state().ascii_mode);
    EXPECT_EQ(engine().input, "w");
}

TEST_F(ModeKeys, SwitchingToEnglishCommitsTheLetters) {
    start_server(WUBI86);
    keys("wq");
    EngineOutput out = shift_tap(std::chrono::milliseconds(100));
    EXPECT_EQ(describe(out), "taken commit=wq status=英");
    EXPECT_TRUE(out.ascii_mode);
    EXPECT_EQ(engine().input, "");
    EXPECT_EQ(describe(shift_tap(std::chrono::milliseconds(100))), "passed status=中");
    EXPECT_FALSE(state().ascii_mode);
}

TEST_F(ModeKeys, SwitchingInTheEnglishBufferCommitsIt) {
    start_server(WUBI86);
    keys("www . abc");
    EXPECT_EQ(describe(shift_tap(std::chrono::milliseconds(100))), "taken commit=www.abc status=英");
    EXPECT_FALSE(state().english_buffer_active);
}

TEST_F(ModeKeys, ControlSpaceSwitches) {
    start_server(WUBI86);
    const struct {
        std::uint32_t mask;
        bool switches;
    } cases[] = {{CONTROL, true}, {CONTROL | CAPS, true}, {CONTROL | ALT, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        const bool before = state().ascii_mode;
        EngineOutput out = tap(' ', c.mask);
        EXPECT_EQ(state().ascii_mode, before != c.switches);
        if (c.switches) {
            EXPECT_TRUE(out.eaten);
        }
    }
}

TEST_F(ModeKeys, ShiftSpaceSwitchesFullWidth) {
    start_server(WUBI86);
    keys("wq");
    EngineOutput out = tap(' ', SHIFT);
    EXPECT_EQ(describe(out), "taken preedit=wq [五笔86:1.你 2.仇 3.你好] status=全");
    EXPECT_TRUE(state().full_width);
    // Control+Shift+Space is the full-width switch too, not the mode switch.
    EXPECT_EQ(describe(tap(' ', SHIFT | CONTROL)), "taken preedit=wq [五笔86:1.你 2.仇 3.你好] status=半");
    EXPECT_FALSE(state().full_width);
    EXPECT_FALSE(state().ascii_mode);
}

TEST_F(ModeKeys, ShiftSpaceDisabledGoesToTheMode) {
    start_server(R"({"input_mode": 0, "full_half_method": "Disabled"})");
    keys("wq");
    EXPECT_EQ(describe(tap(' ', SHIFT)), "taken commit=你") << "Space of Chinese mode";
    EXPECT_FALSE(state().full_width);
    EXPECT_EQ(describe(tap(' ', SHIFT)), "passed");
}

TEST_F(ModeKeys, EnglishMode) {
    start_server(WUBI86);
    shift_tap(std::chrono::milliseconds(100));
    ASSERT_TRUE(state().ascii_mode);
    // Half width: nothing is taken.
    for (std::uint32_t key : {std::uint32_t{'a'}, std::uint32_t{' '}, std::uint32_t{','}, KEY_RETURN}) {
        EXPECT_EQ(describe(tap(key)), "passed") << key;
    }
    // Full width: printable ASCII commits its full-width form.
    tap(' ', SHIFT);
    ASSERT_TRUE(state().full_width);
    EXPECT_EQ(describe(tap('a')), "taken commit=ａ");
    EXPECT_EQ(describe(tap(' ')), "taken commit=\u3000");
    EXPECT_EQ(describe(tap('~')), "taken commit=～");
    EXPECT_EQ(describe(tap('a', ALT)), "passed");
    EXPECT_EQ(describe(tap('a', CONTROL)), "passed");
    EXPECT_EQ(describe(tap(KEY_RETURN)), "passed");
    EXPECT_TRUE(tap('a').ascii_mode);
}

TEST_F(ModeKeys, AutoEnglishInFullWidth) {
    start_server(WUBI86);
    tap(' ', SHIFT);
    EXPECT_EQ(describe(back_of(keys("wq S-A"))), "taken commit=你Ａ status=英");
    EXPECT_TRUE(state().ascii_mode);
}

TEST_F(ModeKeys, JustCommittedAndAfterDigit) {
    start_server(WUBI86);
    keys("wq Space");
    EXPECT_TRUE(state().just_committed);
    release('x');
    EXPECT_TRUE(state().just_committed) << "a release is no plain press";
    press(CONTROL_L);
    EXPECT_TRUE(state().just_committed) << "nor is a modifier key";
    keys("w");
    EXPECT_FALSE(state().just_committed);
    keys("Return");
    EXPECT_FALSE(state().just_committed) << "a raw commit learns nothing";

    press('1');
    EXPECT_TRUE(state().after_digit);
    release('1');
    release('a');
    EXPECT_TRUE(state().after_digit) << "releases leave it";
    EXPECT_EQ(describe(tap('.')), "passed");
    EXPECT_FALSE(state().after_digit);
    EXPECT_EQ(describe(tap('.')), "taken commit=。") << "only right after the digit";
}

// After a commit the learning context stays for the next key (word making reads it); a
// key let through to the application clears it.
TEST_F(ModeKeys, CompositionClearedAfterAPassedKey) {
    start_server(WUBI86);
    keys("wq Space");
    EXPECT_TRUE(engine().last_commit_text.has_value());
    keys("1");
    EXPECT_FALSE(engine().last_commit_text.has_value());
    keys("wq Space vb Space 1 C-=");
    EXPECT_EQ(state().made_word_length, 0u) << "the characters were forgotten";
}

// Unknown keysyms and releases of keys never pressed take nothing and leave the input;
// modifier bits beyond the five are ignored, so the key acts as itself.
TEST_F(ModeKeys, BadKeysAreHarmless) {
    start_server(WUBI86);
    const std::string rows = "preedit=wq [五笔86:1.你 2.仇 3.你好]";
    const struct {
        std::uint32_t event;
        std::string out;
        std::string input;
    } cases[] = {
        {0xFFFF, "passed " + rows, "wq"},
        {0x1234, "passed " + rows, "wq"},
        {0x0000, "passed " + rows, "wq"},
        {0xFE20 | KEY_EVENT_RELEASE, "passed keep", "wq"},
        {0xFFE9 | KEY_EVENT_RELEASE, "passed keep", "wq"},
        {0xFFFFFFFFu, "passed keep", "wq"},
        {'a' | 0x3F000000, "taken preedit=wqa [无匹配「wqa」 - 按 Enter 原样上屏]", "wqa"},
        {' ' | 0x00F00000, "taken commit=你", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        keys("Escape wq");
        EXPECT_EQ(describe(process_key_event(state(), c.event)), c.out);
        EXPECT_EQ(engine().input, c.input);
    }
}

}  // namespace
}  // namespace mode_keys_test
}  // namespace zelm::testing

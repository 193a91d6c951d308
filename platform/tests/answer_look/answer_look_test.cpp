// When a receive looks for its answer before it sleeps, and when it leaves looking alone.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "answer_look.h"

namespace zelm::platform {
namespace {

using namespace std::chrono_literals;

// How many receives in a row sleep at once after the looks so far.
int receives_that_sleep(ReceiveLook& book) {
    int n = 0;
    while (!book.take_turn()) {
        if (++n > 1000) break;
    }
    return n;
}

// Looks ending as the letters say (F found, E empty), each followed by the receives that
// sleep at once before the next look.
std::vector<int> sleeps_after(const std::string& looks) {
    ReceiveLook book;
    std::vector<int> sleeps;
    for (char c : looks) {
        book.ended(c == 'F' ? LookEnd::Found : LookEnd::Empty);
        sleeps.push_back(receives_that_sleep(book));
    }
    return sleeps;
}

TEST(ReceiveLookTest, OnlyEmptyLooksInARowPutReceivesToSleepAndAFoundAnswerStartsAfresh) {
    struct Case {
        const char* looks;
        std::vector<int> sleeps;
    };
    const Case cases[] = {
        // One empty look is chance.
        {"E", {0}},
        {"FEFEFEFE", {0, 0, 0, 0, 0, 0, 0, 0}},
        // Two in a row: two receives sleep, then twice as many after each further empty look,
        // never more than 16.
        {"EE", {0, 2}},
        {"EEEEEEE", {0, 2, 4, 8, 16, 16, 16}},
        // A found answer forgets the empty looks and the back-off.
        {"EEEEFE", {0, 2, 4, 8, 0, 0}},
        {"EEEEFEE", {0, 2, 4, 8, 0, 0, 2}},
        {"FFFF", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(sleeps_after(c.looks), c.sleeps) << c.looks;
}

TEST(CrowdingTest, TwoLongHandOversWithinASpellLeaveLooksAloneForASpell) {
    const auto t = LookClock::now();
    {
        Crowding crowding;
        EXPECT_FALSE(crowding.quiet(t));
        crowding.note(t);
        EXPECT_FALSE(crowding.quiet(t + 1ms)) << "once is chance";
        crowding.note(t + 150ms);
        EXPECT_TRUE(crowding.quiet(t + 151ms));
        EXPECT_TRUE(crowding.quiet(t + 349ms));
        EXPECT_FALSE(crowding.quiet(t + 351ms));
        // A third within the spell stretches it.
        crowding.note(t + 300ms);
        EXPECT_TRUE(crowding.quiet(t + 450ms));
        EXPECT_FALSE(crowding.quiet(t + 501ms));
    }
    {
        // Far apart they stay chance.
        Crowding crowding;
        for (int i = 0; i < 10; ++i) {
            crowding.note(t + i * 250ms);
            EXPECT_FALSE(crowding.quiet(t + i * 250ms + 1ms)) << i;
        }
    }
}

// A look after a send where nothing comes: it tries until its deadline, then ends (empty).
// Whether it looked at all.
bool look_in_vain(ReceiveLook& book) {
    Crowding crowding;  // a fresh one: a busy test machine must not silence the looks here
    book.note_send();
    AnswerLook look(book, true, LookClock::now() + 1ms, crowding);
    const bool opened = look.open();
    while (look.open()) look.missed();
    EXPECT_EQ(look.spent(), opened);
    return opened;
}

TEST(AnswerLookTest, LooksRightAfterASendAndSleepsAfterTwoEmptyLooksUntilOneFindsItsAnswer) {
    ReceiveLook book;
    book.set_poll(10'000'000);
    EXPECT_TRUE(look_in_vain(book));
    EXPECT_TRUE(look_in_vain(book)) << "one empty look is chance";
    // Two empty looks in a row: the next two receives sleep at once.
    for (int i = 0; i < 2; ++i) {
        Crowding crowding;
        book.note_send();
        AnswerLook skipped(book, true, std::nullopt, crowding);
        EXPECT_FALSE(skipped.open()) << i;
    }
    {
        Crowding crowding;
        book.note_send();
        AnswerLook look(book, true, std::nullopt, crowding);
        ASSERT_TRUE(look.open());
        look.found();
        EXPECT_FALSE(look.open());
        EXPECT_FALSE(look.spent());
    }
    // The found answer started afresh: one more empty look does not put receives to sleep.
    EXPECT_TRUE(look_in_vain(book));
    Crowding crowding;
    book.note_send();
    AnswerLook again(book, true, std::nullopt, crowding);
    EXPECT_TRUE(again.open());
}

TEST(AnswerLookTest, NeverLooksWithoutAPollTimeForAReceiveThatDoesNotWaitNorLongAfterTheSend) {
    Crowding crowding;
    ReceiveLook book;
    book.note_send();
    EXPECT_FALSE(AnswerLook(book, true, std::nullopt, crowding).open()) << "no poll time";
    book.set_poll(10'000'000);
    EXPECT_FALSE(AnswerLook(book, false, std::nullopt, crowding).open()) << "a receive that does not wait";
    EXPECT_FALSE(AnswerLook(book, true, LookClock::now() - 1ms, crowding).open()) << "a deadline already past";
    book.set_poll(100);
    book.note_send(LookClock::now() - 1s);
    EXPECT_FALSE(AnswerLook(book, true, std::nullopt, crowding).open()) << "long after the send";
    // Two long hand-overs of the processor in a row: nobody looks for a while.
    const auto now = LookClock::now();
    crowding.note(now);
    crowding.note(now);
    book.set_poll(10'000'000);
    book.note_send();
    EXPECT_FALSE(AnswerLook(book, true, std::nullopt, crowding).open()) << "crowded processors";
    Crowding calm;
    EXPECT_TRUE(AnswerLook(book, true, std::nullopt, calm).open());
    // A quick answer's look is short and goes on while the long ones are left alone.
    book.set_poll(50);
    book.note_send();
    EXPECT_TRUE(AnswerLook(book, true, std::nullopt, crowding).open());
}

}  // namespace
}  // namespace zelm::platform

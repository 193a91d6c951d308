// When a receive looks for its answer before it sleeps, and when it leaves looking alone.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "answer_look.h"

namespace zelm::platform {
namespace {

using namespace std::chrono_literals;

constexpr int MANY_PROCESSORS = 8;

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

// A look after a send where nothing comes: it tries until its deadline, then ends (empty).
// Whether it looked at all.
bool look_in_vain(ReceiveLook& book) {
    book.note_send();
    AnswerLook look(book, true, LookClock::now() + 1ms, MANY_PROCESSORS);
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
        book.note_send();
        AnswerLook skipped(book, true, std::nullopt, MANY_PROCESSORS);
        EXPECT_FALSE(skipped.open()) << i;
    }
    {
        book.note_send();
        AnswerLook look(book, true, std::nullopt, MANY_PROCESSORS);
        ASSERT_TRUE(look.open());
        look.found();
        EXPECT_FALSE(look.open());
        EXPECT_FALSE(look.spent());
    }
    // The found answer started afresh: one more empty look does not put receives to sleep.
    EXPECT_TRUE(look_in_vain(book));
    book.note_send();
    AnswerLook again(book, true, std::nullopt, MANY_PROCESSORS);
    EXPECT_TRUE(again.open());
}

TEST(AnswerLookTest, NeverLooksWithoutAPollTimeForAReceiveThatDoesNotWaitNorLongAfterTheSend) {
    ReceiveLook book;
    book.note_send();
    EXPECT_FALSE(AnswerLook(book, true, std::nullopt, MANY_PROCESSORS).open()) << "no poll time";
    book.set_poll(10'000'000);
    EXPECT_FALSE(AnswerLook(book, false, std::nullopt, MANY_PROCESSORS).open()) << "a receive that does not wait";
    EXPECT_FALSE(AnswerLook(book, true, LookClock::now() - 1ms, MANY_PROCESSORS).open()) << "a deadline already past";
    EXPECT_TRUE(AnswerLook(book, true, std::nullopt, MANY_PROCESSORS).open());
    book.set_poll(100);
    book.note_send(LookClock::now() - 1s);
    EXPECT_FALSE(AnswerLook(book, true, std::nullopt, MANY_PROCESSORS).open()) << "long after the send";
}

TEST(AnswerLookTest, OnTwoProcessorsOnlyQuickAnswersAreLookedFor) {
    ReceiveLook book;
    // The sends are stamped ahead, so that a slow test machine cannot let the short look's
    // time pass before it begins.
    struct Case {
        int poll_us;
        int processors;
        bool looks;
    };
    const Case cases[] = {
        {100, 1, true}, {100, 2, true}, {100, 8, true},
        {101, 1, false}, {101, 2, false}, {101, 3, true},
        {300, 2, false}, {300, 4, true},
    };
    for (const Case& c : cases) {
        book.set_poll(c.poll_us);
        book.note_send(LookClock::now() + 10s);
        EXPECT_EQ(AnswerLook(book, true, std::nullopt, c.processors).open(), c.looks)
            << c.poll_us << " us on " << c.processors;
    }
}

}  // namespace
}  // namespace zelm::platform

// Message pipes between real ends, the same on every system: whole messages, cuts, ends,
// time-outs, the non-blocking mode, names, and a name that a live server keeps.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/pipe.h"
#include "platform/process.h"
#include "support/scratch_folder.h"

namespace zelm::platform {
namespace {

struct Pair {
    PipeListener listener;
    PipeChannel client;
    PipeChannel server;
};

// A connected pair. A connect completes as soon as the listener queues it, so one thread
// can play both ends.
Pair connected(const std::string& name) {
    Pair p;
    auto listener = PipeListener::listen(name);
    EXPECT_TRUE(listener.has_value()) << listener.error().text;
    p.listener = std::move(*listener);
    auto client = connect_pipe(name);
    EXPECT_TRUE(client.has_value()) << client.error().text;
    p.client = std::move(*client);
    auto server = p.listener.accept(2000);
    EXPECT_TRUE(server.has_value()) << server.error().text;
    p.server = std::move(*server);
    return p;
}

class PipeTest : public ::testing::Test {
protected:
    testing::ScratchFolder scratch_{"pipe"};
};

TEST_F(PipeTest, MessagesArriveWholeAndOneLongerThanTheBufferIsCut) {
    Pair p = connected("ZelmIME");
    const std::string long_message(5000, 'x');
    ASSERT_TRUE(p.client.send("hello").has_value());
    ASSERT_TRUE(p.client.send("").has_value());
    ASSERT_TRUE(p.client.send(long_message).has_value());
    ASSERT_TRUE(p.client.send("after").has_value());

    struct Expect {
        std::string bytes;
        std::size_t full_length;
        bool cut;
    };
    const Expect expected[] = {
        {"hello", 5, false},
        {"", 0, false},  // an empty message, not the end of the pipe
        {std::string(4096, 'x'), 5000, true},
        {"after", 5, false},  // the cut message's rest was dropped, not left for the next receive
    };
    for (const auto& e : expected) {
        auto got = p.server.receive(4096);
        ASSERT_TRUE(got.has_value()) << got.error().text;
        EXPECT_EQ(got->bytes, e.bytes);
        EXPECT_EQ(got->full_length, e.full_length);
        EXPECT_EQ(got->cut(), e.cut);
    }
}

TEST_F(PipeTest, LargeLimitTakesLargeMessagesWhole) {
    Pair p = connected("big");
    std::string message(150000, 'y');
    message.back() = 'z';
    // A message over the pipe's buffer waits for its reader (named pipes): send it from a
    // thread of its own.
    std::thread sender([&] {
        EXPECT_TRUE(p.server.send(message).has_value());
        EXPECT_TRUE(p.server.send("short").has_value());
    });
    auto got = p.client.receive(1 << 20);
    sender.join();
    ASSERT_TRUE(got.has_value()) << got.error().text;
    EXPECT_EQ(got->bytes, message);
    auto small = p.client.receive(1 << 20);
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->bytes, "short");
    EXPECT_EQ(small->bytes.capacity() < 100000, true) << "a short message must not cost the whole limit";
}

TEST_F(PipeTest, EndOfThePipeIsReportedAndSendingIntoItRaisesNoSignal) {
    Pair p = connected("end");
    ASSERT_TRUE(p.client.send("last").has_value());
    p.client.close();
    auto last = p.server.receive(4096);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->bytes, "last");
    auto end = p.server.receive(4096);
    ASSERT_FALSE(end.has_value());
    EXPECT_EQ(end.error().kind, PipeFailure::Closed);
    // Without MSG_NOSIGNAL this send would end the test process with SIGPIPE.
    auto sent = p.server.send("anyone?");
    ASSERT_FALSE(sent.has_value());
    EXPECT_EQ(sent.error().kind, PipeFailure::Closed);
}

TEST_F(PipeTest, ReceiveTimesOutOrFailsAtOnceWhenNonBlocking) {
    Pair p = connected("quiet");
    p.server.set_timeout(50);
    auto waited = p.server.receive(4096);
    ASSERT_FALSE(waited.has_value());
    EXPECT_EQ(waited.error().kind, PipeFailure::TimedOut);
    auto ready = p.server.wait_readable(20);
    ASSERT_FALSE(ready.has_value());
    EXPECT_EQ(ready.error().kind, PipeFailure::TimedOut);

    p.server.set_nonblocking(true);
    auto none = p.server.receive(4096);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().kind, PipeFailure::WouldBlock);

    ASSERT_TRUE(p.client.send("now").has_value());
    EXPECT_TRUE(p.server.wait_readable(1000).has_value());
    auto got = p.server.receive(4096);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->bytes, "now");
}

// A blocking receive waits out its time-out, small limit or large, and a later receive
// under another time-out, or none, waits by that one: a message sent after the first
// time-out is taken whole by a receive without a limit.
TEST_F(PipeTest, TimedReceivesKeepToTheTimeOutOfTheirOwnCall) {
    using Clock = std::chrono::steady_clock;
    Pair p = connected("timed");
    struct Case {
        int timeout_ms;
        std::size_t limit;
    };
    for (const Case c : {Case{80, 4096}, Case{30, 1 << 20}, Case{120, 1 << 20}, Case{1, 4096}}) {
        p.client.set_timeout(c.timeout_ms);
        const auto start = Clock::now();
        auto waited = p.client.receive(c.limit);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        ASSERT_FALSE(waited.has_value()) << c.timeout_ms;
        EXPECT_EQ(waited.error().kind, PipeFailure::TimedOut) << waited.error().text;
        EXPECT_GE(took, c.timeout_ms - 1) << c.timeout_ms;
        EXPECT_LT(took, c.timeout_ms + 1000) << c.timeout_ms;
    }

    p.client.set_timeout(WAIT_FOREVER);
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        (void)p.server.send("late");
    });
    auto got = p.client.receive(1 << 20);
    late.join();
    ASSERT_TRUE(got.has_value()) << got.error().text;
    EXPECT_EQ(got->bytes, "late");
    p.client.set_timeout(2000);
    ASSERT_TRUE(p.server.send("soon").has_value());
    auto soon = p.client.receive(4096);
    ASSERT_TRUE(soon.has_value()) << soon.error().text;
    EXPECT_EQ(soon->bytes, "soon");
}

TEST_F(PipeTest, NonBlockingSendIntoAFullPipeFailsAtOnceAndATimedSendTimesOut) {
    Pair p = connected("full");
    p.client.set_nonblocking(true);
    const std::string chunk(4096, 'c');
    bool refused = false;
    int sent = 0;
    // The server never reads: the pipe fills after some hundred kilobytes.
    for (; sent < 100000 && !refused; ++sent) {
        auto r = p.client.send(chunk);
        if (!r) {
            ASSERT_EQ(r.error().kind, PipeFailure::WouldBlock) << r.error().text;
            refused = true;
        }
    }
    ASSERT_TRUE(refused) << "the pipe never filled after " << sent << " messages";
    p.client.set_nonblocking(false);
    p.client.set_timeout(100);
    auto timed = p.client.send(chunk);
    ASSERT_FALSE(timed.has_value());
    EXPECT_EQ(timed.error().kind, PipeFailure::TimedOut);
    // Once the server reads, there is room again.
    ASSERT_TRUE(p.server.receive(4096).has_value());
    ASSERT_TRUE(p.server.receive(4096).has_value());
    EXPECT_TRUE(p.client.send(chunk).has_value());
}

TEST_F(PipeTest, ConnectToAFullQueueFailsAtOnceWhenNonBlockingAndTimesOutOtherwise) {
    auto listener = PipeListener::listen("busy", 0);
    ASSERT_TRUE(listener.has_value()) << listener.error().text;
    std::vector<PipeChannel> waiting;
    bool refused = false;
    for (int i = 0; i < 16 && !refused; ++i) {
        auto c = connect_pipe("busy", ConnectOptions{.timeout_ms = WAIT_FOREVER, .nonblocking = true});
        if (c) {
            waiting.push_back(std::move(*c));
        } else {
            ASSERT_EQ(c.error().kind, PipeFailure::WouldBlock) << c.error().text;
            refused = true;
        }
    }
    ASSERT_TRUE(refused);
    auto timed = connect_pipe("busy", ConnectOptions{.timeout_ms = 100});
    ASSERT_FALSE(timed.has_value());
    EXPECT_EQ(timed.error().kind, PipeFailure::TimedOut);
}

TEST_F(PipeTest, BothEndsKnowTheOtherProcess) {
    Pair p = connected("who");
    EXPECT_EQ(p.client.peer().pid, current_process_id());
    EXPECT_EQ(p.server.peer().pid, current_process_id());
}

TEST_F(PipeTest, NobodyServesAMissingName) {
    auto c = connect_pipe("nobody-here");
    ASSERT_FALSE(c.has_value());
    EXPECT_EQ(c.error().kind, PipeFailure::Missing);
}

TEST_F(PipeTest, ALiveServersNameIsNotTakenOverAndGoesWithItsListener) {
    auto first = PipeListener::listen("ZelmIME");
    ASSERT_TRUE(first.has_value()) << first.error().text;
    auto second = PipeListener::listen("ZelmIME");
    ASSERT_FALSE(second.has_value()) << "a live server's name must not be taken over";
    EXPECT_EQ(second.error().kind, PipeFailure::Error);
    // The first one still serves, and a client reaches it.
    auto client = connect_pipe("ZelmIME", ConnectOptions{.timeout_ms = 2000});
    ASSERT_TRUE(client.has_value()) << client.error().text;
    ASSERT_TRUE(client->send("ping").has_value());
    // On Linux the second listen looked for a live server by connecting to it: that look
    // is accepted first and has nothing to say.
    PipeResult<PipeChannel> served;
    PipeResult<ReceivedMessage> ping;
    for (int tries = 0; tries < 2; ++tries) {
        served = first->accept(2000);
        ASSERT_TRUE(served.has_value()) << served.error().text;
        ping = served->receive(64);
        if (ping) break;
    }
    ASSERT_TRUE(ping.has_value()) << ping.error().text;
    EXPECT_EQ(ping->bytes, "ping");

    first->close();
    // Nobody is served any more: the name is gone (sockets), or only the instance of the
    // accepted channel is left, and it is taken (named pipes).
    auto late = connect_pipe("ZelmIME", ConnectOptions{.timeout_ms = 0, .nonblocking = true});
    ASSERT_FALSE(late.has_value());
    EXPECT_TRUE(late.error().kind == PipeFailure::Missing || late.error().kind == PipeFailure::WouldBlock)
        << late.error().text;
    // A channel accepted before the close lives on.
    ASSERT_TRUE(served->send("pong").has_value());
    auto pong = client->receive(64);
    ASSERT_TRUE(pong.has_value()) << pong.error().text;
    EXPECT_EQ(pong->bytes, "pong");
    served->close();
    client->close();
    EXPECT_EQ(connect_pipe("ZelmIME").error().kind, PipeFailure::Missing);
    auto again = PipeListener::listen("ZelmIME");
    EXPECT_TRUE(again.has_value()) << again.error().text;
}

TEST_F(PipeTest, BadNamesAreErrors) {
    for (const char* name : {"", "a/b", "..", "."}) {
        auto l = PipeListener::listen(name);
        ASSERT_FALSE(l.has_value()) << "'" << name << "'";
        EXPECT_EQ(l.error().kind, PipeFailure::Error);
        auto c = connect_pipe(name);
        ASSERT_FALSE(c.has_value());
        EXPECT_EQ(c.error().kind, PipeFailure::Error);
    }
}

TEST_F(PipeTest, EachRuntimeFolderIsAWorldOfItsOwn) {
    auto here = PipeListener::listen("ZelmIME");
    ASSERT_TRUE(here.has_value()) << here.error().text;
    ASSERT_TRUE(connect_pipe("ZelmIME").has_value());
    scratch_.env().set("ZELM_RUNTIME_DIR", (scratch_.path() / "run2").string());
    auto there = connect_pipe("ZelmIME");
    ASSERT_FALSE(there.has_value());
    EXPECT_EQ(there.error().kind, PipeFailure::Missing);
    EXPECT_TRUE(PipeListener::listen("ZelmIME").has_value()) << "the other folder's name is free";
}

TEST_F(PipeTest, AMessageWaitedForIsStillReceivedWholeAfterTheWait) {
    Pair p = connected("wait");
    const std::string long_message(9000, 'w');
    ASSERT_TRUE(p.client.send("").has_value());
    ASSERT_TRUE(p.client.send(long_message).has_value());
    ASSERT_TRUE(p.client.send("tail").has_value());
    // Waiting looks, it does not take: an empty message and a long one come out as sent.
    ASSERT_TRUE(p.server.wait_readable(1000).has_value());
    ASSERT_TRUE(p.server.wait_readable(1000).has_value());
    auto empty = p.server.receive(4096);
    ASSERT_TRUE(empty.has_value()) << empty.error().text;
    EXPECT_EQ(empty->bytes, "");
    ASSERT_TRUE(p.server.wait_readable(1000).has_value());
    auto whole = p.server.receive(1 << 20);
    ASSERT_TRUE(whole.has_value()) << whole.error().text;
    EXPECT_EQ(whole->bytes, long_message);
    ASSERT_TRUE(p.server.wait_readable(1000).has_value());
    auto cut = p.server.receive(2);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->bytes, "ta");
    EXPECT_EQ(cut->full_length, 4u);
    // The end of the pipe counts as readable, and the receive reports it.
    p.client.close();
    ASSERT_TRUE(p.server.wait_readable(1000).has_value());
    auto end = p.server.receive(4096);
    ASSERT_FALSE(end.has_value());
    EXPECT_EQ(end.error().kind, PipeFailure::Closed);
}

// A channel that looks for its answer before it sleeps is still a plain channel: answers
// of every kind arrive whole and in order (an empty one is not the end, a cut one leaves
// no rest behind), the end of the pipe is reported, and the look never outlasts the
// receive's own time-out nor makes a non-blocking receive wait. The look is made far
// longer than any answer takes, so every receive here goes through it.
TEST_F(PipeTest, AChannelThatLooksForItsAnswerKeepsToEveryRuleOfReceive) {
    using Clock = std::chrono::steady_clock;
    constexpr int LONG_LOOK_US = 2'000'000;
    Pair p = connected("looks");
    p.client.set_receive_poll(LONG_LOOK_US);
    p.server.set_receive_poll(LONG_LOOK_US);
    p.client.set_timeout(10'000);

    struct Answer {
        std::string bytes;
        std::size_t limit;
        std::string expected;
        std::size_t full_length;
    };
    std::string big(150000, 'b');
    big.back() = 'e';
    const Answer answers[] = {
        {"one", 4096, "one", 3},
        {"", 4096, "", 0},
        {std::string(9000, 'c'), 4096, std::string(4096, 'c'), 9000},
        {"after the cut", 4096, "after the cut", 13},
        {big, 1 << 20, big, big.size()},
        {"short", 1 << 20, "short", 5},
        {big, 100000, big.substr(0, 100000), big.size()},
        {"after the large cut", 100000, "after the large cut", 19},
        {big, 4 << 20, big, big.size()},
        {"", 4 << 20, "", 0},
    };
    // The answering end looks for each request right after its previous answer, then
    // closes after the last one while the asking end looks for that answer.
    std::thread answering([&] {
        for (const Answer& a : answers) {
            auto request = p.server.receive(4096);
            ASSERT_TRUE(request.has_value()) << request.error().text;
            ASSERT_TRUE(p.server.send(a.bytes).has_value());
        }
        auto last = p.server.receive(4096);
        ASSERT_TRUE(last.has_value()) << last.error().text;
        EXPECT_EQ(last->bytes, "bye");
        p.server.close();
    });
    for (const Answer& a : answers) {
        ASSERT_TRUE(p.client.send("ask").has_value());
        auto got = p.client.receive(a.limit);
        ASSERT_TRUE(got.has_value()) << got.error().text;
        EXPECT_EQ(got->bytes, a.expected);
        EXPECT_EQ(got->full_length, a.full_length);
    }
    ASSERT_TRUE(p.client.send("bye").has_value());
    auto end = p.client.receive(4096);
    answering.join();
    ASSERT_FALSE(end.has_value());
    EXPECT_EQ(end.error().kind, PipeFailure::Closed);

    Pair q = connected("unanswered");
    q.client.set_receive_poll(LONG_LOOK_US);
    for (const std::size_t limit : {std::size_t{4096}, std::size_t{1} << 20}) {
        q.client.set_timeout(50);
        ASSERT_TRUE(q.client.send("anyone?").has_value());
        const auto start = Clock::now();
        auto waited = q.client.receive(limit);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        ASSERT_FALSE(waited.has_value());
        EXPECT_EQ(waited.error().kind, PipeFailure::TimedOut) << waited.error().text;
        EXPECT_GE(took, 49) << limit;
        EXPECT_LT(took, 1000) << "the look outlasted the time-out, limit " << limit;

        q.client.set_nonblocking(true);
        ASSERT_TRUE(q.client.send("anyone?").has_value());
        const auto at_once = Clock::now();
        auto none = q.client.receive(limit);
        ASSERT_FALSE(none.has_value());
        EXPECT_EQ(none.error().kind, PipeFailure::WouldBlock);
        EXPECT_LT(Clock::now() - at_once, std::chrono::milliseconds(1000)) << "a non-blocking receive waited";
        q.client.set_nonblocking(false);
    }
    // What came after the looks gave up is still there, in order.
    ASSERT_TRUE(q.server.send("late").has_value());
    q.client.set_timeout(2000);
    auto late = q.client.receive(4096);
    ASSERT_TRUE(late.has_value()) << late.error().text;
    EXPECT_EQ(late->bytes, "late");
}

}  // namespace
}  // namespace zelm::platform

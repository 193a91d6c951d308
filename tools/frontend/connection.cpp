/*
 * Carries requests and replies over platform pipe channels. Both connect functions open a channel,
 * set its time-out and move it into the object that owns it from then on.
 * ServerConnection::call_frame sets how long to poll, sends the frame and lets read_reply fetch
 * and check one reply; pipe failures and grammar errors both come back as a CallResult.
 * WindowTap::query sends one packet and gathers packets until an empty one. A caller of send_raw
 * has to fetch the reply with read_reply before the next call, or that call reads the older reply.
 */
#include "connection.h"

namespace zelm::frontend {

using platform::PipeFailure;

platform::PipeResult<ServerConnection> ServerConnection::connect(std::string_view pipe_name, int timeout_ms) {
    auto channel = platform::connect_pipe(pipe_name, platform::ConnectOptions{.timeout_ms = timeout_ms});
    if (!channel) return std::unexpected(channel.error());
    // The option above covers the connecting only; this sets the limit for what is sent and
    // received later.
    channel->set_timeout(timeout_ms);
    return ServerConnection(std::move(*channel));
}

platform::PipeResult<void> ServerConnection::send_raw(std::string_view frame) { return channel_.send(frame); }

CallResult ServerConnection::read_reply(ReplyForm form) {
    CallResult result;
    auto got = channel_.receive(MAX_REPLY_BYTES);
    if (!got) {
        switch (got.error().kind) {
        case PipeFailure::Closed:
            result.outcome = CallResult::Outcome::Closed;
            break;
        case PipeFailure::TimedOut:
            result.outcome = CallResult::Outcome::TimedOut;
            break;
        default:
            // The outcome stays at its initial value, Error, so only the text is needed; the same
            // holds for the cut and the unparsable reply below.
            result.error = got.error().text;
            break;
        }
        return result;
    }
    // Checked before parsing, as a shortened text would be reported as a grammar error and hide
    // the real cause, its length.
    if (got->cut()) {
        result.error = "reply of " + std::to_string(got->full_length) + " bytes is too long";
        return result;
    }
    auto reply = parse_reply(form, got->bytes);
    if (!reply) {
        result.error = reply.error();
        return result;
    }
    result.outcome = CallResult::Outcome::Reply;
    result.reply = std::move(*reply);
    return result;
}

int reply_look_us(std::uint32_t msg) {
    if (answered_at_once(msg)) return QUICK_REPLY_LOOK_US;
    if (answered_by_engine(msg)) return ENGINE_REPLY_LOOK_US;
    // No looking at all: the receive sleeps at once. Kinds that neither list knows end here too.
    return 0;
}

CallResult ServerConnection::call_frame(std::string_view frame, ReplyForm form) {
    // The kind is the header's first u32, little-endian; a frame cut short is answered by
    // the server's closing the connection, not quickly.
    std::uint32_t msg = 0;
    // 12 bytes are the three u32 fields of a full header. The loop goes from the highest byte
    // down: 03 01 00 00 becomes 0x0103.
    if (frame.size() >= 12) {
        for (int i = 3; i >= 0; --i) msg = (msg << 8) | static_cast<unsigned char>(frame[static_cast<std::size_t>(i)]);
    }
    // Set for each call, since the channel keeps the value of the call before, and ahead of the
    // send, from which the look is counted.
    channel_.set_receive_poll(reply_look_us(msg));
    auto sent = channel_.send(frame);
    // After a failed send no reply is waited for; the failure is sorted into the same outcomes as
    // in read_reply.
    if (!sent) {
        CallResult result;
        if (sent.error().kind == PipeFailure::Closed) {
            result.outcome = CallResult::Outcome::Closed;
        } else if (sent.error().kind == PipeFailure::TimedOut) {
            result.outcome = CallResult::Outcome::TimedOut;
        } else {
            result.error = sent.error().text;
        }
        return result;
    }
    return read_reply(form);
}

std::string tap_name(long server_pid) { return "zelm-candidate-" + std::to_string(server_pid) + ".tap"; }

platform::PipeResult<WindowTap> WindowTap::connect(long server_pid, int timeout_ms) {
    auto channel = platform::connect_pipe(tap_name(server_pid), platform::ConnectOptions{.timeout_ms = timeout_ms});
    if (!channel) return std::unexpected(channel.error());
    channel->set_timeout(timeout_ms);
    return WindowTap(std::move(*channel));
}

platform::PipeResult<std::vector<std::string>> WindowTap::query() {
    if (auto sent = channel_.send("query"); !sent) return std::unexpected(sent.error());
    std::vector<std::string> messages;
    for (;;) {
        auto got = channel_.receive(MAX_REPLY_BYTES);
        // A failure part-way gives only the error; the messages gathered so far are dropped.
        if (!got) return std::unexpected(got.error());
        if (got->cut()) {
            return std::unexpected(platform::PipeError{PipeFailure::Error, "window message too long for the tap"});
        }
        // An empty packet ends the answer.
        if (got->bytes.empty()) return messages;
        messages.push_back(std::move(got->bytes));
    }
}

}  // namespace zelm::frontend

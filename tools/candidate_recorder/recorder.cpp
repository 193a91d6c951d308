#include "recorder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "platform/runtime_folder.h"

namespace zelm::recorder {
namespace {

using platform::PipeFailure;

constexpr std::size_t MAX_MESSAGE = 1 << 20;
constexpr int POLL_MS = 200;
// How long a window connection's reader waits for a message before it looks again; a tap
// query waits for two such looks at most.
constexpr int READ_POLL_MS = 20;
// The longest a tap query waits for the readers to look.
constexpr auto TAP_SETTLE_LIMIT = std::chrono::seconds(5);

struct WindowConnection {
    platform::PipeChannel channel;
    bool ended = false;      // the server closed it; its reader lets it go
    std::uint64_t looks = 0;  // how many times its reader has looked and taken what was there
};

class Recorder {
public:
    Recorder(RecorderOptions options, std::filesystem::path journal, platform::PipeListener& window_listener)
        : options_(std::move(options)), journal_(std::move(journal)), window_listener_(&window_listener) {}

    // Takes the server's connections. Accepting happens under the lock, and a tap query
    // accepts too, so that a connection made just before a query is read by that query.
    void serve_window() {
        while (!stopping_) {
            if (!window_listener_->wait_for_client(POLL_MS)) continue;
            std::lock_guard lock(mutex_);
            accept_waiting();
        }
    }

    void serve_tap(platform::PipeListener& listener) {
        while (!stopping_) {
            auto channel = listener.accept(POLL_MS);
            if (!channel) continue;
            auto tap = std::make_shared<platform::PipeChannel>(std::move(*channel));
            std::thread([this, tap] { answer_tap(*tap); }).detach();
        }
    }

    // Waits until the owner has ended or enough messages were recorded.
    void wait_for_end() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            stopped_.wait_for(lock, std::chrono::milliseconds(POLL_MS));
            if (options_.owner_pid && !platform::process_running(platform::ProcessId{*options_.owner_pid})) {
                stopping_ = true;
            }
        }
    }

    // Stops serving the window pipe; a tap query may still be under way.
    void close_window_pipe() {
        std::lock_guard lock(mutex_);
        window_listener_->close();
    }

private:
    // Only this thread reads its connection. A read under way belongs to the thread that
    // started it: Windows completes it within the sender's write, but wine completes it
    // only when that thread next waits, so a read started here and looked at from the tap's
    // thread can still show nothing long after the message was sent.
    void read_window(const std::shared_ptr<WindowConnection>& connection) {
        for (;;) {
            // Wait without the lock; then take what is there under it, so that the tap
            // never sees a message recorded out of order.
            auto ready = connection->channel.wait_readable(READ_POLL_MS);
            if (stopping_) return;
            std::lock_guard lock(mutex_);
            drain(*connection);
            ++connection->looks;
            if (!ready && ready.error().kind != PipeFailure::TimedOut) connection->ended = true;
            if (connection->ended) {
                connection->channel.close();
                connections_.remove(connection);
            }
            looked_.notify_all();
            if (connection->ended) return;
        }
    }

    // Waits until the reader of every window connection has looked at it twice since now:
    // the second look began after this call, so it found every message sent before it.
    // The mutex is held (through `lock`).
    void settle(std::unique_lock<std::mutex>& lock) {
        std::vector<std::pair<std::shared_ptr<WindowConnection>, std::uint64_t>> marks;
        for (const auto& connection : connections_) marks.emplace_back(connection, connection->looks + 2);
        looked_.wait_for(lock, TAP_SETTLE_LIMIT, [&] {
            return stopping_ || std::all_of(marks.begin(), marks.end(),
                                            [](const auto& m) { return m.first->ended || m.first->looks >= m.second; });
        });
    }

    void answer_tap(platform::PipeChannel& tap) {
        std::size_t cursor = 0;
        tap.set_timeout(3000);
        for (;;) {
            auto query = tap.wait_readable(POLL_MS);
            if (stopping_) return;
            if (!query && query.error().kind == PipeFailure::TimedOut) continue;
            if (!query || !tap.receive(MAX_MESSAGE)) return;
            std::vector<std::string> batch;
            {
                std::unique_lock lock(mutex_);
                if (!options_.stall) {
                    accept_waiting();
                    settle(lock);
                }
                batch.assign(messages_.begin() + static_cast<std::ptrdiff_t>(cursor), messages_.end());
                cursor = messages_.size();
            }
            for (const auto& m : batch) {
                if (m.empty()) continue;
                if (!tap.send(m)) return;
            }
            if (!tap.send("")) return;
        }
    }

    // Accepts every client that waits on the window pipe. The mutex is held.
    void accept_waiting() {
        for (;;) {
            auto channel = window_listener_->accept(0);
            if (!channel) {
                // Waiting no more, or another user's client that was turned away.
                if (channel.error().kind == PipeFailure::Refused) continue;
                return;
            }
            channel->set_nonblocking(true);
            auto connection = std::make_shared<WindowConnection>();
            connection->channel = std::move(*channel);
            connections_.push_back(connection);
            if (options_.stall) continue;  // held open, never read
            std::thread([this, connection] { read_window(connection); }).detach();
        }
    }

    // Takes every message waiting in one window connection. The mutex is held.
    void drain(WindowConnection& connection) {
        while (!connection.ended && !stopping_) {
            auto got = connection.channel.receive(MAX_MESSAGE);
            if (!got) {
                if (got.error().kind != PipeFailure::WouldBlock) connection.ended = true;
                return;
            }
            record(got->bytes);
        }
    }

    void record(const std::string& message) {
        std::string line;
        line.reserve(message.size() + 1);
        for (char c : message) {
            if (c == '\n') {
                line += "\\n";
            } else {
                line.push_back(c);
            }
        }
        line.push_back('\n');
        if (auto ok = platform::append_to_file(journal_, line); !ok) {
            platform::write_stderr_line("[zelm-candidate] " + ok.error());
        }
        messages_.push_back(message);
        if (options_.exit_after && messages_.size() >= *options_.exit_after) {
            stopping_ = true;
            stopped_.notify_all();
        }
    }

    RecorderOptions options_;
    std::filesystem::path journal_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    std::condition_variable looked_;  // a reader has looked at its connection
    std::atomic<bool> stopping_{false};
    std::list<std::shared_ptr<WindowConnection>> connections_;
    platform::PipeListener* window_listener_;
    std::vector<std::string> messages_;
};

std::optional<long> trailing_number(const std::string& name) {
    std::size_t start = name.size();
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    if (start == name.size() || name.size() - start > 9) return std::nullopt;
    return std::stol(name.substr(start));
}

std::optional<std::size_t> env_count(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    char* end = nullptr;
    unsigned long long n = std::strtoull(v, &end, 10);
    if (*end != '\0') return std::nullopt;
    return static_cast<std::size_t>(n);
}

}  // namespace

std::optional<RecorderOptions> options_from(int argc, char** argv, std::string* why) {
    if (argc != 2) {
        *why = "usage: zelm-candidate PIPE_NAME";
        return std::nullopt;
    }
    RecorderOptions options;
    options.pipe_name = argv[1];
    if (options.pipe_name.empty() || options.pipe_name.find('/') != std::string::npos) {
        *why = "invalid pipe name: " + options.pipe_name;
        return std::nullopt;
    }
    options.owner_pid = trailing_number(options.pipe_name);
    options.exit_after = env_count("ZELM_CANDIDATE_EXIT_AFTER");
    const char* stall = std::getenv("ZELM_CANDIDATE_STALL");
    options.stall = stall != nullptr && std::string(stall) == "1";
    return options;
}

int run_recorder(const RecorderOptions& options, const std::string& arguments_text) {
    auto folder = platform::runtime_folder();
    if (!folder) {
        platform::write_stderr_line("[zelm-candidate] " + folder.error());
        return 1;
    }
    platform::append_to_file(*folder / "zelm-candidate-starts.log",
                             std::to_string(platform::current_process_id()) + "\t" + arguments_text + "\n");
    auto window = platform::PipeListener::listen(options.pipe_name);
    if (!window) {
        platform::write_stderr_line("[zelm-candidate] " + window.error().text);
        return 1;
    }
    auto tap = platform::PipeListener::listen(options.pipe_name + ".tap");
    if (!tap) {
        platform::write_stderr_line("[zelm-candidate] " + tap.error().text);
        return 1;
    }
    Recorder recorder(options, *folder / (options.pipe_name + ".jsonl"), *window);
    std::thread window_thread([&] { recorder.serve_window(); });
    std::thread tap_thread([&] { recorder.serve_tap(*tap); });
    recorder.wait_for_end();
    window_thread.join();
    tap_thread.join();
    recorder.close_window_pipe();
    tap->close();
    // Readers may still wait on their connections; the process ends them with it.
    std::_Exit(0);
}

}  // namespace zelm::recorder

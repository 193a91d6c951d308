#pragma once
// What the server's tests run it on: a small shipped store built once per test program
// (a few Wubi and pinyin codes), a program folder holding it as data/zelm.lmdb with the
// candidate-window recorder as zelm-candidate, and zelm-server itself started as a child
// process on the scratch folder's data and runtime folders.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "build_store.h"
#include "connection.h"
#include "dict/storage.h"
#include "platform/files.h"
#include "platform/process.h"
#include "scratch_folder.h"

namespace zelm::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The shipped store's folder (holding data.mdb), built at the first call.
inline const fs::path& fixture_shipped_store() {
    struct Built {
        fs::path folder;
        Built() {
            folder = fs::temp_directory_path() / ("zt-shipped-" + std::to_string(platform::current_process_id()));
            fs::remove_all(folder);
            store_builder::BuildInput input;
            input.wubi86 = {{"a", {"工"}}, {"gg", {"一"}}, {"wq", {"你"}}, {"wqvb", {"你好"}}, {"vb", {"好"}}};
            input.wubi98 = {{"a", {"工"}}, {"gg", {"一"}}, {"wq", {"你"}}, {"vb", {"好"}}};
            input.pinyin = {{"ni", {"你", "泥"}}, {"hao", {"好", "号"}}, {"nihao", {"你好"}}, {"zhong", {"中"}}};
            auto built = store_builder::build_shipped_store(input, folder / "zelm.lmdb");
            if (!built) throw std::runtime_error("fixture store: " + built.error());
        }
        ~Built() { (void)platform::remove_all(folder); }
    };
    static const Built built;
    static const fs::path store = built.folder / "zelm.lmdb";
    return store;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        auto end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

inline std::size_t count_lines_with(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (const auto& l : lines_of(text)) n += l.find(part) != std::string::npos;
    return n;
}

// Waits up to `limit` for `done`.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = 20s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

// A scratch folder with a program folder (the fixture store, the recorder) pointed at by
// ZELM_PROGRAM_FOLDER, and the data folder APPDATA/Zelm.
class ServerFolders {
public:
    explicit ServerFolders(const std::string& tag, bool with_shipped_store = true) : scratch_(tag) {
        fs::create_directories(program());
        // Under the name the server looks for (with the system's program suffix, if any).
        fs::copy_file(ZELM_CANDIDATE_PROGRAM, recorder());
        if (with_shipped_store) {
            fs::create_directories(program() / "data" / "zelm.lmdb");
            fs::copy_file(fixture_shipped_store() / "data.mdb", shipped_data_file());
        }
        fs::create_directories(data());
        scratch_.env().set("ZELM_PROGRAM_FOLDER", program().string());
        scratch_.env().set("ZELM_APPS_USE_LIGHT_THEME", "1");
        scratch_.env().set("ZELM_KEY_DEBUG", std::nullopt);
        // A server that runs past its first update check asks this machine, never the
        // build's own address.
        scratch_.env().set("ZELM_UPDATE_BASE_URL", "http://127.0.0.1:9");
    }
    ~ServerFolders() {
        // The recorders of the servers this test started, and nothing else.
        (void)platform::end_processes_by_path(recorder());
        // A server run in this process keeps the store's shared lock until the process
        // ends; Windows keeps a folder holding an open file, so it is let go before the
        // scratch folder goes.
        release_store_shared_locks_within(scratch_.path());
    }

    fs::path program() const { return scratch_.path() / "prog"; }
    fs::path recorder() const { return program() / fs::path(ZELM_CANDIDATE_PROGRAM).filename(); }
    fs::path data() const { return scratch_.path() / "appdata" / "Zelm"; }
    fs::path store() const { return data() / "zelm.lmdb"; }
    fs::path shipped_data_file() const { return program() / "data" / "zelm.lmdb" / "data.mdb"; }
    fs::path log() const { return data() / "server.log"; }
    ScratchFolder& scratch() { return scratch_; }

private:
    ScratchFolder scratch_;
};

// zelm-server as a child process. Its standard error leads nowhere unless a file is given,
// so it logs to server.log; with a file it keeps its log there, as from a console.
class ServerProcess {
public:
    ServerProcess() = default;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess() { kill(); }

    bool start(const fs::path& stderr_file = {},
               platform::ChildStandardError no_file = platform::ChildStandardError::Null) {
        platform::SpawnOptions o;
        if (stderr_file.empty()) {
            o.standard_error = no_file;
        } else {
            o.standard_error = platform::ChildStandardError::File;
            o.standard_error_file = stderr_file;
        }
        auto pid = platform::spawn_process(ZELM_SERVER_PROGRAM, {}, o);
        if (!pid) {
            ADD_FAILURE() << pid.error();
            return false;
        }
        pid_ = *pid;
        return true;
    }

    // Starts the server and waits until its pipe answers.
    bool start_and_connect(const fs::path& stderr_file = {},
                           platform::ChildStandardError no_file = platform::ChildStandardError::Null) {
        if (!start(stderr_file, no_file)) return false;
        const bool up = eventually(
            [this] {
                return frontend::ServerConnection::connect("ZelmIME", 3000).has_value() ||
                       !platform::process_running(pid_);
            },
            60s) && platform::process_running(pid_);
        EXPECT_TRUE(up) << "zelm-server never served its pipe";
        return up;
    }

    // The exit code once the process has ended by itself.
    std::optional<int> wait() {
        if (pid_.value <= 0) return std::nullopt;
        auto code = platform::wait_process(pid_);
        pid_ = {};
        if (!code) return std::nullopt;
        return *code;
    }

    void kill() {
        if (pid_.value <= 0) return;
        (void)platform::kill_process(pid_);
        (void)platform::wait_process(pid_);
        pid_ = {};
    }

    long pid() const { return pid_.value; }

private:
    platform::ProcessId pid_;
};

// `timeout_ms` bounds the connect and every reply; tests that keep the engine busy on
// purpose (syncs back to back under ThreadSanitizer on a loaded machine) give more.
inline frontend::ServerConnection connect_server(int timeout_ms = 5000) {
    auto c = frontend::ServerConnection::connect("ZelmIME", timeout_ms);
    if (!c) {
        ADD_FAILURE() << c.error().text;
        return {};
    }
    return std::move(*c);
}

inline std::string read_text(const fs::path& file) { return platform::read_file(file).value_or(""); }

}  // namespace zelm::testing

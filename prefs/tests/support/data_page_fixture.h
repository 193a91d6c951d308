#pragma once
// What the tests of a data page stand on: a scratch folder holding the data folders and the
// temporary folder, zelm-devserver on loopback as the update server (its demo tree or a
// folder the test fills) with its sync service at "/api", the user's store, and the
// headless window with a wait for what a task leaves behind.
//
//   DataPageFixture f;
//   f.serve_demo();
//   auto draw = [&] { cloud_dict_page(state); };
//   ASSERT_TRUE(f.frames_until(draw, [&] { return f.ui.find(ProbeKind::Button, "刷新"); }));
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dev_server.h"
#include "dict/storage.h"
#include "headless.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "platform/sha256.h"
#include "scratch_folder.h"
#include "sync_routes.h"
#include "sync_service.h"
#include "update_routes.h"

namespace zelm::testing {

inline std::string sha256_of(std::string_view bytes) {
    platform::Sha256 digest;
    digest.update(bytes);
    return digest.finish_hex();
}

class DataPageFixture {
public:
    explicit DataPageFixture(const std::string& tag = "prefs-page", Headless::Options window = {})
        : ui(window), scratch_(tag) {
        std::filesystem::create_directories(temp_folder());
        scratch_.env().set("TMPDIR", ScratchFolder::utf8(temp_folder()));
        std::filesystem::create_directories(data_folder());
    }
    // A test waits for the tasks it started (their blocks are its own) before this goes.
    ~DataPageFixture() {
        if (server_) server_->stop();
    }
    DataPageFixture(const DataPageFixture&) = delete;
    DataPageFixture& operator=(const DataPageFixture&) = delete;

    std::filesystem::path data_folder() const { return scratch_.path() / "appdata" / "Zelm"; }
    std::filesystem::path store_folder() const { return data_folder() / "zelm.lmdb"; }
    std::filesystem::path local_folder() const { return scratch_.path() / "local"; }
    std::filesystem::path temp_folder() const { return scratch_.path() / "tmp"; }
    std::filesystem::path root_folder() const { return scratch_.path() / "root"; }
    ScratchFolder& scratch() { return scratch_; }

    // The user's store, made as zelm-server would have made it, then closed.
    void make_store() {
        auto store = open_storage(store_folder());
        ASSERT_TRUE(store) << store.error();
    }
    DictStorage open_store() {
        auto store = open_storage(store_folder());
        if (!store) throw std::runtime_error(store.error());
        return std::move(*store);
    }

    // The update server: the demo tree, or the files put under root_folder().
    void serve_demo() { start({}); }
    void serve_root() { start(root_folder()); }
    void put_file(const std::string& path, std::string_view bytes) {
        const auto file = root_folder() / platform::path_from_utf8(path.substr(1));
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(platform::replace_file(file, bytes));
    }
    devserver::DevServer& server() { return *server_; }
    bool server_running() const { return server_.has_value(); }
    devserver::SyncService& sync_service() { return sync_; }
    // How many requests the server saw for `path`.
    std::size_t requests_for(std::string_view path) const {
        std::size_t n = 0;
        for (const auto& r : server_->requests()) n += r.path == path;
        return n;
    }

    // Frames of `draw` until `done` holds (after a frame), at most `seconds` long; a task's
    // result shows on the frame after it was stored.
    bool frames_until(const std::function<void()>& draw, const std::function<bool()>& done, double seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (true) {
            ui.frame(draw);
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    Headless ui;

private:
    void start(std::optional<std::filesystem::path> root) {
        server_.emplace();
        devserver::mount_update_server(*server_, std::move(root));
        devserver::mount_sync_service(*server_, sync_, "/api");
        std::string error;
        ASSERT_TRUE(server_->start("127.0.0.1", 0, &error)) << error;
        scratch_.env().set("ZELM_UPDATE_BASE_URL", server_->base_url());
    }

    ScratchFolder scratch_;
    devserver::SyncService sync_;
    std::optional<devserver::DevServer> server_;
};

// A test of one data page: the fixture, the page drawn by draw(), and the page as the test
// looks at and clicks it. A failed wait prints the items the page showed.
class DataPageTest : public ::testing::Test {
protected:
    explicit DataPageTest(const std::string& tag, Headless::Options window = {}) : f_(tag, window) {}

    virtual void draw() = 0;

    void frame() { f_.ui.frame(draw_); }
    bool until(const std::function<bool()>& done, double seconds = 20) {
        if (f_.frames_until(draw_, done, seconds)) return true;
        for (const auto& item : f_.ui.items()) std::cerr << item.line() << "\n";
        return false;
    }
    std::optional<ui::ProbeItem> find(ui::ProbeKind kind, std::string_view text) const { return f_.ui.find(kind, text); }
    bool shows(ui::ProbeKind kind, std::string_view text) const { return find(kind, text).has_value(); }
    void click(ui::ProbeKind kind, std::string_view text) {
        const auto item = find(kind, text);
        ASSERT_TRUE(item) << text;
        f_.ui.click(*item, draw_);
    }
    // The page's status lines.
    std::vector<std::string> statuses() const {
        std::vector<std::string> out;
        for (const auto& item : f_.ui.all(ui::ProbeKind::Status)) out.push_back(item.text);
        return out;
    }

    DataPageFixture f_;
    std::function<void()> draw_ = [this] { draw(); };
};

}  // namespace zelm::testing

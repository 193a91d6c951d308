#pragma once
// zelm-server as a child process on a small store of its own, typed into through the
// front end's script runner, with the recorder as its candidate window: each script line
// gives what the front end got back and what the window shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dict/encoding.h"
#include "dict/storage.h"
#include "platform/files.h"
#include "script.h"
#include "support/server_fixture.h"

namespace zelm::testing {

// A few dozen Wubi codes and pinyin words; "shi" has enough words for three pages; 王 is a
// surname with two given-name characters under "ming".
inline store_builder::BuildInput typing_store_input() {
    store_builder::BuildInput in;
    in.wubi86 = {{"a", {"工"}},      {"aa", {"式"}},    {"aaaa", {"工"}},  {"aad", {"式"}},   {"g", {"一"}},
                 {"gg", {"一"}},     {"ggll", {"一"}},  {"w", {"人"}},     {"ww", {"人"}},    {"wwww", {"人"}},
                 {"wq", {"你"}},     {"wqiy", {"你"}},  {"wqqq", {"仇"}},  {"vb", {"好"}},    {"vbg", {"好"}},
                 {"wqvb", {"你好"}}, {"wun", {"们"}},   {"q", {"我"}},     {"trn", {"我"}},   {"k", {"中"}},
                 {"khk", {"中"}},    {"l", {"国"}},     {"lgyi", {"国"}},  {"khlg", {"中国"}}, {"r", {"的"}},
                 {"ep", {"爱"}},     {"epdc", {"爱"}},  {"gggg", {"王"}}};
    in.wubi98 = {{"a", {"工"}}, {"wq", {"你"}}, {"vb", {"好"}}, {"wqvb", {"你好", "您好"}}};
    in.pinyin = {
        {"ni", {"你", "泥", "尼"}},
        {"hao", {"好", "号"}},
        {"nihao", {"你好"}},
        {"wo", {"我"}},
        {"ai", {"爱", "艾"}},
        {"zhong", {"中", "钟", "种"}},
        {"guo", {"国", "过"}},
        {"zhongguo", {"中国"}},
        {"shi", {"是", "时", "事", "市", "十", "使", "式", "室", "世", "试", "视", "师"}},
        {"wang", {"王", "网"}},
        {"ming", {"明", "名"}},
        {"ren", {"人"}},
    };
    return in;
}

// The store's data.mdb, built once per test program.
inline const std::filesystem::path& typing_store_file() {
    struct Built {
        std::filesystem::path folder;
        Built() {
            folder = std::filesystem::temp_directory_path() /
                     ("zt-typing-store-" + std::to_string(platform::current_process_id()));
            std::filesystem::remove_all(folder);
            const auto store_folder = folder / "zelm.lmdb";
            auto built = store_builder::build_shipped_store(typing_store_input(), store_folder);
            if (!built) throw std::runtime_error("typing store: " + built.error());
            auto store = open_storage(store_folder);
            if (!store) throw std::runtime_error("typing store: " + store.error());
            auto txn = store->env.begin_write();
            if (!txn) throw std::runtime_error("typing store: " + txn.error());
            if (!txn->put(store->surname_index, "王", "1") ||
                !txn->put(store->name_char, "ming", join_word_list({"敏", "铭"})) || !txn->commit()) {
                throw std::runtime_error("typing store: the name tables");
            }
            if (auto v = store_builder::write_table_version(*store); !v) throw std::runtime_error(v.error());
        }
        ~Built() {
            // The open above took the store's shared lock, which stays with the process.
            release_store_shared_locks_within(folder);
            (void)platform::remove_all(folder);
        }
    };
    static const Built built;
    static const std::filesystem::path file = built.folder / "zelm.lmdb" / "data.mdb";
    return file;
}

class TypingServer : public ::testing::Test {
protected:
    void TearDown() override {
        runner_.reset();
        server_.reset();
        folders_.reset();
    }

    // Starts the server on this store and a config.json of `config_json`, and a runner
    // whose session has started.
    // `tag` names the scratch folder, which holds the data folder.
    void start(const std::string& config_json, const std::string& tag = "typing") {
        folders_ = std::make_unique<ServerFolders>(tag, false);
        std::filesystem::create_directories(folders_->shipped_data_file().parent_path());
        std::filesystem::copy_file(typing_store_file(), folders_->shipped_data_file());
        ASSERT_TRUE(platform::replace_file(folders_->data() / "config.json", config_json));
        server_ = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server_->start_and_connect());
        frontend::ScriptOptions options;
        options.timeout_ms = 10000;
        runner_ = std::make_unique<frontend::ScriptRunner>(options);
        ASSERT_TRUE(run1("start").starts_with("start\tvalue=1\tascii=0"));
        // The recorder answers its tap once the server's first window message reached it.
        ASSERT_TRUE(eventually([&] { return run1("clear").ends_with("window=hidden"); }, 30s))
            << "the candidate window never came up";
    }

    std::string run1(const std::string& line) { return runner_->run_line(line); }

    // Each line's output, the line itself left out (compared against the expected tail).
    std::vector<std::string> run(const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const std::string& l : lines) {
            std::string o = runner_->run_line(l);
            out.push_back(o.starts_with(l) ? o.substr(l.size()) : o);
        }
        return out;
    }

    std::unique_ptr<ServerFolders> folders_;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<frontend::ScriptRunner> runner_;
};

}  // namespace zelm::testing

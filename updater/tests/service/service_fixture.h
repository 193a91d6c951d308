#pragma once
// zelm-updater and zelm-update-run as real programs: started with their standard output
// and error captured, from a program folder of their own or against the run tests' release
// servers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "run/run_fixture.h"

namespace zelm::testing {

inline const fs::path UPDATER = fs::path(ZELM_BINARY_DIR) / ("zelm-updater" ZELM_EXE_SUFFIX);
inline const fs::path UPDATE_RUN = fs::path(ZELM_BINARY_DIR) / "tools" / "updater_run" / ("zelm-update-run" ZELM_EXE_SUFFIX);

struct Ran {
    int code = -1;
    std::string out;
    std::string err;
};

inline Ran run_program(const fs::path& program, const std::vector<std::string>& args, const fs::path& err_file) {
    platform::SpawnOptions options;
    options.standard_error = platform::ChildStandardError::File;
    options.standard_error_file = err_file;
    fs::remove(err_file);
    auto run = platform::run_capturing_output(program, args, options);
    EXPECT_TRUE(run) << (run ? "" : run.error());
    Ran r;
    if (run) {
        r.code = run->exit_code;
        r.out = run->standard_output;
    }
    r.err = signing::read_bytes(err_file);
    return r;
}

// zelm-updater copied into a program folder of its own, where its update folder goes, with
// the tests' signature checker beside it.
class UpdaterProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(program_folder());
        fs::copy_file(UPDATER, updater());
        fs::copy_file(signing::checker_program(), program_folder() / signing::checker_program().filename());
    }
    fs::path program_folder() const { return folder_.path() / "Program Files" / "Zelm"; }
    fs::path updater() const { return program_folder() / UPDATER.filename(); }
    fs::path update() const { return program_folder() / "update"; }
    Ran start(const std::vector<std::string>& args) { return run_program(updater(), args, folder_.path() / "err"); }

    ScratchFolder folder_{"updater program"};
};

// zelm-update-run against the run tests' servers, signer and checker.
class UpdateRunProgramTest : public UpdateRunTest {
protected:
    std::vector<std::string> run_args(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> args = {"--install-dir", ctx_.install_dir.string(), "--manifest-url",
                                         base() + "/releases/manifest.json", "--download-prefix", base() + "/download/"};
        for (const auto& part : signing::SIGNER_PARTS) args.insert(args.end(), {"--signer", part});
        args.insert(args.end(), {"--checker", signing::checker_program().string()});
        for (const auto& a : signing::checker_args(keys_->authority)) args.insert(args.end(), {"--checker-arg", a});
        if (keys_->tls) args.insert(args.end(), {"--ca-file", keys_->tls->ca.string()});
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    Ran start(const std::vector<std::string>& extra = {}) {
        return run_program(UPDATE_RUN, run_args(extra), folder_.path() / "err");
    }
};

}  // namespace zelm::testing

#pragma once
// What every start of a program here prepares before it forks or spawns: the argument
// vector and the environment as plain C arrays, built in the parent (a forked child of a
// process with threads may only make the simplest calls).
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"

namespace zelm::platform::posix {

class ChildStart {
public:
    // argv: `program`, `args`, then the raw last argument when one is given. envp: ours
    // with the options' variables on top, or ours as it stands when there are none.
    ChildStart(const std::filesystem::path& program, const std::vector<std::string>& args, const SpawnOptions& options);
    ChildStart(const ChildStart&) = delete;
    ChildStart& operator=(const ChildStart&) = delete;

    char* const* argv() { return argv_.data(); }
    char* const* envp();

private:
    std::vector<std::string> args_;
    std::vector<char*> argv_;
    bool own_environment_ = false;
    std::vector<std::string> environment_;
    std::vector<char*> envp_;
};

}  // namespace zelm::platform::posix

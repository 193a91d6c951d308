/*
 * Builds the argument and environment arrays for exec or spawn once, in the constructor; the
 * strings live in the object, so the pointers from argv() and envp() hold only while it lives.
 */
#include "child_start.h"

extern char** environ;

namespace zelm::platform::posix {

ChildStart::ChildStart(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const SpawnOptions& options) {
    args_.reserve(args.size() + 2);
    args_.push_back(program.string());
    args_.insert(args_.end(), args.begin(), args.end());
    if (options.raw_last_argument) args_.push_back(*options.raw_last_argument);
    // Pointers are taken only after args_ is complete: a later push_back could move the strings
    // and leave them dangling.
    for (auto& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    if (!options.environment.empty()) {
        own_environment_ = true;
        std::vector<std::string> current;
        for (char** e = environ; e != nullptr && *e != nullptr; ++e) current.emplace_back(*e);
        environment_ = merged_environment(current, options.environment, EnvironmentNames::Exact);
        for (auto& e : environment_) envp_.push_back(e.data());
        envp_.push_back(nullptr);
    }
}

char* const* ChildStart::envp() { return own_environment_ ? envp_.data() : environ; }

}  // namespace zelm::platform::posix
